/*
 * Shows a yes/no question as a card over a screen: the dialog widget fills the screen's area with
 * a scrim and paints the rounded card, while a child panel holds the wrapped title and message and
 * the Cancel and Confirm buttons. present() and dismiss() run an eased progress from 0 to 1 or
 * back that fades the scrim and fades and scales the card. While the progress moves, the panel is
 * hidden and a snapshot of its children is drawn in its place; transitionFinished() then shows the
 * real panel, or hides everything. The dialog takes keys and mouse presses so nothing beneath it
 * reacts. The modifier binds one dialog to a content widget, keeps it over that widget, and
 * disables the content while the question shows; lumaroConfirmationDialog() finds or creates that
 * modifier by object name, so repeated calls reuse it.
 */
#include "ui/kit/ConfirmationDialog.h"

#include "ui/kit/ButtonAnimator.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/GlassSurface.h"
#include "ui/kit/LineBreaks.h"
#include "ui/kit/LumaroStyle.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace lumaro {

namespace {

// Card shadow drawn by paintCachedShadow on every paint, black at 22 % alpha.
GlassShadowSpec cardShadow()
{
    return { 24, 14, QColor::fromRgbF(0, 0, 0, 0.22f) };
}

// Plain text that wraps at word boundaries, and inside a word only when the word alone is too
// wide; it grows in height and is never cut.
class WrappingText : public QWidget {
public:
    // The height-for-width policy lets the panel's column ask each text for its height at the
    // card's width, so a long title or message makes the card taller instead of cutting it.
    WrappingText(const QFont& font, QWidget* parent)
        : QWidget(parent)
    {
        setFont(font);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // The accessible name holds the text as given; m_text holds the copy that withPhraseLineBreaks
    // produced, which is what gets measured and drawn.
    QString text() const { return accessibleName(); }
    void setText(const QString& text)
    {
        m_text = withPhraseLineBreaks(text);
        setAccessibleName(text);
        // updateGeometry makes the layout ask heightForWidth again, since a new text can wrap to a
        // different number of lines.
        updateGeometry();
        update();
    }

    bool hasHeightForWidth() const override { return true; }
    // Builds a fresh layout on each call and rounds the summed line heights up, e.g. three lines
    // of 17.5 give 52.5 and so 53.
    int heightForWidth(int width) const override
    {
        QTextLayout layout(m_text, font());
        return int(std::ceil(layOut(layout, width)));
    }
    // The hint assumes a 300-wide line only as a starting point; the card's column sets the real
    // width through heightForWidth.
    QSize sizeHint() const override { return QSize(300, heightForWidth(300)); }
    // Its height for a width is heightForWidth's; the hints never read its own size.
    QSize minimumSizeHint() const override { return QSize(0, QFontMetrics(font()).lineSpacing()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(LumaroStyle::primaryText(LumaroStyle::colorScheme(this)));
        QTextLayout layout(m_text, font());
        // Lays the text out again at the widget's actual width, with the same rules heightForWidth
        // used, so the painted lines match the measured height.
        layOut(layout, width());
        layout.draw(&painter, QPointF(0, 0));
    }

private:
    static double layOut(QTextLayout& layout, double width)
    {
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        double y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // Each line gets a width of at least 1, so a zero-wide or not-yet-sized widget still
            // lays out and the loop ends once the text is consumed.
            line.setLineWidth(std::max(1.0, width));
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        return y;
    }

    QString m_text;
};

// Only for m_titleText and m_messageText: they are stored as QWidget* but the constructor always
// builds them as WrappingText.
WrappingText* wrapping(QWidget* widget)
{
    return static_cast<WrappingText*>(widget);
}

} // namespace

// Keeps 24 on each side of the card when the area allows, within minimumCardWidth and
// maximumCardWidth; a NaN or infinite width gives the minimum. When the area is narrower than the
// minimum plus 48, the minimum wins and the card is wider than the room left for it.
double LumaroConfirmationDialogStyle::cardWidth(double availableWidth)
{
    if (!std::isfinite(availableWidth))
        return minimumCardWidth;
    return std::max(minimumCardWidth, std::min(maximumCardWidth, availableWidth - 48));
}

// Centres the card in the area; if the card is larger than the area, its origin becomes negative.
QRectF LumaroConfirmationDialogStyle::cardRect(const QSizeF& area, double cardHeight)
{
    const double w = cardWidth(area.width());
    return QRectF((area.width() - w) / 2, (area.height() - cardHeight) / 2, w, cardHeight);
}

// Progress is clamped, so 0 gives initialScale, 1 gives full size, and 0.5 lies halfway between
// them.
double LumaroConfirmationDialogStyle::transitionScale(double progress)
{
    return initialScale + (1 - initialScale) * std::clamp(progress, 0.0, 1.0);
}

LumaroConfirmationDialog::LumaroConfirmationDialog(const QString& title, const QString& message,
    const QString& cancelTitle, const QString& confirmTitle, std::function<void()> onCancel,
    std::function<void()> onConfirm, QWidget* parent)
    : QWidget(parent)
    , m_panel(new QWidget(this))
    , m_titleText(new WrappingText(LumaroStyle::font(TextStyle::headline, QFont::DemiBold), m_panel))
    , m_messageText(new WrappingText(LumaroStyle::font(TextStyle::body), m_panel))
    , m_cancel(new LumaroButton(
          cancelTitle, LumaroButtonVariant::secondary, LumaroConfirmationDialogStyle::buttonWidth, m_panel))
    , m_confirm(new LumaroButton(
          confirmTitle, LumaroButtonVariant::primary, LumaroConfirmationDialogStyle::buttonWidth, m_panel))
    , m_onCancel(std::move(onCancel))
    , m_onConfirm(std::move(onConfirm))
    , m_animation(new QVariantAnimation(this))
{
    // Strong focus lets the dialog itself hold the keyboard while the panel is hidden during the
    // fade-in.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title);
    // Mouse events that reach the dialog go no further, so the screen beneath never sees them.
    setAttribute(Qt::WA_NoMousePropagation);
    m_panel->setObjectName(QStringLiteral("dialogPanel"));

    auto* column = new QVBoxLayout(m_panel);
    const int pad = int(LumaroConfirmationDialogStyle::padding);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(int(LumaroConfirmationDialogStyle::spacing));
    column->addWidget(m_titleText);
    column->addWidget(m_messageText);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, int(LumaroConfirmationDialogStyle::buttonRowTopPadding), 0, 0);
    row->setSpacing(0);
    row->addStretch(1);
    row->addWidget(m_cancel);
    // The buttons keep room for their shadows; the visible gap between their capsules is 12.
    row->addSpacing(std::max(0,
        int(LumaroConfirmationDialogStyle::buttonSpacing) - m_cancel->frameMargins().right()
            - m_confirm->frameMargins().left()));
    row->addWidget(m_confirm);
    row->addStretch(1);
    column->addLayout(row);

