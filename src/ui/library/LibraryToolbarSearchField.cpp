/*
 * A toolbar search capsule: a frameless QLineEdit laid over a painted glass capsule with a
 * magnifier icon, plus a round clear button shown only while there is text. Text reaches the owner
 * through applyText (on typing, Return or losing focus), which emits searchTextChanged only when
 * the text differs from m_text. clear() empties the text, emits every time and then calls onClear.
 * m_isFocused is kept by setFocused and by the event filter on the line edit, and onFocus runs
 * when it turns on. While the edit is not focused, the filter draws the text cut with "…" in place
 * of the edit's own paint.
 */
#include "ui/library/LibraryToolbarSearchField.h"

#include "ui/kit/ButtonAnimator.h"
#include "ui/kit/GlassSurface.h"
#include "ui/kit/HoverTip.h"
#include "ui/kit/Icons.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/l10n/LumaroLocalization.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>

namespace lumaro {

// The round clear button: accent while hovered, muted otherwise; hovered it grows a little on a
// faint circle with an accent glow. Hover changes ease over the kit's hover time.
class LumaroClearSearchButton : public QAbstractButton {
public:
    // NoFocus keeps the keyboard in the line edit when the button is clicked; WA_Hover makes Qt
    // send the HoverEnter and HoverLeave events that event() passes to the animator.
    explicit LumaroClearSearchButton(QWidget* parent)
        : QAbstractButton(parent)
        , m_animator(new ButtonAnimator(this))
    {
        setFixedSize(20, 20);
        setCursor(Qt::ArrowCursor);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
    }

    double hoverProgress() const { return m_animator->hoverProgress(); }

protected:
    // Only a disc of radius 10 around the centre counts as a hit (100 is 10 squared): a press at
    // the corner (0, 0) is 10 across and 10 down from (10, 10), 200 > 100, so it misses.
    bool hitButton(const QPoint& pos) const override
    {
        const QPointF c = QRectF(rect()).center();
        const QPointF d = QPointF(pos) - c;
        return d.x() * d.x() + d.y() * d.y() <= 100;
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double hover = m_animator->hoverProgress();
        const ColorScheme scheme = LumaroStyle::colorScheme(this);
        const QRectF frame = QRectF(rect());
        if (hover > 0) {
            // Grows up to 6 % at full hover, scaled about the centre so the circle stays in place.
            const double scale = 1 + 0.06 * hover;
            painter.translate(frame.center());
            painter.scale(scale, scale);
            painter.translate(-frame.center());
            // The accent glow under the circle; the button's 20 × 20 is all it may paint, so it
            // shows as a faint accent rim.
            painter.setPen(Qt::NoPen);
            painter.setBrush(LumaroStyle::withOpacity(LumaroStyle::accent(), 0.12 * hover));
            painter.drawEllipse(frame);
            painter.setBrush(LumaroStyle::withOpacity(LumaroStyle::selectedRow(scheme), 0.42 * hover));
            painter.drawEllipse(frame.adjusted(1, 1, -1, -1));
        }
        const QColor rest = LumaroStyle::mutedStrong(scheme);
        const QColor hot = LumaroStyle::accent();
        // The icon's colour moves from muted to accent with the hover progress, so it eases in
        // step with the circle.
        const QColor tint = LumaroStyle::mixed(rest, hot, hover);
        LumaroIcons::paint(
            painter, LumaroIcons::boxAround(frame.center(), 13), QStringLiteral("xmark.circle.fill"), tint);
    }
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::HoverEnter)
            m_animator->setHoverTarget(true);
        else if (event->type() == QEvent::HoverLeave)
            m_animator->setHoverTarget(false);
        return QAbstractButton::event(event);
    }

private:
    ButtonAnimator* m_animator;
};

