/*
 * Builds what() lazily from description() as UTF-8 and caches the bytes.
 */
#include "support/Error.h"

namespace lumaro {

const char* Error::what() const noexcept
{
    if (m_what.isEmpty())
        m_what = description().toUtf8();
    return m_what.constData();
}

} // namespace lumaro
