#pragma once

#include <mutex>

namespace lumaro {

// A C library opened on its first use, not when the program starts: a start that never needs it
// doesn't pay for loading and relocating it (and what it pulls in). The library's functions this
// program calls are defined in a file of their own that forwards each to the loaded library, so
// their callers are written as if it were linked.
class LazyLibrary {
public:
    explicit constexpr LazyLibrary(const char* fileName)
        : m_fileName(fileName)
    {
    }
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    // The library's function `name`; null when the library can't be loaded (said once, on the log).
    // The first caller loads it; callers on other threads wait for that.
    void* symbol(const char* name);

    // The function of the same name, typed: LazyLibrary::function<decltype(&::name)>("name").
    template <typename Fn> Fn function(const char* name) { return reinterpret_cast<Fn>(symbol(name)); }

private:
    const char* m_fileName;
    std::once_flag m_loadOnce;
    void* m_handle = nullptr;
};

} // namespace lumaro