LibraryToolbarSearchField::LibraryToolbarSearchField(const QString& searchText, bool autoFocus,
    std::function<void()> onFocus, std::function<void()> onClear, LumaroLanguage language, QWidget* parent)
    : QWidget(parent)
    , m_text(searchText)
    , m_autoFocus(autoFocus)
    , m_onFocus(std::move(onFocus))
    , m_onClear(std::move(onClear))
    , m_language(language)
{
    // Its full width where the toolbar has room; narrower in a window shrunk to a small screen.
    setMinimumSize(minimumFieldWidth, fieldHeight);
    setMaximumSize(fieldWidth, fieldHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QHBoxLayout(this);
    // Left margin is 12 of padding, the 15-wide magnifier and an 8 gap; paintEvent centres the
    // icon at 12 + 7.5 to match.
    layout->setContentsMargins(12 + 15 + 8, 0, 12, 0);
    layout->setSpacing(8);

    m_edit = new QLineEdit(this);
    m_edit->setFrame(false);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    // No completer, no drag-drop of suggestions: what is typed is what is searched.
    m_edit->setCompleter(nullptr);
    m_edit->setFont(LumaroStyle::systemFont(15));
    m_edit->setMinimumHeight(22);
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    m_edit->setText(m_text);
    // The filter sees the edit's paint and focus events (see eventFilter).
    m_edit->installEventFilter(this);
    layout->addWidget(m_edit, 1);
    // The keyboard given to the capsule goes to its line edit: the capsule itself takes no text.
    setFocusProxy(m_edit);

    m_clear = new LumaroClearSearchButton(this);
    lumaroHoverTip(m_clear, localized(language, "Clear Search"), LumaroHoverTipPlacement::above);
    m_clear->setToolTip(localized(language, "Clear Search"));
    m_clear->setAccessibleName(localized(language, "Clear Search"));
    m_clear->setVisible(!m_text.isEmpty());
    layout->addWidget(m_clear);
    connect(m_clear, &QAbstractButton::clicked, this, [this] { clear(); });

    // textEdited fires only for the learner's edits, not for setText, so a value pushed by
    // setSearchText never comes back as a signal.
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString& text) { applyText(text); });
    // Return after typing usually emits nothing more: applyText drops a text equal to m_text.
    connect(m_edit, &QLineEdit::returnPressed, this, [this] { applyText(m_edit->text()); });
    setLanguage(language);
}

QWidget* LibraryToolbarSearchField::clearButton() const
{
    return m_clear;
}

// Sets the text without emitting; comparing first keeps the caret and selection when the owner
// pushes back the text just typed.
void LibraryToolbarSearchField::setSearchText(const QString& text)
{
    m_text = text;
    if (m_edit->text() != text)
        m_edit->setText(text);
    m_clear->setVisible(!m_text.isEmpty());
}

// Only a change from off to on focuses now; turning it off leaves the focus where it is.
void LibraryToolbarSearchField::setAutoFocus(bool autoFocus)
{
    const bool turnedOn = autoFocus && !m_autoFocus;
    m_autoFocus = autoFocus;
    if (turnedOn)
        setFocused(true);
}

void LibraryToolbarSearchField::setLanguage(LumaroLanguage language)
{
    m_language = language;
    m_edit->setPlaceholderText(localized(language, "Search"));
    setToolTip(localized(language, "Search"));
    m_edit->setAccessibleName(localized(language, "Search"));
}

// The single path by which typed text reaches the owner; it dedupes, so typing, Return and focus
// loss together emit once per distinct text.
void LibraryToolbarSearchField::applyText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_clear->setVisible(!m_text.isEmpty());
    Q_EMIT searchTextChanged(m_text);
}

// Emits even when the text was already empty, as the views do for every write of their own.
void LibraryToolbarSearchField::clear()
{
    m_text.clear();
    m_edit->clear();
    m_clear->setVisible(false);
    Q_EMIT searchTextChanged(m_text);
    if (m_onClear)
        m_onClear();
}

// If the edit gets FocusIn while setFocus runs, the filter has already set m_isFocused and called
// onFocus, so the check below returns and onFocus is not called a second time here.
void LibraryToolbarSearchField::setFocused(bool focused)
{
    if (focused && !m_edit->hasFocus())
        m_edit->setFocus(Qt::OtherFocusReason);
    if (!focused && m_edit->hasFocus())
        m_edit->clearFocus();
    if (focused == m_isFocused)
        return;
    m_isFocused = focused;
    update();
    if (focused && m_onFocus)
        m_onFocus();
}

