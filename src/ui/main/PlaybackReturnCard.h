#pragma once

#include "model/ClipProject.h"
#include "support/LumaroLanguage.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace lumaro {

class PlaybackLoopController;
class ProjectArtworkView;

// One line of text that scrolls sideways, at most 30 times a second, while it is wider than its
// column; otherwise a still line cut at its tail. While it rests at the start of a cycle, while it
// is held (nothing plays) and while it is hidden, nothing is redrawn.
class ScrollingSingleLineText : public QWidget {
    Q_OBJECT
public:
    static constexpr int frameIntervalMs = 1000 / 30 + 1;

    ScrollingSingleLineText(const QString& text, const QFont& font, const QColor& color, int height, double speed,
        double spacing, double startDelay, QWidget* parent = nullptr);
    void setText(const QString& text);
    // Another text in another font (its glyph forms).
    void setText(const QString& text, const QFont& font);
    QString text() const { return m_text; }
    QFont textFont() const { return m_font; }
    void setReduceMotion(bool reduceMotion);
    // A held line stands still, cut at its tail; let go, it starts a new cycle.
    void setHeld(bool held);
    bool isHeld() const { return m_held; }
    bool isScrolling() const { return m_scrolls; }
    double textWidth() const { return m_textWidth; }
    // Frames drawn so far (for tests).
    int framesPainted() const { return m_frames; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void measure();
    void updateTimer();
    void tick();
    bool scrolls() const;

    QString m_text;
    QFont m_font;
    QColor m_color;
    double m_speed;
    double m_spacing;
    double m_startDelay;
    bool m_reduceMotion = false;
    bool m_held = false;
    bool m_scrolls = false;
    double m_textWidth = 0;
    int m_frames = 0;
    QElapsedTimer m_start;
    QTimer m_timer;
};

// The card that names the playing project and clip and opens its study screen again.
class GlobalPlaybackReturnCard : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int cardWidth = 208;
    static constexpr int cardHeight = 52;
    static constexpr int shadowRoom = 12;

    explicit GlobalPlaybackReturnCard(LumaroLanguage language, QWidget* parent = nullptr);
    void setContent(const ClipProject& project, const QString& subtitle);
    // The two lines scroll only while something plays.
    void setHeld(bool held);
    ScrollingSingleLineText* titleLine() const { return m_title; }
    ScrollingSingleLineText* subtitleLine() const { return m_subtitle; }
    QString projectName() const;
    QString subtitle() const;
    // Scale and opacity now: pressed 0.97 / 0.82, hovered 1.02 / 1, else 1 / 1.
    double currentScale() const;
    double currentOpacity() const;
    QSize sizeHint() const override { return { cardWidth + 2 * shadowRoom, cardHeight + 2 * shadowRoom }; }
    QRect cardRect() const { return QRect(shadowRoom, shadowRoom, cardWidth, cardHeight); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    bool m_hovered = false;
    ProjectArtworkView* m_artwork;
    ScrollingSingleLineText* m_title;
    ScrollingSingleLineText* m_subtitle;
};

} // namespace lumaro