    connect(m_cancel, &QAbstractButton::clicked, this, &LumaroConfirmationDialog::runCancel);
    connect(m_confirm, &QAbstractButton::clicked, this, &LumaroConfirmationDialog::runConfirm);

    m_animation->setDuration(LumaroConfirmationDialogStyle::transitionMs);
    m_animation->setEasingCurve(ButtonAnimator::easeOut());
    // Each animation step stores the progress and repaints; the scrim, scale and opacity are all
    // read from m_progress in paintEvent.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        update();
    });
    connect(m_animation, &QVariantAnimation::finished, this, &LumaroConfirmationDialog::transitionFinished);

    // setTexts is called as well as the constructors so the panel is sized once the texts exist;
    // both widgets then stay hidden until present().
    setTexts(title, message, cancelTitle, confirmTitle);
    m_panel->hide();
    hide();
}

// Also sets the dialog's accessible description and re-lays the panel, since new texts can change
// the card's height.
void LumaroConfirmationDialog::setTexts(
    const QString& title, const QString& message, const QString& cancelTitle, const QString& confirmTitle)
{
    wrapping(m_titleText)->setText(title);
    wrapping(m_messageText)->setText(message);
    m_cancel->setText(cancelTitle);
    m_confirm->setText(confirmTitle);
    setAccessibleName(title);
    setAccessibleDescription(message);
    layoutPanel();
}

