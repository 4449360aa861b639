#pragma once

#include <QByteArray>
#include <QString>
#include <cstring>
#include <vector>

namespace lumaro {

// Streams JSON byte for byte as QJsonDocument::toJson(Indented) writes it (4-space indent,
// "key": value, "{\n}" style empty containers, Qt's number and string forms), without building
// a QJsonObject first. Callers write object members in sorted key order themselves, as
// QJsonObject would; the record writers do.
class JsonPrettyWriter {
public:
    // `depth` is the nesting level of the first value written (0 for a whole document).
    explicit JsonPrettyWriter(int depth = 0);
    // Writes into `buffer`, emptied but keeping its memory (saves re-faulting large buffers).
    JsonPrettyWriter(int depth, QByteArray&& buffer);

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();

    // Keys of records are plain ASCII without characters that need escaping.
    void key(const char* asciiKey);
    void key(const QString& key);

    void value(const QString& text);
    void value(qint64 number);
    void value(int number) { value(qint64(number)); }
    void value(double number);
    void value(bool flag);

    // Appends raw, already encoded text as one value (a cached element).
    void rawValue(const QByteArray& encoded);
    // Writes the separator and indent of the next value; the caller then append()s its bytes.
    void openValue() { beforeValue(); }

    // Raw bytes at the current position.
    void append(const char* bytes, qsizetype size)
    {
        reserveMore(size);
        std::memcpy(m_data + m_pos, bytes, size_t(size));
        m_pos += size;
    }
    void append(char c)
    {
        reserveMore(1);
        m_data[m_pos++] = c;
    }
    void reserve(qsizetype total);

    // The text written so far; the writer is empty afterwards.
    QByteArray take();

private:
    void beforeValue();
    void indent(int level);
    void closeLevel(char closer);
    void appendEscaped(const QString& text);
    void reserveMore(qsizetype extra)
    {
        if (m_pos + extra > m_capacity)
            grow(m_pos + extra);
    }
    void grow(qsizetype needed);

    struct Level {
        bool isObject;
        bool hasElements;
    };
    QByteArray m_buffer; // sized to its capacity; m_pos bytes are valid
    char* m_data = nullptr;
    qsizetype m_pos = 0;
    qsizetype m_capacity = 0;
    std::vector<Level> m_levels;
    int m_depth;
};

} // namespace lumaro
