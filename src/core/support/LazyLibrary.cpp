/*
 * Loads the named shared library at most once, on the first symbol lookup, and then resolves
 * functions from it with dlsym.
 */
#include "support/LazyLibrary.h"

#include <QtGlobal>

#include <dlfcn.h>

namespace lumaro {

void* LazyLibrary::symbol(const char* name)
{
    std::call_once(m_loadOnce, [this] {
        m_handle = dlopen(m_fileName, RTLD_NOW | RTLD_LOCAL);
        if (!m_handle)
            qWarning("%s could not be loaded: %s", m_fileName, dlerror());
    });
    return m_handle ? dlsym(m_handle, name) : nullptr;
}

} // namespace lumaro
