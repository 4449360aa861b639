#pragma once

#include <QByteArray>
#include <QString>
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
    // Writes into `buffer`, emptied but keeping its capacity (saves re-faulting large buffers).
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
    // Writes the separator and indent of the next value; the caller appends the value's bytes.
    QByteArray& openValue()
    {
        beforeValue();
        return m_out;
    }

    QByteArray& bytes() { return m_out; }
    QByteArray take() { return std::move(m_out); }

    static void appendEscaped(QByteArray& out, const QString& text);
    static void appendNumber(QByteArray& out, double number);

private:
    void beforeValue();
    void indent(int level);

    struct Level {
        bool isObject;
        bool hasElements;
    };
    QByteArray m_out;
    std::vector<Level> m_levels;
    int m_depth;
};

} // namespace lumaro