// Replaces both callbacks; runCancel and runConfirm skip an empty one.
void LumaroConfirmationDialog::setCallbacks(std::function<void()> onCancel, std::function<void()> onConfirm)
{
    m_onCancel = std::move(onCancel);
    m_onConfirm = std::move(onConfirm);
}

QString LumaroConfirmationDialog::title() const
{
    return wrapping(m_titleText)->text();
}

QString LumaroConfirmationDialog::message() const
{
    return wrapping(m_messageText)->text();
}

// The panel's integer geometry from layoutPanel is the card that paintEvent draws behind it.
QRectF LumaroConfirmationDialog::cardRect() const
{
    return QRectF(m_panel->geometry());
}

// The height comes from the column's total height at the card's width, so it includes the margins,
// the spacing and each text's heightForWidth; toAlignedRect rounds the rect out to whole pixels.
void LumaroConfirmationDialog::layoutPanel()
{
    const double w = LumaroConfirmationDialogStyle::cardWidth(width());
    const int h = m_panel->layout()->totalHeightForWidth(int(w));
    m_panel->setGeometry(LumaroConfirmationDialogStyle::cardRect(size(), h).toAlignedRect());
    update();
}

void LumaroConfirmationDialog::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutPanel();
}

bool LumaroConfirmationDialog::isTransitioning() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void LumaroConfirmationDialog::present(bool animated)
{
    // show and raise before layoutPanel, so the card is laid out at the dialog's current size and
    // drawn above its siblings.
    show();
    raise();
    layoutPanel();
    animateTo(1, animated);
    // Cancel is the safe default: a stray Return never confirms. While the card fades in it is only
    // a picture of itself: the question holds the keyboard (Return and Escape cancel) and a screen
    // reader hears it first; Cancel takes the keyboard once the card is there (transitionFinished).
    if (m_panel->isVisible())
        m_cancel->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

// A dialog that is not shown just resets its progress; there is nothing to animate or hide.
void LumaroConfirmationDialog::dismiss(bool animated)
{
    if (!isVisible()) {
        m_target = 0;
        m_progress = 0;
        return;
    }
    animateTo(0, animated);
}

void LumaroConfirmationDialog::animateTo(double target, bool animated)
{
    m_target = target;
    m_animation->stop();
    if (!animated || m_progress == target) {
        m_progress = target;
        transitionFinished();
        return;
    }
    // While it moves the card is drawn from a snapshot, so it can fade and scale as one piece.
    m_panel->layout()->activate();
    m_panel->show();
    // Only the card's contents: its rounded background is painted by this widget.
    const qreal dpr = devicePixelRatioF();
    // The pixmap is scaled by the device pixel ratio so the snapshot stays sharp on high-density
    // screens.
    m_snapshot = QPixmap((QSizeF(m_panel->size()) * dpr).toSize());
    m_snapshot.setDevicePixelRatio(dpr);
    m_snapshot.fill(Qt::transparent);
    m_panel->render(&m_snapshot, QPoint(), QRegion(), QWidget::DrawChildren);
    m_panel->hide();
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(target);
    m_animation->start();
}

// Drops the snapshot and shows the real panel, giving Cancel the focus unless something in the
// panel already has it; at 0 it hides both the panel and the dialog.
void LumaroConfirmationDialog::transitionFinished()
{
    m_snapshot = QPixmap();
    if (m_target > 0) {
        m_panel->show();
        if (!m_panel->isAncestorOf(QApplication::focusWidget()))
            m_cancel->setFocus(Qt::OtherFocusReason);
    } else {
        m_panel->hide();
        hide();
    }
    update();
}

// Does nothing once the target is 0, so a click or key during the fade-out cannot run the callback
// again. The callback is copied first, so it stays alive even if running it deletes this dialog.
void LumaroConfirmationDialog::runCancel()
{
    if (m_target <= 0)
        return;
    // The callback may delete this dialog.
    if (auto callback = m_onCancel)
        callback();
}

void LumaroConfirmationDialog::runConfirm()
{
    if (m_target <= 0)
        return;
    if (auto callback = m_onConfirm)
        callback();
}

void LumaroConfirmationDialog::keyPressEvent(QKeyEvent* event)
{
    // Return reaches this handler only when no focused button handled it, for example while the
    // dialog itself holds focus.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A focused button took its own Return; otherwise the safe default.
        runCancel();
        return;
    case Qt::Key_Escape:
        runCancel();
        return;
    default:
        // Nothing under the dialog may take keys while it shows.
        event->accept();
    }
}

