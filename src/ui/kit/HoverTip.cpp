/*
 * Shows a small capsule label next to a hovered control. lumaroHoverTip attaches a
 * LumaroHoverTipAttachment to a control, and its event filter asks the shared
 * LumaroHoverTipPresenter to show or hide the tip on entry, leave, press and hide. The presenter
 * keeps one Panel window at a time, reparents it to the anchor's window, and sizes and places it
 * with hoverTipSize and hoverTipPosition. It hides the panel after a single-shot timer, or on a
 * left or right click anywhere in the application, seen through an application-wide event filter
 * installed only while the tip is shown. The Panel paints glass with a shadow where windows can be
 * translucent, and an opaque rectangle otherwise.
 */
#include "ui/kit/HoverTip.h"

#include "ui/kit/GlassSurface.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/kit/WindowTranslucency.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace lumaro {

namespace {

QFont tipFont()
{
    return LumaroStyle::font(TextStyle::caption2, QFont::DemiBold);
}

GlassShadowSpec tipShadow()
{
    return { 6, 2, QColor::fromRgbF(0, 0, 0, 0.16f) };
}

const char* attachmentName = "lumaroHoverTipAttachment";

} // namespace

QString hoverTipDisplayTitle(const QString& title)
{
    return title.trimmed();
}

// Text width and line height are rounded up before padding is added on both sides. The trimmed
// title is measured, so outer spaces add nothing.
QSize hoverTipSize(const QString& title)
{
    const QFontMetricsF fm(tipFont());
    return QSize(
        int(std::ceil(fm.horizontalAdvance(hoverTipDisplayTitle(title)))) + 2 * HoverTipMetrics::horizontalPadding,
        int(std::ceil(fm.height())) + 2 * HoverTipMetrics::verticalPadding);
}

// Centres the tip on the anchor, above or below it, then clamps each axis into the area less the
// margin. For anchor x 100, width 41 and tip width 60: 120.5 − 30 = 90.5, which floors to 90. An
// axis is left unclamped when the tip plus margins does not fit, as with an empty area.
QPoint hoverTipPosition(const QRect& anchor, const QSize& tip, LumaroHoverTipPlacement placement, const QRect& area)
{
    const int gap = HoverTipMetrics::anchorGap;
    const int margin = HoverTipMetrics::screenMargin;
    int y = placement == LumaroHoverTipPlacement::below ? anchor.y() + anchor.height() + gap
                                                        : anchor.y() - gap - tip.height();
    // Centre on the anchor, rounding the half towards the left as whole pixels must.
    int x = int(std::floor(anchor.x() + anchor.width() / 2.0 - tip.width() / 2.0));

    const int minX = area.x() + margin;
    const int maxX = area.x() + area.width() - tip.width() - margin;
    if (minX <= maxX)
        x = std::clamp(x, minX, maxX);
    const int minY = area.y() + margin;
    const int maxY = area.y() + area.height() - tip.height() - margin;
    if (minY <= maxY)
        y = std::clamp(y, minY, maxY);
    return { x, y };
}

