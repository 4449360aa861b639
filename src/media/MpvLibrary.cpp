/*
 * Loads libmpv with dlopen on first need, exactly once. It can also start that load early on a
 * pool thread, tracked by a three-state atomic so the end of a run can drop a preload not yet
 * begun or wait for one under way. The extern "C" functions carry mpv's own names and forward to
 * the library's. Each looks up its symbol once, on its first call, and returns mpv's uninitialised
 * error, null or zero when the library or symbol is missing.
 */
#include "media/MpvLibrary.h"

#include <QThreadPool>
#include <QtGlobal>

#include <dlfcn.h>
#include <mpv/client.h>
#include <mpv/render.h>
#include <atomic>
#include <mutex>

namespace lumaro {

namespace {

// Written only inside the call_once, and read only after loadMpvLibrary has returned.
void* g_library = nullptr;
std::once_flag g_loadOnce;

enum PreloadState { notAsked, queued, loading };
// Moves from notAsked to queued on a preload request, then to loading when the worker starts. It
// goes back to notAsked only if the end of the run drops a preload still queued.
std::atomic<int> g_preload { notAsked };

void* symbol(const char* name)
{
    // Loads first, so the handle is set. A symbol libmpv lacks gives null, and its forwarder takes
    // the fallback.
    return loadMpvLibrary() ? dlsym(g_library, name) : nullptr;
}

// The library's own function of the same name, looked up once.
template <typename Fn> Fn real(const char* name)
{
    return reinterpret_cast<Fn>(symbol(name));
}

} // namespace

bool loadMpvLibrary()
{
    std::call_once(g_loadOnce, [] {
        // The major version is the top 16 bits of MPV_CLIENT_API_VERSION.
        static_assert(MPV_CLIENT_API_VERSION >> 16 == 2, "the library's file name follows the API's major version");
        // RTLD_NOW resolves every symbol at once, so a broken install fails here. A lookup through
        // this handle searches libmpv and its dependencies, finding its functions rather than the
        // forwarders below.
        g_library = dlopen("libmpv.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!g_library)
            qWarning("libmpv could not be loaded: %s", dlerror());
    });
    return g_library != nullptr;
}

void preloadMpvLibraryInBackground()
{
    int state = notAsked;
    // Only the first request queues a load. Once a preload has started, the state stays at
    // loading, so later requests do nothing.
    if (!g_preload.compare_exchange_strong(state, queued))
        return;
    QThreadPool::globalInstance()->start([] {
        int expected = queued;
        // The worker goes on only if nobody dropped the request meanwhile.
        if (g_preload.compare_exchange_strong(expected, loading))
            loadMpvLibrary();
    });
}

void endMpvLibraryPreload(bool waitForLoadUnderWay)
{
    // A dropped preload that runs later finds nothing queued and leaves.
    int state = queued;
    // On failure `state` holds the current value: notAsked (never asked or already dropped) or
    // loading.
    if (g_preload.compare_exchange_strong(state, notAsked))
        return;
    // Returns once the load under way has finished (or at once when it has).
    if (state == loading && waitForLoadUnderWay)
        loadMpvLibrary();
}

} // namespace lumaro

using lumaro::real;

// The mpv functions this program uses, forwarding to libmpv. Without the library a handle is
// never created, so only mpv_create (null) and the free functions are reached.
#define LUMARO_MPV_FN(name) static const auto fn = real<decltype(&::name)>(#name)

extern "C" {

mpv_handle* mpv_create(void)
{
    // The function-local static makes the lookup happen once, on the first call, and its
    // initialisation is thread-safe.
    LUMARO_MPV_FN(mpv_create);
    return fn ? fn() : nullptr;
}

int mpv_initialize(mpv_handle* ctx)
{
    LUMARO_MPV_FN(mpv_initialize);
    // A negative mpv error, as mpv returns for its own failures, so callers need no separate check
    // for a missing library.
    return fn ? fn(ctx) : MPV_ERROR_UNINITIALIZED;
}

void mpv_terminate_destroy(mpv_handle* ctx)
{
    LUMARO_MPV_FN(mpv_terminate_destroy);
    if (fn)
        fn(ctx);
}

void mpv_free(void* data)
{
    LUMARO_MPV_FN(mpv_free);
    if (fn)
        fn(data);
}

int mpv_set_option_string(mpv_handle* ctx, const char* name, const char* data)
{
    LUMARO_MPV_FN(mpv_set_option_string);
    return fn ? fn(ctx, name, data) : MPV_ERROR_UNINITIALIZED;
}

int mpv_command(mpv_handle* ctx, const char** args)
{
    LUMARO_MPV_FN(mpv_command);
    return fn ? fn(ctx, args) : MPV_ERROR_UNINITIALIZED;
}

int mpv_command_async(mpv_handle* ctx, uint64_t reply_userdata, const char** args)
{
    LUMARO_MPV_FN(mpv_command_async);
    return fn ? fn(ctx, reply_userdata, args) : MPV_ERROR_UNINITIALIZED;
}

int mpv_set_property_string(mpv_handle* ctx, const char* name, const char* data)
{
    LUMARO_MPV_FN(mpv_set_property_string);
    return fn ? fn(ctx, name, data) : MPV_ERROR_UNINITIALIZED;
}

int mpv_set_property_async(mpv_handle* ctx, uint64_t reply_userdata, const char* name, mpv_format format, void* data)
{
    LUMARO_MPV_FN(mpv_set_property_async);
    return fn ? fn(ctx, reply_userdata, name, format, data) : MPV_ERROR_UNINITIALIZED;
}

int mpv_get_property(mpv_handle* ctx, const char* name, mpv_format format, void* data)
{
    LUMARO_MPV_FN(mpv_get_property);
    return fn ? fn(ctx, name, format, data) : MPV_ERROR_UNINITIALIZED;
}

char* mpv_get_property_string(mpv_handle* ctx, const char* name)
{
    LUMARO_MPV_FN(mpv_get_property_string);
    // Null, as a failed read returns.
    return fn ? fn(ctx, name) : nullptr;
}

int mpv_get_property_async(mpv_handle* ctx, uint64_t reply_userdata, const char* name, mpv_format format)
{
    LUMARO_MPV_FN(mpv_get_property_async);
    return fn ? fn(ctx, reply_userdata, name, format) : MPV_ERROR_UNINITIALIZED;
}

int mpv_observe_property(mpv_handle* mpv, uint64_t reply_userdata, const char* name, mpv_format format)
{
    LUMARO_MPV_FN(mpv_observe_property);
    return fn ? fn(mpv, reply_userdata, name, format) : MPV_ERROR_UNINITIALIZED;
}

mpv_event* mpv_wait_event(mpv_handle* ctx, double timeout)
{
    LUMARO_MPV_FN(mpv_wait_event);
    // Null, which the event loop takes as no event.
    return fn ? fn(ctx, timeout) : nullptr;
}

void mpv_set_wakeup_callback(mpv_handle* ctx, void (*cb)(void* d), void* d)
{
    LUMARO_MPV_FN(mpv_set_wakeup_callback);
    if (fn)
        fn(ctx, cb, d);
}

int mpv_render_context_create(mpv_render_context** res, mpv_handle* mpv, mpv_render_param* params)
{
    LUMARO_MPV_FN(mpv_render_context_create);
    return fn ? fn(res, mpv, params) : MPV_ERROR_UNINITIALIZED;
}

void mpv_render_context_set_update_callback(mpv_render_context* ctx, mpv_render_update_fn callback, void* callback_ctx)
{
    LUMARO_MPV_FN(mpv_render_context_set_update_callback);
    if (fn)
        fn(ctx, callback, callback_ctx);
}

uint64_t mpv_render_context_update(mpv_render_context* ctx)
{
    LUMARO_MPV_FN(mpv_render_context_update);
    // Zero: no update flags set.
    return fn ? fn(ctx) : 0;
}

int mpv_render_context_render(mpv_render_context* ctx, mpv_render_param* params)
{
    LUMARO_MPV_FN(mpv_render_context_render);
    return fn ? fn(ctx, params) : MPV_ERROR_UNINITIALIZED;
}

void mpv_render_context_free(mpv_render_context* ctx)
{
    LUMARO_MPV_FN(mpv_render_context_free);
    if (fn)
        fn(ctx);
}

} // extern "C"