// Focus moves between the two buttons; from anywhere else Tab goes to Cancel and Shift+Tab to
// Confirm. Returning true while the panel is hidden keeps focus on the dialog itself.
bool LumaroConfirmationDialog::focusNextPrevChild(bool next)
{
    // Tab stays on the card's two buttons while it shows, and on the question until they are there.
    if (!isVisible())
        return QWidget::focusNextPrevChild(next);
    if (!m_panel->isVisible())
        return true;
    QWidget* focus = QApplication::focusWidget();
    LumaroButton* target = focus == m_cancel ? m_confirm : m_cancel;
    if (focus != m_cancel && focus != m_confirm)
        target = next ? m_cancel : m_confirm;
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool LumaroConfirmationDialog::event(QEvent* event)
{
    // Return and Escape belong to the dialog even when a window shortcut claims them.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

// Presses and releases are accepted and dropped, so clicks on the scrim neither dismiss the dialog
// nor reach the widgets beneath it.
void LumaroConfirmationDialog::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void LumaroConfirmationDialog::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void LumaroConfirmationDialog::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Colours are read from the colour scheme at paint time, so a palette change only needs a
    // repaint.
    if (event->type() == QEvent::PaletteChange)
        update();
}

void LumaroConfirmationDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double p = std::clamp(m_progress, 0.0, 1.0);
    // The scrim's alpha follows the progress: at 0.5 it is half of scrimOpacity.
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, float(LumaroConfirmationDialogStyle::scrimOpacity * p)));
    if (p <= 0)
        return;

    const QRectF card = cardRect();
    const double scale = LumaroConfirmationDialogStyle::transitionScale(p);
    // Scales about the card's centre so the card grows in place rather than from the widget's
    // corner.
    painter.translate(card.center());
    painter.scale(scale, scale);
    painter.translate(-card.center());
    painter.setOpacity(p);

    const ColorScheme scheme = LumaroStyle::colorScheme(this);
    const GlassShape shape = GlassShape::rounded(LumaroConfirmationDialogStyle::cornerRadius);
    paintCachedShadow(painter, card, shape, cardShadow());
    // No blur behind the card here: an opaque base keeps the content beneath from showing through.
    painter.fillPath(glassShapePath(card, shape), LumaroStyle::canvas(scheme));
    painter.fillPath(glassShapePath(card, shape), LumaroStyle::regularMaterial(scheme));
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.24f), 1));
    painter.setBrush(Qt::NoBrush);
    // The 1-pixel line is inset by half a pixel so it falls on pixel centres, and its radius
    // shrinks by the same half pixel to stay concentric with the fill.
    painter.drawPath(glassShapePath(
        card.adjusted(0.5, 0.5, -0.5, -0.5), GlassShape::rounded(LumaroConfirmationDialogStyle::cornerRadius - 0.5)));
    // Only during a transition; otherwise the visible panel paints its own children over this
    // background.
    if (!m_snapshot.isNull())
        painter.drawPixmap(card.topLeft(), m_snapshot);
}

// A child of the content, so it is destroyed with it; the object name is how
// lumaroConfirmationDialog finds it again.
LumaroConfirmationDialogModifier::LumaroConfirmationDialogModifier(QWidget* content)
    : QObject(content)
    , m_content(content)
{
    setObjectName(QStringLiteral("lumaroConfirmationDialogModifier"));
}

LumaroConfirmationDialogModifier::~LumaroConfirmationDialogModifier()
{
    restoreContent();
    // Later, not now: this may run from inside one of the dialog's own button clicks.
    if (m_dialog && m_dialogIsSibling) {
        m_dialog->hide();
        m_dialog->deleteLater();
    }
}

