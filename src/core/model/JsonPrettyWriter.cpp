/*
 * Appends pretty-printed JSON into one growing byte buffer. It keeps its own write position and
 * capacity apart from the QByteArray's size, so each append is a copy and an index bump. A stack
 * of levels records, for each open object or array, whether it holds an element yet. key() and
 * beforeValue() use that stack to write the ",\n" separator and the four-space-per-depth indent,
 * and closeLevel() uses it to place the closer. Calls must nest: each begin needs its end, and
 * inside an object each value must follow a key(). take() hands over the written bytes and empties
 * the buffer.
 */
#include "model/JsonPrettyWriter.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace lumaro {

namespace {

// v must be 0–15; it gives '0'–'9' and lower-case 'a'–'f'.
inline char hexDigit(unsigned v)
{
    return char(v < 10 ? '0' + v : 'a' + v - 10);
}

// Large buffers are written once from start to end; on Linux, transparent huge pages cut the
// first-touch page faults of a fresh 80 MB buffer (which otherwise cost more than the encoding).
void adviseHugePages(char* data, qsizetype size)
{
#ifdef __linux__
    constexpr std::uintptr_t kHuge = 2 * 1024 * 1024;
    // Below 8 MB (four huge pages) no advice is given.
    if (size < qsizetype(4 * kHuge))
        return;
    // The start is rounded up and the end rounded down to 2 MB boundaries, so only whole aligned
    // pages inside the block are advised. Example: data at 0x10001000 with 9 MB gives 0x10200000
    // to 0x10800000, three pages.
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + std::uintptr_t(size)) & ~(kHuge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

} // namespace

JsonPrettyWriter::JsonPrettyWriter(int depth)
    : m_depth(depth)
{
    // Room for sixteen nesting levels before the vector reallocates.
    m_levels.reserve(16);
}

JsonPrettyWriter::JsonPrettyWriter(int depth, QByteArray&& buffer)
    : m_buffer(std::move(buffer))
    , m_depth(depth)
{
    m_levels.reserve(16);
    // A sole owner's whole capacity becomes writable. m_pos stays 0, so the old bytes are simply
    // overwritten.
    if (m_buffer.isDetached()) {
        m_buffer.resize(m_buffer.capacity());
        m_data = m_buffer.data();
        m_capacity = m_buffer.size();
    } else {
        m_buffer = QByteArray(); // shared: never write into someone else's bytes
    }
}

void JsonPrettyWriter::grow(qsizetype needed)
{
    // At least doubles, with 4096 as the floor, or jumps straight to `needed` if that is larger.
    // Example: capacity 4096 and need 4200 give 8192.
    const qsizetype size = std::max(needed, std::max<qsizetype>(4096, m_capacity * 2));
    // A new block, advised before its first touch, then the bytes written so far.
    QByteArray fresh(size, Qt::Uninitialized);
    adviseHugePages(fresh.data(), size);
    if (m_pos > 0)
        std::memcpy(fresh.data(), m_data, size_t(m_pos));
    m_buffer = std::move(fresh);
    // m_data must be reloaded here because the old pointer refers to the released block.
    m_data = m_buffer.data();
    m_capacity = m_buffer.size();
}

void JsonPrettyWriter::reserve(qsizetype total)
{
    // total is an absolute size, not extra room beyond m_pos.
    if (total > m_capacity)
        grow(total);
}

QByteArray JsonPrettyWriter::take()
{
    // Shrinks to the m_pos valid bytes, dropping the uninitialised tail.
    m_buffer.resize(m_pos);
    QByteArray out = std::move(m_buffer);
    m_buffer = QByteArray();
    m_data = nullptr;
    m_pos = m_capacity = 0;
    return out;
}

void JsonPrettyWriter::indent(int level)
{
    if (level <= 0)
        return;
    // Four spaces per level. A level of 0 or below writes nothing.
    const qsizetype n = 4 * qsizetype(level);
    reserveMore(n);
    std::memset(m_data + m_pos, ' ', size_t(n));
    m_pos += n;
}

void JsonPrettyWriter::beforeValue()
{
    // A top-level value gets no separator and no indent.
    if (m_levels.empty())
        return;
    Level& top = m_levels.back();
    if (top.isObject)
        return; // key() wrote the separator and indent
    if (top.hasElements)
        append(",\n", 2);
    top.hasElements = true;
    indent(m_depth);
}

void JsonPrettyWriter::beginObject()
{
    beforeValue();
    append("{\n", 2);
    // A level is pushed and the depth raised together; closeLevel() undoes both.
    m_levels.push_back({ true, false });
    ++m_depth;
}

void JsonPrettyWriter::beginArray()
{
    beforeValue();
    append("[\n", 2);
    m_levels.push_back({ false, false });
    ++m_depth;
}

void JsonPrettyWriter::endObject()
{
    closeLevel('}');
}

void JsonPrettyWriter::endArray()
{
    closeLevel(']');
}

void JsonPrettyWriter::closeLevel(char closer)
{
    // Requires an open level.
    const bool had = m_levels.back().hasElements;
    m_levels.pop_back();
    --m_depth;
    // A newline goes only after a last element. An empty container gets "{\n", the indent and "}",
    // so at depth 0 that is "{\n}".
    if (had)
        append('\n');
    indent(m_depth);
    append(closer);
}

void JsonPrettyWriter::key(const char* asciiKey)
{
    // Requires an object on top. The next value() call skips its own separator, because
    // beforeValue() returns early for objects.
    Level& top = m_levels.back();
    if (top.hasElements)
        append(",\n", 2);
    top.hasElements = true;
    indent(m_depth);
    append('"');
    append(asciiKey, qsizetype(std::strlen(asciiKey)));
    append("\": ", 3);
}

void JsonPrettyWriter::key(const QString& key)
{
    Level& top = m_levels.back();
    if (top.hasElements)
        append(",\n", 2);
    top.hasElements = true;
    indent(m_depth);
    append('"');
    appendEscaped(key);
    append("\": ", 3);
}

void JsonPrettyWriter::value(const QString& text)
{
    beforeValue();
    append('"');
    appendEscaped(text);
    append('"');
}

void JsonPrettyWriter::value(qint64 number)
{
    beforeValue();
    char buf[24];
    char* end = buf + sizeof buf;
    char* p = end;
    // The magnitude is taken in unsigned arithmetic, so -9223372036854775808 becomes
    // 9223372036854775808 with no signed overflow. Twenty digits and a sign fit in the 24 bytes.
    quint64 v = number < 0 ? 0 - quint64(number) : quint64(number);
    do {
        *--p = char('0' + v % 10);
        v /= 10;
    } while (v);
    if (number < 0)
        *--p = '-';
    append(p, end - p);
}

void JsonPrettyWriter::value(double number)
{
    // NaN and infinities are written as null.
    if (!std::isfinite(number)) {
        beforeValue();
        append("null", 4);
        return;
    }
    // Qt keeps integral doubles below 2^53 as integers and writes them without exponent.
    constexpr double kExact = 9007199254740992.0;
    // Example: 3.0 goes through the integer path as "3"; 2.5 falls through to the shortest
    // round-trip form "2.5".
    if (number == std::trunc(number) && std::fabs(number) < kExact) {
        value(qint64(number));
        return;
    }
    beforeValue();
    const QByteArray text = QByteArray::number(number, 'g', QLocale::FloatingPointShortest);
    append(text.constData(), text.size());
}

void JsonPrettyWriter::value(bool flag)
{
    beforeValue();
    if (flag)
        append("true", 4);
    else
        append("false", 5);
}

void JsonPrettyWriter::rawValue(const QByteArray& encoded)
{
    // The caller must supply complete JSON for one value. It is not checked or re-indented.
    beforeValue();
    append(encoded.constData(), encoded.size());
}

void JsonPrettyWriter::appendEscaped(const QString& text)
{
    const char16_t* src = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* const end = src + text.size();
    // 3 UTF-8 bytes per UTF-16 unit at most, 6 for an escape: room is checked as the text goes.
    reserveMore(text.size() * 3 + 16);
    while (src != end) {
        if (m_capacity - m_pos < 12)
            grow(m_pos + 12 + (end - src) * 3);
        // Reloaded for each unit because grow() may have moved m_data.
        char* out = m_data + m_pos;
        const char16_t u = *src++;
        if (u < 0x80) {
            if (u >= 0x20 && u != 0x22 && u != 0x5c) {
                *out++ = char(u);
            } else {
                *out++ = '\\';
                switch (u) {
                case 0x22:
                    *out++ = '"';
                    break;
                case 0x5c:
                    *out++ = '\\';
                    break;
                case 0x08:
                    *out++ = 'b';
                    break;
                case 0x0c:
                    *out++ = 'f';
                    break;
                case 0x0a:
                    *out++ = 'n';
                    break;
                case 0x0d:
                    *out++ = 'r';
                    break;
                case 0x09:
                    *out++ = 't';
                    break;
                default:
                    *out++ = 'u';
                    *out++ = '0';
                    *out++ = '0';
                    *out++ = hexDigit(u >> 4);
                    *out++ = hexDigit(u & 0xf);
                }
            }
        } else if (u < 0x800) {
            *out++ = char(0xc0 | (u >> 6));
            *out++ = char(0x80 | (u & 0x3f));
        } else if (u < 0xd800 || u > 0xdfff) {
            *out++ = char(0xe0 | (u >> 12));
            *out++ = char(0x80 | ((u >> 6) & 0x3f));
            *out++ = char(0x80 | (u & 0x3f));
        } else if (u <= 0xdbff && src != end && *src >= 0xdc00 && *src <= 0xdfff) {
            // Example: the pair D83D DE00 gives U+1F600, written as F0 9F 98 80.
            const char32_t c = 0x10000 + ((char32_t(u) - 0xd800) << 10) + (char32_t(*src++) - 0xdc00);
            *out++ = char(0xf0 | (c >> 18));
            *out++ = char(0x80 | ((c >> 12) & 0x3f));
            *out++ = char(0x80 | ((c >> 6) & 0x3f));
            *out++ = char(0x80 | (c & 0x3f));
        } else {
            // A lone surrogate has no UTF-8 form: JSON escape, as Qt writes it.
            *out++ = '\\';
            *out++ = 'u';
            *out++ = hexDigit((u >> 12) & 0xf);
            *out++ = hexDigit((u >> 8) & 0xf);
            *out++ = hexDigit((u >> 4) & 0xf);
            *out++ = hexDigit(u & 0xf);
        }
        // m_pos advances once per unit, after that unit's bytes are written.
        m_pos = out - m_data;
    }
}

} // namespace lumaro