// The floating window: the capsule label plus room for its shadow. Where windows cannot be
// see-through (X11 without a compositor) it is the label alone, an opaque rectangle, since
// rounded ends would have black corners there.
class LumaroHoverTipPresenter::Panel : public QWidget {
public:
    // A tooltip-type frameless window that takes neither focus nor input, so it never steals
    // activation or clicks from the control under it.
    explicit Panel(bool translucent)
        : QWidget(nullptr,
            Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput
                | Qt::NoDropShadowWindowHint)
        , m_translucent(translucent)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        if (translucent) {
            setAttribute(Qt::WA_TranslucentBackground);
            setAttribute(Qt::WA_NoSystemBackground);
        }
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("lumaroHoverTipPanel"));
    }

    bool isTranslucent() const { return m_translucent; }
    // Only the translucent panel has shadow room; the opaque one is the capsule rectangle alone.
    QMargins margins() const { return m_translucent ? shadowMargins(tipShadow()) : QMargins(); }

    // Resizing here keeps the window at capsule size plus shadow room for each new title.
    void setTitle(const QString& title)
    {
        m_title = title;
        m_capsule = hoverTipSize(title);
        resize(m_capsule.grownBy(margins()));
        update();
    }
    void setScheme(ColorScheme scheme)
    {
        m_scheme = scheme;
        update();
    }
    QString title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF capsule(QPointF(margins().left(), margins().top()), QSizeF(m_capsule));
        if (m_translucent) {
            // Source mode clears the whole window, shadow area included, to transparent before the
            // glass is drawn over it.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(rect(), Qt::transparent);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            GlassSurfaceLook look;
            look.material = LumaroStyle::regularMaterial(m_scheme);
            look.tint = Qt::transparent;
            look.edgeStroke = LumaroStyle::hairline(m_scheme);
            look.shadow = tipShadow();
            paintGlassSurface(painter, capsule, GlassShape::capsule(), look);
        } else {
            // Every pixel opaque: the material as it looks over the window, the edge as a line.
            const QColor fill = sourceOver(LumaroStyle::regularMaterial(m_scheme), LumaroStyle::canvas(m_scheme));
            painter.fillRect(rect(), fill);
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setPen(sourceOver(LumaroStyle::hairline(m_scheme), fill));
            painter.setBrush(Qt::NoBrush);
            // With antialiasing off and the rectangle one pixel smaller, the border falls exactly
            // on the window's outermost pixels.
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
            painter.setRenderHint(QPainter::Antialiasing);
        }

        painter.setFont(tipFont());
        painter.setPen(LumaroStyle::primaryText(m_scheme));
        painter.drawText(capsule, Qt::AlignCenter | Qt::TextSingleLine, m_title);
    }

private:
    QString m_title;
    QSize m_capsule;
    ColorScheme m_scheme = ColorScheme::light;
    bool m_translucent;
};

LumaroHoverTipPresenter& LumaroHoverTipPresenter::shared()
{
    // Created on first use and never destroyed here, so every caller shares the same presenter.
    static LumaroHoverTipPresenter* presenter = new LumaroHoverTipPresenter;
    return *presenter;
}

// The timer hides the tip after a fixed delay; each show restarts it.
LumaroHoverTipPresenter::LumaroHoverTipPresenter()
    : m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(HoverTipMetrics::autoDismissDelayMs);
    connect(m_timer, &QTimer::timeout, this, &LumaroHoverTipPresenter::hide);
}

QWidget* LumaroHoverTipPresenter::panel() const
{
    return m_panel;
}

bool LumaroHoverTipPresenter::isShown() const
{
    return m_panel && m_panel->isVisible();
}

void LumaroHoverTipPresenter::show(
    const QString& title, LumaroHoverTipPlacement placement, QWidget* anchor, const QMargins& anchorMargins)
{
    const QString shown = hoverTipDisplayTitle(title);
    if (shown.isEmpty() || !anchor || !anchor->isVisible() || !anchor->window()) {
        hide();
        return;
    }
    QWidget* window = anchor->window();
    const bool translucent = lumaroTranslucentWindowsAvailable();
    // The replacement panel, with the current translucency, is built by the check just below.
    if (m_panel && m_panel->isTranslucent() != translucent) {
        // A compositor came or went: the window's surface must be made anew.
        delete m_panel.data();
        m_parentWindow = nullptr;
    }
    if (!m_panel)
        m_panel = new Panel(translucent);

    // Attach to the hovered control's window; another window gives it up.
    if (m_parentWindow != window || m_panel->parentWidget() != window) {
        m_panel->hide();
        m_panel->setParent(window, m_panel->windowFlags());
        m_parentWindow = window;
    }
    m_panel->setScheme(LumaroStyle::colorScheme(anchor));
    m_panel->setTitle(shown);
    m_title = shown;
    m_anchor = anchor;

    // anchorMargins shrink the anchor before its rectangle is mapped to global coordinates.
    const QRect local = anchor->rect().marginsRemoved(anchorMargins);
    const QRect anchorOnScreen(anchor->mapToGlobal(local.topLeft()), local.size());
    QRect area;
    if (QScreen* screen = anchor->screen())
        area = screen->availableGeometry();
    else if (QScreen* primary = QGuiApplication::primaryScreen())
        area = primary->availableGeometry();
    // Without any screen the area stays empty, and hoverTipPosition then leaves the position
    // unclamped.
    const QSize tip = hoverTipSize(shown);
    const QPoint origin = hoverTipPosition(anchorOnScreen, tip, placement, area);
    m_tipGeometry = QRect(origin, tip);
    const QMargins m = m_panel->margins();
    // The capsule lands at origin; the window starts up and left of it by the shadow margins.
    m_panel->move(origin - QPoint(m.left(), m.top()));
    m_panel->show();

    m_timer->start();
    // The application-wide filter is installed once per showing and removed by hide.
    if (!m_monitoring) {
        qApp->installEventFilter(this);
        m_monitoring = true;
    }
}