void LumaroConfirmationDialogModifier::apply(bool isPresented, const QString& title, const QString& message,
    const QString& cancelTitle, const QString& confirmTitle, std::function<void()> onCancel,
    std::function<void()> onConfirm)
{
    if (!m_content)
        return;
    if (!m_dialog) {
        // A window hosts the dialog itself; any other content gets it as a sibling in its parent,
        // so it can cover the content; with no parent nothing is created.
        QWidget* host = m_content->isWindow() ? m_content.data() : m_content->parentWidget();
        if (!host)
            return;
        m_dialog = new LumaroConfirmationDialog(title, message, cancelTitle, confirmTitle, {}, {}, host);
        m_dialogIsSibling = host != m_content;
        m_content->installEventFilter(this);
    }
    // Texts and callbacks are refreshed on every call, while presenting and dismissing happen only
    // when isPresented changes.
    m_dialog->setTexts(title, message, cancelTitle, confirmTitle);
    m_dialog->setCallbacks(std::move(onCancel), std::move(onConfirm));
    if (isPresented == m_isPresented)
        return;
    m_isPresented = isPresented;
    if (isPresented) {
        // Focus is recorded before disabling the content, which would move it away.
        m_previousFocus = QApplication::focusWidget();
        disableContent();
        placeDialog();
        m_dialog->present();
    } else {
        // Content is re-enabled before focus is restored, since a disabled widget cannot take
        // focus.
        restoreContent();
        m_dialog->dismiss();
        if (m_previousFocus && m_previousFocus->isEnabled() && m_previousFocus->isVisible())
            m_previousFocus->setFocus(Qt::OtherFocusReason);
        m_previousFocus = nullptr;
    }
}

void LumaroConfirmationDialogModifier::placeDialog()
{
    if (!m_dialog || !m_content)
        return;
    // A window's own rect is in its coordinates; a sibling uses the content's geometry, which is
    // in the shared parent's coordinates.
    m_dialog->setGeometry(m_content->isWindow() ? m_content->rect() : m_content->geometry());
    m_dialog->raise();
}

// For a window this disables every direct non-window child widget except the dialog; otherwise it
// disables the content itself.
void LumaroConfirmationDialogModifier::disableContent()
{
    QList<QWidget*> targets;
    if (m_content->isWindow()) {
        for (QObject* child : m_content->children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            if (widget && widget != m_dialog && !widget->isWindow())
                targets << widget;
        }
    } else {
        targets << m_content.data();
    }
    for (QWidget* widget : targets) {
        // Widgets the screen disabled itself stay disabled afterwards.
        if (widget->testAttribute(Qt::WA_ForceDisabled))
            continue;
        widget->setEnabled(false);
        m_disabled << widget;
    }
}

void LumaroConfirmationDialogModifier::restoreContent()
{
    for (const auto& widget : std::as_const(m_disabled)) {
        if (widget)
            widget->setEnabled(true);
    }
    m_disabled.clear();
}

// Keeps the dialog over the content when the content moves or resizes, and raises it above any
// child added while it shows; returning false lets the content still handle each event.
bool LumaroConfirmationDialogModifier::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content && m_dialog) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Move:
            placeDialog();
            break;
        case QEvent::ChildAdded:
            if (m_dialog->isVisible())
                m_dialog->raise();
            break;
        default:
            break;
        }
    }
    return false;
}

// Returns null for null content; otherwise at most one modifier per content, reused on every call.
LumaroConfirmationDialogModifier* lumaroConfirmationDialog(QWidget* content, bool isPresented, const QString& title,
    const QString& message, const QString& cancelTitle, const QString& confirmTitle, std::function<void()> onCancel,
    std::function<void()> onConfirm)
{
    if (!content)
        return nullptr;
    auto* modifier = content->findChild<LumaroConfirmationDialogModifier*>(
        QStringLiteral("lumaroConfirmationDialogModifier"), Qt::FindDirectChildrenOnly);
    if (!modifier)
        modifier = new LumaroConfirmationDialogModifier(content);
    modifier->apply(isPresented, title, message, cancelTitle, confirmTitle, std::move(onCancel), std::move(onConfirm));
    return modifier;
}

} // namespace lumaro
