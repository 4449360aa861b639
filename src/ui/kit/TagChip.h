#pragma once

#include <QColor>
#include <QSize>
#include <QString>
#include <QWidget>

class QFontMetricsF;

namespace lumaro {

// Small capsule label for tags: caption-2 text at medium weight on one line, padded 7 across and
// 3 down, on a capsule of `background`.
class TagChip : public QWidget {
    Q_OBJECT
public:
    TagChip(const QString& title, const QColor& foreground, const QColor& background, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const { return m_title; }
    // The title as drawn at the chip's size: whole, or cut with "…" when the chip is squeezed.
    QString shownTitle() const;
    void setColors(const QColor& foreground, const QColor& background);
    QColor foreground() const { return m_foreground; }
    QColor background() const { return m_background; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int horizontalPadding = 7;
    static constexpr int verticalPadding = 3;
    static QFont chipFont();
    // The chip's natural size for a title.
    static QSize chipSize(const QString& title);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QColor m_foreground;
    QColor m_background;
};

} // namespace lumaro
