#pragma once

#include <QByteArray>
#include <QtEndian>

namespace lumaro::test {

// Appends little-endian integers, as RIFF containers store them.
inline void putU32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

inline void putU16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

} // namespace lumaro::test