void LibraryToolbarSearchField::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Auto-focus happens at most once per field, on its first show while auto-focus is on.
    if (m_autoFocus && !m_didAutoFocus) {
        m_didAutoFocus = true;
        // After the window has placed the field: focus set during show is taken back by the window.
        QTimer::singleShot(0, this, [this] {
            if (m_autoFocus)
                setFocused(true);
        });
    }
}

// A press on the capsule outside the line edit (padding, magnifier) focuses the edit as well.
void LibraryToolbarSearchField::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    setFocused(true);
    if (m_onFocus && m_isFocused)
        m_onFocus();
}

// Example: contents 22 high with a 17-high line gives a top offset of (22 − 17 + 1) / 2 = 3; the
// +1 rounds an odd leftover towards the bottom.
QRect LibraryToolbarSearchField::textLineRect() const
{
    // Where the line edit draws its line: its contents less the text margins and its own small
    // inner margin, one line high, centred.
    QStyleOptionFrame option;
    option.initFrom(m_edit);
    option.lineWidth = 0;
    option.midLineWidth = 0;
    option.features = QStyleOptionFrame::None;
    QRect r = m_edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, m_edit);
    r = r.marginsRemoved(m_edit->textMargins());
    const int lineHeight = m_edit->fontMetrics().height();
    // 2 pixels in on each side for the edit's own inner margin, so the elided text lands where the
    // edit would draw it.
    return QRect(r.x() + 2, r.y() + (r.height() - lineHeight + 1) / 2, r.width() - 4, lineHeight);
}

QString LibraryToolbarSearchField::displayedText() const
{
    const QString text = m_edit->text();
    // While editing, the whole text scrolls under the caret; otherwise a long query ends in "…".
    if (m_edit->hasFocus() || text.isEmpty())
        return text;
    return m_edit->fontMetrics().elidedText(text, Qt::ElideRight, textLineRect().width());
}

// Returns false when nothing was cut, so the edit paints itself; true tells the filter to swallow
// the edit's paint event, this drawing having replaced it.
bool LibraryToolbarSearchField::paintElidedText()
{
    const QString shown = displayedText();
    if (shown == m_edit->text())
        return false;
    QPainter painter(m_edit);
    painter.setFont(m_edit->font());
    painter.setPen(m_edit->palette().color(QPalette::Text));
    painter.drawText(textLineRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    return true;
}

// Focus loss commits the text before clearing the focused state, so a query typed and then left is
// still applied.
bool LibraryToolbarSearchField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit) {
        if (event->type() == QEvent::Paint && paintElidedText())
            return true;
        if (event->type() == QEvent::FocusIn) {
            if (!m_isFocused) {
                m_isFocused = true;
                update();
                if (m_onFocus)
                    m_onFocus();
            }
        } else if (event->type() == QEvent::FocusOut) {
            applyText(m_edit->text());
            m_isFocused = false;
            update();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LibraryToolbarSearchField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = LumaroStyle::colorScheme(this);
    GlassSurfaceOptions options;
    options.interactive = true;
    options.shadow = LumaroGlassShadow::bar;
    options.lightTint = scheme == ColorScheme::dark ? QColor::fromRgbF(0, 0, 0, 0.14f) : QColor(Qt::white);
    options.lightEdgeStroke = QColor(Qt::transparent);
    options.showsEdgeStroke = true;
    // Inset by half a pixel so the capsule's edge stroke falls inside the widget instead of being
    // clipped.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    paintGlassSurface(painter, capsule, GlassShape::capsule(), glassSurfaceLook(scheme, options));
    // The magnifier is 15 wide, centred 19.5 from the left and at mid height, inside the layout's
    // left margin.
    LumaroIcons::paint(painter, LumaroIcons::boxAround(QPointF(12 + 7.5, height() / 2.0), 15),
        QStringLiteral("magnifyingglass"), LumaroStyle::secondaryText(scheme));
}

} // namespace lumaro
