/*
 * Shows the interface-language popup. A presenter turns each new presentation id into one deferred
 * `QMenu`, built from its current `Config`. Each entry of that menu is a custom row widget that
 * draws its own highlight, check mark and elided title. A row chosen with the mouse closes the
 * menu and calls `onSelect` on a later event-loop turn. A triggered action reads the language back
 * from its data instead. Hiding the menu calls `onDismiss`, and the menu's `hovered` signal keeps
 * the keyboard's current row drawn as highlighted.
 */
#include "ui/settings/LanguagePopupMenu.h"

#include "ui/kit/LumaroStyle.h"

#include <QAction>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWidgetAction>
#include <algorithm>
#include <cmath>

namespace lumaro {

namespace {

QFont menuFont()
{
    return LumaroStyle::font(TextStyle::body);
}

} // namespace

// ---- Row ----

LanguagePopupMenuItemView::LanguagePopupMenuItemView(
    const QString& title, bool isSelected, std::function<void()> onSelect, int width, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_isSelected(isSelected)
    , m_onSelect(std::move(onSelect))
{
    // The row is never narrower than its title needs, whatever width is passed in.
    setFixedSize(std::max(width, widthFor(title)), rowHeight);
    setMouseTracking(true);
    setAccessibleName(title);
}

int LanguagePopupMenuItemView::widthFor(const QString& title)
{
    // 38 px of check-mark column, the title's advance, an 8 px right inset and 2 spare px, rounded
    // up: a title 60.3 px wide needs 38 + 60.3 + 10 = 108.3, so 109.
    return int(std::ceil(38 + QFontMetricsF(menuFont()).horizontalAdvance(title) + 8 + 2));
}

QColor LanguagePopupMenuItemView::highlightColor() const
{
    // A press takes precedence over hovering and draws the accent at 86% opacity.
    if (m_pressed)
        return LumaroStyle::withOpacity(LumaroStyle::accent(), 0.86);
    if (m_hovered)
        return LumaroStyle::accent();
    return Qt::transparent;
}

QColor LanguagePopupMenuItemView::checkmarkColor() const
{
    return m_hovered || m_pressed ? QColor(Qt::white) : LumaroStyle::accent();
}

QColor LanguagePopupMenuItemView::titleColor() const
{
    return m_hovered || m_pressed ? QColor(Qt::white) : LumaroStyle::primaryText(LumaroStyle::colorScheme(this));
}

QRectF LanguagePopupMenuItemView::titleRect() const
{
    const double h = QFontMetricsF(menuFont()).height();
    // The title is centred vertically: in the 24 px row with a 16 px font height it starts at y =
    // 4. Its width is clamped at 0 for very narrow rows.
    return QRectF(38, (height() - h) / 2, std::max(width() - 38.0 - 8.0, 0.0), h);
}

void LanguagePopupMenuItemView::setHighlighted(bool on)
{
    // An unchanged state returns early, without a repaint.
    if (m_hovered == on)
        return;
    m_hovered = on;
    update();
}

void LanguagePopupMenuItemView::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void LanguagePopupMenuItemView::leaveEvent(QEvent* event)
{
    m_hovered = false;
    // Leaving the row also cancels a press, so pressing, dragging out and releasing chooses
    // nothing.
    m_pressed = false;
    update();
    QWidget::leaveEvent(event);
}

void LanguagePopupMenuItemView::mousePressEvent(QMouseEvent* event)
{
    m_pressed = true;
    update();
    event->accept();
}

void LanguagePopupMenuItemView::mouseReleaseEvent(QMouseEvent* event)
{
    const bool inside = rect().contains(event->position().toPoint());
    const bool wasPressed = m_pressed;
    m_pressed = false;
    update();
    event->accept();
    // A row is chosen only when both the press and the release happened inside it.
    if (inside && wasPressed && m_onSelect)
        m_onSelect();
}

void LanguagePopupMenuItemView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor highlight = highlightColor();
    if (highlight.alpha() > 0) {
        QPainterPath path;
        // The highlight is inset 5 px on each side and 2 px above and below, with 6 px corners.
        path.addRoundedRect(QRectF(rect()).adjusted(5, 2, -5, -2), 6, 6);
        painter.fillPath(path, highlight);
    }
    const QFont font = menuFont();
    const QFontMetricsF fm(font);
    painter.setFont(font);
    if (m_isSelected) {
        const QString check = QStringLiteral("✓");
        painter.setPen(checkmarkColor());
        const QSizeF size(fm.horizontalAdvance(check), fm.height());
        // The check mark sits at x = 14, inside the 38 px column left of the title.
        painter.drawText(
            QRectF(QPointF(14, (height() - size.height()) / 2), size), Qt::AlignLeft | Qt::AlignVCenter, check);
    }
    const QRectF titleArea = titleRect();
    painter.setPen(titleColor());
    // A title wider than its area is cut at its tail with an ellipsis.
    painter.drawText(titleArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        fm.elidedText(m_title, Qt::ElideRight, titleArea.width()));
}

// ---- Presenter ----

LanguagePopupMenuPresenter::LanguagePopupMenuPresenter(QWidget* parent, int presentedID)
    : QWidget(parent)
    , m_presentedID(presentedID)
{
    // The presenter only marks where the menu opens; it takes neither clicks nor focus.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

LanguagePopupMenuPresenter::~LanguagePopupMenuPresenter()
{
    // An open menu closes now, while the callbacks it would reach on closing still exist.
    if (m_menu) {
        // Disconnecting first keeps whatever the menu emits while it is being deleted, such as
        // `aboutToHide`, from reaching this presenter's slots.
        m_menu->disconnect(this);
        delete m_menu.data();
    }
}

void LanguagePopupMenuPresenter::update(const Config& config)
{
    m_config = config;
    // The config is always stored, but ids below 1 and a repeat of the last id open nothing: two
    // updates with id 3 open the menu once.
    if (config.presentationID < 1 || config.presentationID == m_presentedID)
        return;
    m_presentedID = config.presentationID;
    // After the update that asked for it.
    QTimer::singleShot(0, this, [this] { presentMenu(this); });
}

void LanguagePopupMenuPresenter::presentMenu(QWidget* anchor)
{
    // Without a visible window to open in, only `onDismiss` is called, so the caller still learns
    // that the menu is not shown.
    if (!anchor || !anchor->window() || !anchor->window()->isVisible()) {
        if (m_config.onDismiss)
            m_config.onDismiss();
        return;
    }
    // A menu still open from the previous presentation is deleted later rather than at once, as it
    // may be inside its own event handling.
    if (m_menu)
        m_menu->deleteLater();
    auto* menu = new QMenu(this);
    m_menu = menu;
    // On close the menu deletes itself, and the `QPointer` `m_menu` then becomes null.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu's width is the least it has; a longer language name widens every row to fit.
    int width = m_config.popupWidth;
    for (const LumaroLanguage language : m_config.options) {
        const QString title = m_config.titleForLanguage ? m_config.titleForLanguage(language) : rawValue(language);
        // The first pass only finds the width, so that the second pass builds every row at that
        // same width: with 168 configured and a longest title that needs 190, all rows are 190.
        width = std::max(width, LanguagePopupMenuItemView::widthFor(title));
    }
    menu->setMinimumWidth(width);
    menu->setPalette(anchor->palette()); // a popup does not take its parent's palette by itself
    // Guarded pointers let the deferred callbacks below see whether the presenter or the menu is
    // already gone.
    QPointer<LanguagePopupMenuPresenter> self(this);
    QPointer<QMenu> weakMenu(menu);
    QAction* current = nullptr;
    for (const LumaroLanguage language : m_config.options) {
        const QString title = m_config.titleForLanguage ? m_config.titleForLanguage(language) : rawValue(language);
        const QString raw = rawValue(language);
        // The selected row is found by comparing raw values as strings, not by comparing
        // languages.
        const bool selected = raw == m_config.selectedValue;
        auto* item = new QWidgetAction(menu);
        item->setText(title);
        // The raw value is stored on the action so that `selectLanguage` can read the language
        // back from it.
        item->setData(raw);
        item->setCheckable(true);
        item->setChecked(selected);
        if (selected)
            current = item;
        auto* row = new LanguagePopupMenuItemView(
            title, selected,
            [self, weakMenu, language] {
                if (weakMenu)
                    weakMenu->close();
                QTimer::singleShot(0, [self, language] {
                    if (self && self->m_config.onSelect)
                        self->m_config.onSelect(language);
                });
            },
            width);
        item->setDefaultWidget(row);
        connect(item, &QAction::triggered, this, [this, item] { selectLanguage(item); });
        menu->addAction(item);
    }
    // Arrow keys move the menu's current row; the rows draw it, as Qt does not for row widgets.
    connect(menu, &QMenu::hovered, menu, [menu](QAction* active) {
        for (QAction* action : menu->actions()) {
            if (auto* item = qobject_cast<QWidgetAction*>(action)) {
                if (auto* row = qobject_cast<LanguagePopupMenuItemView*>(item->defaultWidget()))
                    row->setHighlighted(action == active);
            }
        }
    });
    connect(menu, &QMenu::aboutToHide, this, [self] {
        if (self && self->m_config.onDismiss)
            self->m_config.onDismiss();
    });
    // The menu opens 4 px left of the anchor's left edge, directly below its bottom edge.
    menu->popup(anchor->mapToGlobal(QPoint(-4, anchor->height())));
    // Arrow keys and a screen reader start from the language in use.
    if (current)
        menu->setActiveAction(current);
}

void LanguagePopupMenuPresenter::selectLanguage(QAction* item)
{
    if (!item)
        return;
    const QVariant data = item->data();
    // Data that is not a string, or a raw value that `fromRaw` does not recognize, selects
    // nothing.
    if (data.typeId() != QMetaType::QString)
        return;
    const auto language = fromRaw<LumaroLanguage>(data.toString());
    if (language && m_config.onSelect)
        m_config.onSelect(*language);
}

} // namespace lumaro
