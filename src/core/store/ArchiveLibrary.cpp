// libarchive, opened on first use: only backups and restores of the library need it (it brings
// several compression libraries along). Each function this program calls forwards to the loaded
// library; without it, each fails as libarchive's own do (ARCHIVE_FATAL or null).
#include "support/LazyLibrary.h"

#include <archive.h>
#include <archive_entry.h>

namespace {

// constinit requires this object to be initialised at compile time, so declaring it runs no code
// at start-up and does not depend on the order in which other files' globals are initialised; it
// only names the shared object that the wrappers below look their functions up in.
constinit lumaro::LazyLibrary g_archiveLibrary("libarchive.so.13");

} // namespace

// Declares a function-local static, so each wrapper looks up its symbol only on its first call,
// and C++ makes that first initialisation thread-safe. decltype(&::name) gives the pointer type of
// libarchive's own declaration from archive.h, so the looked-up function is called with exactly
// the header's signature. Each use must be followed by a test of fn before calling it.
#define LUMARO_ARCHIVE_FN(name) static const auto fn = g_archiveLibrary.function<decltype(&::name)>(#name)

extern "C" {

// These definitions carry libarchive's exact names and C linkage, so the program's calls resolve
// to them instead of to the library. Here 0 carries no file-type bits, so it matches none of the
// AE_IF* types a caller compares with.
__LA_MODE_T archive_entry_filetype(archive_entry* entry)
{
    LUMARO_ARCHIVE_FN(archive_entry_filetype);
    return fn ? fn(entry) : 0;
}

// Setters and free do nothing when their function is missing. A caller learns of the failure from
// the calls that create, read or write, which return null or ARCHIVE_FATAL.
void archive_entry_free(archive_entry* entry)
{
    LUMARO_ARCHIVE_FN(archive_entry_free);
    if (fn)
        fn(entry);
}

const char* archive_entry_hardlink(archive_entry* entry)
{
    LUMARO_ARCHIVE_FN(archive_entry_hardlink);
    return fn ? fn(entry) : nullptr;
}

archive_entry* archive_entry_new(void)
{
    LUMARO_ARCHIVE_FN(archive_entry_new);
    return fn ? fn() : nullptr;
}

const char* archive_entry_pathname(archive_entry* entry)
{
    LUMARO_ARCHIVE_FN(archive_entry_pathname);
    return fn ? fn(entry) : nullptr;
}

const char* archive_entry_pathname_utf8(archive_entry* entry)
{
    LUMARO_ARCHIVE_FN(archive_entry_pathname_utf8);
    return fn ? fn(entry) : nullptr;
}

void archive_entry_set_filetype(archive_entry* entry, unsigned int type)
{
    LUMARO_ARCHIVE_FN(archive_entry_set_filetype);
    if (fn)
        fn(entry, type);
}

void archive_entry_set_mtime(archive_entry* entry, time_t seconds, long nanoseconds)
{
    LUMARO_ARCHIVE_FN(archive_entry_set_mtime);
    if (fn)
        fn(entry, seconds, nanoseconds);
}

void archive_entry_set_pathname(archive_entry* entry, const char* name)
{
    LUMARO_ARCHIVE_FN(archive_entry_set_pathname);
    if (fn)
        fn(entry, name);
}

void archive_entry_set_pathname_utf8(archive_entry* entry, const char* name)
{
    LUMARO_ARCHIVE_FN(archive_entry_set_pathname_utf8);
    if (fn)
        fn(entry, name);
}

void archive_entry_set_perm(archive_entry* entry, __LA_MODE_T perm)
{
    LUMARO_ARCHIVE_FN(archive_entry_set_perm);
    if (fn)
        fn(entry, perm);
}

void archive_entry_set_size(archive_entry* entry, la_int64_t size)
{
    LUMARO_ARCHIVE_FN(archive_entry_set_size);
    if (fn)
        fn(entry, size);
}

// -1 is never a valid entry size, so a caller can tell it apart from an empty entry.
la_int64_t archive_entry_size(archive_entry* entry)
{
    LUMARO_ARCHIVE_FN(archive_entry_size);
    return fn ? fn(entry) : -1;
}

int archive_entry_size_is_set(archive_entry* entry)
{
    LUMARO_ARCHIVE_FN(archive_entry_size_is_set);
    return fn ? fn(entry) : ARCHIVE_FATAL;
}

const char* archive_entry_symlink(archive_entry* entry)
{
    LUMARO_ARCHIVE_FN(archive_entry_symlink);
    return fn ? fn(entry) : nullptr;
}

// Null is also what libarchive itself can give when no error is recorded, so callers must check
// the pointer before building a string from it.
const char* archive_error_string(archive* a)
{
    LUMARO_ARCHIVE_FN(archive_error_string);
    return fn ? fn(a) : nullptr;
}

// -1 is a byte count no real archive can report.
la_int64_t archive_filter_bytes(archive* a, int filter)
{
    LUMARO_ARCHIVE_FN(archive_filter_bytes);
    return fn ? fn(a, filter) : -1;
}

int archive_read_data_block(archive* a, const void** buff, size_t* size, la_int64_t* offset)
{
    LUMARO_ARCHIVE_FN(archive_read_data_block);
    return fn ? fn(a, buff, size, offset) : ARCHIVE_FATAL;
}

int archive_read_free(archive* a)
{
    LUMARO_ARCHIVE_FN(archive_read_free);
    return fn ? fn(a) : ARCHIVE_FATAL;
}

archive* archive_read_new(void)
{
    LUMARO_ARCHIVE_FN(archive_read_new);
    return fn ? fn() : nullptr;
}

int archive_read_next_header(archive* a, archive_entry** entry)
{
    LUMARO_ARCHIVE_FN(archive_read_next_header);
    return fn ? fn(a, entry) : ARCHIVE_FATAL;
}

int archive_read_open_filename(archive* a, const char* filename, size_t blockSize)
{
    LUMARO_ARCHIVE_FN(archive_read_open_filename);
    return fn ? fn(a, filename, blockSize) : ARCHIVE_FATAL;
}

int archive_read_support_format_zip(archive* a)
{
    LUMARO_ARCHIVE_FN(archive_read_support_format_zip);
    return fn ? fn(a) : ARCHIVE_FATAL;
}

int archive_write_close(archive* a)
{
    LUMARO_ARCHIVE_FN(archive_write_close);
    return fn ? fn(a) : ARCHIVE_FATAL;
}

// ARCHIVE_FATAL is negative, so a caller comparing the result with `size` sees that nothing was
// written.
la_ssize_t archive_write_data(archive* a, const void* data, size_t size)
{
    LUMARO_ARCHIVE_FN(archive_write_data);
    return fn ? fn(a, data, size) : ARCHIVE_FATAL;
}

la_ssize_t archive_write_data_block(archive* a, const void* data, size_t size, la_int64_t offset)
{
    LUMARO_ARCHIVE_FN(archive_write_data_block);
    return fn ? fn(a, data, size, offset) : ARCHIVE_FATAL;
}

// Every creating call gives null without the library. Code that checks these before using the
// handle never reaches the other wrappers with a live object.
archive* archive_write_disk_new(void)
{
    LUMARO_ARCHIVE_FN(archive_write_disk_new);
    return fn ? fn() : nullptr;
}

int archive_write_disk_set_options(archive* a, int flags)
{
    LUMARO_ARCHIVE_FN(archive_write_disk_set_options);
    return fn ? fn(a, flags) : ARCHIVE_FATAL;
}

int archive_write_finish_entry(archive* a)
{
    LUMARO_ARCHIVE_FN(archive_write_finish_entry);
    return fn ? fn(a) : ARCHIVE_FATAL;
}

int archive_write_free(archive* a)
{
    LUMARO_ARCHIVE_FN(archive_write_free);
    return fn ? fn(a) : ARCHIVE_FATAL;
}

int archive_write_header(archive* a, archive_entry* entry)
{
    LUMARO_ARCHIVE_FN(archive_write_header);
    return fn ? fn(a, entry) : ARCHIVE_FATAL;
}

archive* archive_write_new(void)
{
    LUMARO_ARCHIVE_FN(archive_write_new);
    return fn ? fn() : nullptr;
}

// All six arguments, the callbacks included, are passed on unchanged; the library calls the
// callbacks directly, not through this file.
int archive_write_open2(archive* a, void* data, archive_open_callback* onOpen, archive_write_callback* onWrite,
    archive_close_callback* onClose, archive_free_callback* onFree)
{
    LUMARO_ARCHIVE_FN(archive_write_open2);
    return fn ? fn(a, data, onOpen, onWrite, onClose, onFree) : ARCHIVE_FATAL;
}

int archive_write_set_bytes_in_last_block(archive* a, int bytes)
{
    LUMARO_ARCHIVE_FN(archive_write_set_bytes_in_last_block);
    return fn ? fn(a, bytes) : ARCHIVE_FATAL;
}

int archive_write_set_format_zip(archive* a)
{
    LUMARO_ARCHIVE_FN(archive_write_set_format_zip);
    return fn ? fn(a) : ARCHIVE_FATAL;
}

} // extern "C"