void LumaroHoverTipPresenter::hide()
{
    m_timer->stop();
    if (m_panel)
        m_panel->hide();
    m_parentWindow = nullptr;
    m_anchor = nullptr;
    if (m_monitoring) {
        qApp->removeEventFilter(this);
        m_monitoring = false;
    }
}

// A left or right press or double click anywhere in the application hides the tip; other buttons
// leave it shown.
bool LumaroHoverTipPresenter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        const auto button = static_cast<QMouseEvent*>(event)->button();
        if (button == Qt::LeftButton || button == Qt::RightButton)
            hide();
    }
    // The click is still delivered.
    return QObject::eventFilter(watched, event);
}

LumaroHoverTipAttachment::LumaroHoverTipAttachment(
    QWidget* control, const QString& title, LumaroHoverTipPlacement placement)
    : QObject(control)
    , m_control(control)
    , m_title(title)
    , m_placement(placement)
{
    // The object name is how lumaroHoverTip finds this attachment again among the control's direct
    // children. As the control's child, the attachment is destroyed along with it.
    setObjectName(QString::fromLatin1(attachmentName));
    control->setAttribute(Qt::WA_Hover);
    control->installEventFilter(this);
}

void LumaroHoverTipAttachment::setTitle(const QString& title)
{
    // An unchanged title does nothing; a new one while hovered re-shows the tip with the new text.
    if (title == m_title)
        return;
    m_title = title;
    if (m_hovered)
        showTip();
}

void LumaroHoverTipAttachment::showTip()
{
    LumaroHoverTipPresenter::shared().show(m_title, m_placement, m_control, m_anchorMargins);
}

// The presenter is shared by all controls, so a leave or press here must not hide a tip that
// another control has shown since.
void LumaroHoverTipAttachment::hideIfOurs()
{
    auto& presenter = LumaroHoverTipPresenter::shared();
    if (presenter.anchor() == m_control || !presenter.anchor())
        presenter.hide();
}

bool LumaroHoverTipAttachment::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_control) {
        switch (event->type()) {
        case QEvent::Enter:
            // Windows appearing under the pointer can repeat an entry without a leave: only a
            // real entry shows the tip again.
            if (!m_hovered) {
                m_hovered = true;
                showTip();
            }
            break;
        case QEvent::Leave:
            m_hovered = false;
            hideIfOurs();
            break;
        // A press hides the tip but keeps m_hovered set, so the tip reappears only after a leave
        // and a fresh entry.
        case QEvent::MouseButtonPress:
            hideIfOurs();
            break;
        case QEvent::Hide:
            m_hovered = false;
            hideIfOurs();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

// A control gets one attachment. A second call updates the placement, then the title, and only a
// changed title re-shows the tip. Only a new attachment connects to destroyed, so a destroyed
// control hides the tip if it was the anchor or no anchor remains.
LumaroHoverTipAttachment* lumaroHoverTip(QWidget* control, const QString& title, LumaroHoverTipPlacement placement)
{
    if (!control)
        return nullptr;
    if (auto* existing = control->findChild<LumaroHoverTipAttachment*>(
            QString::fromLatin1(attachmentName), Qt::FindDirectChildrenOnly)) {
        existing->setPlacement(placement);
        existing->setTitle(title);
        return existing;
    }
    auto* attachment = new LumaroHoverTipAttachment(control, title, placement);
    // A destroyed control takes its tip with it.
    QObject::connect(control, &QObject::destroyed, &LumaroHoverTipPresenter::shared(), [control] {
        auto& presenter = LumaroHoverTipPresenter::shared();
        if (!presenter.anchor() || presenter.anchor() == control)
            presenter.hide();
    });
    return attachment;
}

} // namespace lumaro
