/*
 * Makes, formats and strictly parses ids. New ids take 128 bits from a per-thread 64-bit
 * generator. The version and variant bits are then stamped on before the bytes are read as RFC
 * 4122 order.
 */
#include "support/Uuid.h"

#include <QRandomGenerator>

#include <array>
#include <cstring>

namespace lumaro {

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QUuid newUuid()
{
    // thread_local needs no lock. Each thread seeds its own generator once, from eight system
    // words, on its first id.
    thread_local QRandomGenerator64 generator = [] {
        std::array<quint32, 8> seed {};
        QRandomGenerator::system()->fillRange(seed.data(), qsizetype(seed.size()));
        return QRandomGenerator64(seed.data(), qsizetype(seed.size()));
    }();
    std::array<quint64, 2> bits { generator.generate64(), generator.generate64() };
    std::array<char, 16> bytes {};
    std::memcpy(bytes.data(), bits.data(), bytes.size());
    // The low nibble stays random and the high nibble becomes 4.
    bytes[6] = char((bytes[6] & 0x0F) | 0x40); // version 4: random
    bytes[8] = char((bytes[8] & 0x3F) | 0x80); // the variant of RFC 4122
    return QUuid::fromRfc4122(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

std::optional<QUuid> parseUuid(QStringView text)
{
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < 36; ++i) {
        const QChar c = text[i];
        // These are the four dash positions of the 8-4-4-4-12 layout.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return std::nullopt;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return std::nullopt;
        }
    }
    const QUuid id = QUuid::fromString(text);
    if (id.isNull() && text != u"00000000-0000-0000-0000-000000000000")
        return std::nullopt;
    return id;
}

} // namespace lumaro
