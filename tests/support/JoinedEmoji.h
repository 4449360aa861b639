// For the tests that a joined emoji (a rainbow flag, a family) is drawn as one picture.
#pragma once

#include <QImage>
#include <QTest>

#include <algorithm>

namespace lumaro::test {

// An "emoji" column with the joined emoji that Qt 6.4 may draw as their parts.
inline void addJoinedEmojiRows()
{
    QTest::addColumn<QString>("emoji");
    QTest::newRow("rainbow flag") << QStringLiteral("🏳️‍🌈");
    QTest::newRow("family") << QStringLiteral("👨‍👩‍👧‍👦");
    QTest::newRow("people holding hands") << QStringLiteral("🧑🏿‍🤝‍🧑🏻");
}

// The last column with ink: a pixel other than `background`, `inset` pixels inside each edge; -1 when none.
inline int lastInkColumn(const QImage& image, QRgb background, QPoint inset = {})
{
    int end = -1;
    for (int y = inset.y(); y < image.height() - inset.y(); ++y)
        for (int x = inset.x(); x < image.width() - inset.x(); ++x)
            end = image.pixel(x, y) != background ? std::max(end, x) : end;
    return end;
}

// The last column where `image` differs from `plain` (the same drawing without the emoji), over the
// part both cover; -1 when none.
inline int lastDifferingColumn(const QImage& image, const QImage& plain)
{
    int end = -1;
    for (int y = 0; y < std::min(image.height(), plain.height()); ++y)
        for (int x = 0; x < std::min(image.width(), plain.width()); ++x)
            if (image.pixel(x, y) != plain.pixel(x, y))
                end = std::max(end, x);
    return end;
}

} // namespace lumaro::test
