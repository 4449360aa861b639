#include "model/JsonPrettyWriter.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumaro {

namespace {

inline char hexDigit(unsigned v)
{
    return char(v < 10 ? '0' + v : 'a' + v - 10);
}

// Grows geometrically: QByteArray::resize alone may reallocate to the exact size each time.
inline void ensureRoom(QByteArray& out, qsizetype extra)
{
    const qsizetype need = out.size() + extra;
    if (need > out.capacity())
        out.reserve(std::max(need, out.capacity() * 2));
}

} // namespace

JsonPrettyWriter::JsonPrettyWriter(int depth)
    : m_depth(depth)
{
    m_levels.reserve(16);
}

JsonPrettyWriter::JsonPrettyWriter(int depth, QByteArray&& buffer)
    : m_out(std::move(buffer))
    , m_depth(depth)
{
    m_out.resize(0);
    m_levels.reserve(16);
}

void JsonPrettyWriter::indent(int level)
{
    if (level <= 0)
        return;
    const qsizetype n = 4 * qsizetype(level);
    ensureRoom(m_out, n);
    const qsizetype at = m_out.size();
    m_out.resize(at + n);
    std::memset(m_out.data() + at, ' ', size_t(n));
}

void JsonPrettyWriter::beforeValue()
{
    if (m_levels.empty())
        return;
    Level& top = m_levels.back();
    if (top.isObject)
        return; // key() wrote the separator and indent
    if (top.hasElements)
        m_out.append(",\n", 2);
    top.hasElements = true;
    indent(m_depth);
}

void JsonPrettyWriter::beginObject()
{
    beforeValue();
    m_out.append("{\n", 2);
    m_levels.push_back({true, false});
    ++m_depth;
}

void JsonPrettyWriter::beginArray()
{
    beforeValue();
    m_out.append("[\n", 2);
    m_levels.push_back({false, false});
    ++m_depth;
}

void JsonPrettyWriter::endObject()
{
    const bool had = m_levels.back().hasElements;
    m_levels.pop_back();
    --m_depth;
    if (had)
        m_out.append('\n');
    indent(m_depth);
    m_out.append('}');
}

void JsonPrettyWriter::endArray()
{
    const bool had = m_levels.back().hasElements;
    m_levels.pop_back();
    --m_depth;
    if (had)
        m_out.append('\n');
    indent(m_depth);
    m_out.append(']');
}

void JsonPrettyWriter::key(const char* asciiKey)
{
    Level& top = m_levels.back();
    if (top.hasElements)
        m_out.append(",\n", 2);
    top.hasElements = true;
    indent(m_depth);
    m_out.append('"');
    m_out.append(asciiKey);
    m_out.append("\": ", 3);
}

void JsonPrettyWriter::key(const QString& key)
{
    Level& top = m_levels.back();
    if (top.hasElements)
        m_out.append(",\n", 2);
    top.hasElements = true;
    indent(m_depth);
    m_out.append('"');
    appendEscaped(m_out, key);
    m_out.append("\": ", 3);
}

void JsonPrettyWriter::value(const QString& text)
{
    beforeValue();
    m_out.append('"');
    appendEscaped(m_out, text);
    m_out.append('"');
}

void JsonPrettyWriter::value(qint64 number)
{
    beforeValue();
    char buf[24];
    char* end = buf + sizeof buf;
    char* p = end;
    quint64 v = number < 0 ? 0 - quint64(number) : quint64(number);
    do {
        *--p = char('0' + v % 10);
        v /= 10;
    } while (v);
    if (number < 0)
        *--p = '-';
    m_out.append(p, end - p);
}

void JsonPrettyWriter::value(double number)
{
    beforeValue();
    appendNumber(m_out, number);
}

void JsonPrettyWriter::value(bool flag)
{
    beforeValue();
    if (flag)
        m_out.append("true", 4);
    else
        m_out.append("false", 5);
}

void JsonPrettyWriter::rawValue(const QByteArray& encoded)
{
    beforeValue();
    m_out.append(encoded);
}

void JsonPrettyWriter::appendNumber(QByteArray& out, double number)
{
    if (!std::isfinite(number)) {
        out.append("null", 4);
        return;
    }
    // Qt keeps integral doubles below 2^53 as integers and writes them without exponent.
    constexpr double kExact = 9007199254740992.0;
    if (number == std::trunc(number) && std::fabs(number) < kExact) {
        out.append(QByteArray::number(qint64(number)));
        return;
    }
    out.append(QByteArray::number(number, 'g', QLocale::FloatingPointShortest));
}

void JsonPrettyWriter::appendEscaped(QByteArray& out, const QString& text)
{
    const char16_t* src = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* const end = src + text.size();
    const qsizetype start = out.size();
    const qsizetype first = text.size() * 3 + 16; // 3 UTF-8 bytes per unit; escapes grow on demand
    ensureRoom(out, first);
    out.resize(start + first);
    char* base = out.data();
    qsizetype pos = start;
    qsizetype cap = out.size();
    while (src != end) {
        if (cap - pos < 12) {
            ensureRoom(out, cap);
            out.resize(cap * 2);
            base = out.data();
            cap = out.size();
        }
        const char16_t u = *src++;
        if (u < 0x80) {
            if (u >= 0x20 && u != 0x22 && u != 0x5c) {
                base[pos++] = char(u);
                continue;
            }
            base[pos++] = '\\';
            switch (u) {
            case 0x22: base[pos++] = '"'; break;
            case 0x5c: base[pos++] = '\\'; break;
            case 0x08: base[pos++] = 'b'; break;
            case 0x0c: base[pos++] = 'f'; break;
            case 0x0a: base[pos++] = 'n'; break;
            case 0x0d: base[pos++] = 'r'; break;
            case 0x09: base[pos++] = 't'; break;
            default:
                base[pos++] = 'u';
                base[pos++] = '0';
                base[pos++] = '0';
                base[pos++] = hexDigit(u >> 4);
                base[pos++] = hexDigit(u & 0xf);
            }
        } else if (u < 0x800) {
            base[pos++] = char(0xc0 | (u >> 6));
            base[pos++] = char(0x80 | (u & 0x3f));
        } else if (u < 0xd800 || u > 0xdfff) {
            base[pos++] = char(0xe0 | (u >> 12));
            base[pos++] = char(0x80 | ((u >> 6) & 0x3f));
            base[pos++] = char(0x80 | (u & 0x3f));
        } else if (u <= 0xdbff && src != end && *src >= 0xdc00 && *src <= 0xdfff) {
            const char32_t c = 0x10000 + ((char32_t(u) - 0xd800) << 10) + (char32_t(*src++) - 0xdc00);
            base[pos++] = char(0xf0 | (c >> 18));
            base[pos++] = char(0x80 | ((c >> 12) & 0x3f));
            base[pos++] = char(0x80 | ((c >> 6) & 0x3f));
            base[pos++] = char(0x80 | (c & 0x3f));
        } else {
            // A lone surrogate has no UTF-8 form: JSON escape, as Qt writes it.
            base[pos++] = '\\';
            base[pos++] = 'u';
            base[pos++] = hexDigit((u >> 12) & 0xf);
            base[pos++] = hexDigit((u >> 8) & 0xf);
            base[pos++] = hexDigit((u >> 4) & 0xf);
            base[pos++] = hexDigit(u & 0xf);
        }
    }
    out.resize(pos);
}

} // namespace lumaro
