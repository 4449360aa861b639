#pragma once

#include "support/LumaroLanguage.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace lumaro {

// Geometry of the segmented switcher, in the control's own coordinates (x from the capsule's left
// edge, its 4-pixel padding included). Hit mapping treats the control as equal shares of its width.
class LumaroSegmentedSwitcherGeometry {
public:
    LumaroSegmentedSwitcherGeometry() = delete;

    static constexpr double padding = 4;
    static constexpr double segmentHorizontalPadding = 14;
    static constexpr double dividerWidth = 1;
    static constexpr double dividerHeight = 20;
    static constexpr double dividerHorizontalPadding = 4;

    // The measured width when it is positive, else the fallback.
    static double trackWidth(std::optional<double> measuredTrackWidth, double fallbackTrackWidth);
    // trackWidth / count; with no options, trackWidth itself.
    static double segmentWidth(double trackWidth, int count);
    // x / segmentWidth truncated toward zero, clamped to 0 … count − 1 (upper bound first, so an
    // empty list gives 0). A zero, negative or non-finite segment width gives 0.
    static int optionIndexForLocation(double x, double segmentWidth, int count);
    // The start index (0 when none) plus t / segmentWidth rounded half away from zero, clamped.
    static int optionIndexForTranslation(
        double translation, std::optional<int> dragStartIndex, double segmentWidth, int count);
    // Under the threshold the segment under the pointer; from it on, whole segments from the start.
    static int targetIndex(double locationX, double translationX, std::optional<int> dragStartIndex, double threshold,
        double segmentWidth, int count);
    // No divider touches the selected pill.
    static bool dividerVisible(int afterIndex, int selectedIndex);

    struct Layout {
        QList<QRectF> segments; // full segment frames (caption area plus 14 on each side)
        QList<QRectF> dividers; // the 1 × 20 rules between segments
        QSizeF size; // the whole capsule, padding included
    };
    // Segments as wide as their caption but at least `minimumSegmentWidth`, 14 padding each side,
    // divider slots of 1 + 2 × 4, 4 padding around everything.
    static Layout layout(const QList<double>& captionWidths, double minimumSegmentWidth, double segmentHeight);
};

// State of one press on the switcher, from the press to the release.
class LumaroSegmentedSwitcherDrag {
public:
    std::optional<int> dragStartIndex;
    bool isDraggingAcrossOptions = false;

    // Every change of the press (also the first, at the press itself). Returns the index to select
    // at once, without animation, when the press slides across segments onto another one.
    std::optional<int> changed(
        QPointF start, QPointF location, double threshold, double segmentWidth, int count, int selectedIndex);
    // The release. Returns the index to select, animated (also when it is already selected), and
    // clears the state.
    std::optional<int> ended(QPointF start, QPointF location, double threshold, double segmentWidth, int count);
};

// How the selection pill moves: a spring (response 0.22 s, damping fraction 0.83), or with reduce
// motion a 0.12 s ease-out.
struct LumaroSelectionAnimation {
    bool isSpring = true;
    int durationMs = 0;

    static LumaroSelectionAnimation forReduceMotion(bool reduceMotion);
    // Progress of the spring after `seconds` (0 at the start, settling on 1; may overshoot).
    static double springProgress(double seconds, double response = 0.22, double dampingFraction = 0.83);
    // Progress at a fraction 0 … 1 of the animation's duration.
    double progress(double fraction) const;
};

// Pill-shaped segmented control on a glass capsule: click a segment, or press anywhere and slide
// sideways; the selection follows the pointer by whole segments. `language` is the interface
// language when the control is built; its name is `titleKey` in that language.
class LumaroLiquidGlassSegmentedSwitcher : public QWidget {
    Q_OBJECT
public:
    using TitleFunction = std::function<QString(const QVariant& option, LumaroLanguage language)>;

    LumaroLiquidGlassSegmentedSwitcher(const QString& titleKey, const QVariantList& options, const QVariant& selection,
        TitleFunction title, double fallbackTrackWidth, double segmentHeight, double minimumSegmentWidth,
        double dragSelectionThreshold, LumaroLanguage language, QWidget* parent = nullptr);

    QVariantList options() const { return m_options; }
    void setOptions(const QVariantList& options);
    QVariant selection() const { return m_selection; }
    int selectedIndex() const;
    // A change from outside jumps without animation; emits selectionChanged when it differs.
    void setSelection(const QVariant& selection);
    // Picks a segment as a click would (animated; emits activated, and selectionChanged when it
    // differs). Screen readers press segments through it.
    void pickIndex(int index);
    // The caption and the frame (in widget coordinates) of one segment.
    QString segmentTitle(int index) const;
    QRectF segmentRect(int index) const;

    LumaroLanguage language() const { return m_language; }
    void setLanguage(LumaroLanguage language);
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduceMotion) { m_reduceMotion = reduceMotion; }

    std::optional<double> measuredTrackWidth() const { return m_measuredTrackWidth; }
    double trackWidth() const;
    double segmentWidth() const;
    // The capsule inside the widget (the rest is room for its shadow).
    QRectF capsuleRect() const;
    // Opacity of the pill behind each segment and of each divider, as drawn now.
    double pillOpacity(int index) const;
    double dividerOpacity(int afterIndex) const;
    bool isAnimating() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void selectionChanged(const QVariant& selection);
    // Every pick by the user, also of the option already selected.
    void activated(const QVariant& option);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void select(int index, bool animated, bool userPick);
    void announceSelection(int before);
    void startVisualTransition(bool animated);
    QList<double> captionWidths() const;
    LumaroSegmentedSwitcherGeometry::Layout currentLayout() const;
    QPointF toControl(QPointF widgetPos) const;
    void relayout();

    QString m_titleKey;
    QVariantList m_options;
    QVariant m_selection;
    TitleFunction m_title;
    double m_fallbackTrackWidth;
    double m_segmentHeight;
    double m_minimumSegmentWidth;
    double m_dragSelectionThreshold;
    LumaroLanguage m_language = LumaroLanguage::english;
    bool m_reduceMotion = false;
    bool m_showsFocusRing = false;

    std::optional<double> m_measuredTrackWidth;
    LumaroSegmentedSwitcherDrag m_drag;
    std::optional<QPointF> m_pressStart;

    QList<double> m_pillFrom, m_pillTo, m_dividerFrom, m_dividerTo;
    double m_progress = 1;
    LumaroSelectionAnimation m_animation;
    QVariantAnimation* m_animator;
};

} // namespace lumaro
