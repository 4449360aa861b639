/*
 * Widgets for a project's editing sheet: a glow ring that fades in beside a line edit on hover or
 * focus, a wrapping row of tag chips each with its own remove button, a cover button that paints
 * the artwork under a centred pill and offers choose and remove in a context menu, a row for one
 * import, and a modal dialog that confirms a removal. The ring is a sibling of its field, not a
 * child, and follows it through an event filter so it can draw outside the field's bounds. The
 * chip flow runs one pure layout() pass that its size hints, heightForWidth and resizeEvent all
 * reuse. Callbacks arrive as std::function and each is checked for emptiness before it runs.
 */
#include "ui/library/ProjectSheetParts.h"

#include "ui/kit/Buttons.h"
#include "ui/kit/ContextMenu.h"
#include "ui/kit/HoverTip.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Labels.h"
#include "ui/kit/LineBreaks.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/l10n/LumaroLocalization.h"
#include "ui/library/EditProjectSheet.h"
#include "ui/library/LibraryText.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace lumaro {

namespace {

// Room around the field for the glow.
constexpr int ringMargin = 8;

} // namespace

// Parented to the field's parent, so the ring can extend ringMargin past each edge of the field;
// the animation is a child and dies with the ring.
TextFieldHoverRing::TextFieldHoverRing(QLineEdit* field)
    : QWidget(field->parentWidget())
    , m_field(field)
    , m_animation(new QVariantAnimation(this))
{
    // Mouse events pass through to the field underneath, so hovering the ring area still counts as
    // hovering the field, and the ring never takes focus.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    m_animation->setDuration(LumaroStyle::hoverAnimationMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step stores the fraction and repaints; QWidget::update is named because this
    // class's own update(bool) hides the base overload.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_visibility = value.toDouble();
        QWidget::update();
    });
    // From here on the field's own events drive the ring; followField places it once before any of
    // them arrive.
    field->installEventFilter(this);
    followField();
}

bool TextFieldHoverRing::isShown() const
{
    return showsRing(m_hovered, m_field->hasFocus());
}

// Pointer enter and leave fade; focus and enabled changes jump straight to the new state. Hover
// counts only while the field is enabled. The base call returns the event unfiltered, so the field
// still gets every event.
bool TextFieldHoverRing::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field) {
        switch (event->type()) {
        case QEvent::Enter:
            m_hovered = m_field->isEnabled();
            update(true);
            break;
        case QEvent::Leave:
            m_hovered = false;
            update(true);
            break;
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::EnabledChange:
            update(false);
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            followField();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Any running fade is stopped first, so a new fade starts from the current fraction: leaving
// halfway in, at 0.4, fades from 0.4 to 0, not from 1.
void TextFieldHoverRing::update(bool animated)
{
    const double target = isShown() ? 1.0 : 0.0;
    m_animation->stop();
    // A fade only runs when asked for and when the fraction must move; otherwise the target is set
    // and painted at once.
    if (animated && target != m_visibility) {
        m_animation->setStartValue(m_visibility);
        m_animation->setEndValue(target);
        m_animation->start();
        return;
    }
    m_visibility = target;
    QWidget::update();
}

void TextFieldHoverRing::followField()
{
    // The ring covers the field plus ringMargin on every side: a 200×30 field at (10,10) gives a
    // 216×46 ring at (2,2).
    setGeometry(m_field->geometry().adjusted(-ringMargin, -ringMargin, ringMargin, ringMargin));
    setVisible(m_field->isVisible());
    // Kept above its sibling field so the glow and stroke paint over the field's edge.
    raise();
}

void TextFieldHoverRing::paintEvent(QPaintEvent*)
{
    // Nothing to draw while fully faded out.
    if (m_visibility <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The field's rectangle, recovered by undoing the margin that followField added.
    const QRectF field = QRectF(rect()).adjusted(ringMargin, ringMargin, -ringMargin, -ringMargin);
    QPainterPath fieldShape;
    fieldShape.addRoundedRect(field, cornerRadius, cornerRadius);

    // The glow is a shadow under the (opaque) field: only what lies outside the field shows. Rings
    // of falling strength stand in for the blur, a Gaussian whose radius is twice its deviation.
    QPainterPath outside;
    outside.addRect(QRectF(rect()));
    painter.save();
    painter.setClipPath(outside.subtracted(fieldShape));
    painter.setBrush(Qt::NoBrush);
    // Each ring at distance d gets the Gaussian's tail beyond d, 0.5·erfc(d/(σ√2)); at d equal to
    // the deviation that is about 0.16. Rings sit at d = 0.5, 1.5, … 7.5, eight in all, so they
    // stay inside the widget.
    const double deviation = glowRadius / 2;
    for (double d = 0.5; d < ringMargin; d += 1) {
        const double coverage = 0.5 * std::erfc(d / (deviation * std::sqrt(2.0)));
        painter.setPen(QPen(LumaroStyle::withOpacity(LumaroStyle::accent(), glowOpacity * coverage * m_visibility), 1));
        painter.drawRoundedRect(field.adjusted(-d, -d, d, d), cornerRadius + d, cornerRadius + d);
    }
    painter.restore();

    // A crisp one-pixel stroke on the field's edge, inset half a pixel so it falls on pixel
    // centres, with the radius shrunk to match.
    painter.setPen(QPen(LumaroStyle::withOpacity(LumaroStyle::accent(), strokeOpacity * m_visibility), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(field.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);
}

// Greedy line wrapping. A chip starts a new line only when it isn't first on its line and would
// pass the usable width, so a chip wider than the width sits alone and overflows. Width 100,
// spacing 8, chips 60×20 and 50×30: the first goes at (0,0) and x becomes 68; 68+50 > 100, so the
// second goes at (0,28); the size is 100×58.
TagChipFlowLayout TagChipFlowLayout::layout(double width, const QList<QSize>& sizes, int spacing)
{
    const double usable = std::max(width, 1.0);
    TagChipFlowLayout out;
    // No chips: no height, but the width is still reported.
    if (sizes.isEmpty()) {
        out.size = QSize(qCeil(usable), 0);
        return out;
    }
    int x = 0;
    int y = 0;
    int lineHeight = 0;
    for (const QSize& size : sizes) {
        if (x > 0 && x + size.width() > usable) {
            y += lineHeight + spacing;
            x = 0;
            lineHeight = 0;
        }
        out.origins << QPoint(x, y);
        lineHeight = std::max(lineHeight, size.height());
        x += size.width() + spacing;
    }
    // The height ends at the bottom of the last line; spacing is only added between lines.
    out.size = QSize(qCeil(usable), y + lineHeight);
    return out;
}

TagChipFlow::TagChipFlow(int spacing, QWidget* parent)
    : QWidget(parent)
    , m_spacing(spacing)
{
    // Height-for-width, so layouts ask heightForWidth for the height at the width they offer.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Deletes the previous chips and takes ownership of the new ones, so callers must drop pointers to
// old chips. Passing nullptr to resizeEvent places the chips now instead of waiting for a resize.
void TagChipFlow::setChips(const QList<QWidget*>& chips)
{
    qDeleteAll(m_chips);
    m_chips = chips;
    for (QWidget* chip : chips) {
        chip->setParent(this);
        chip->show();
    }
    updateGeometry();
    resizeEvent(nullptr);
}

QList<QSize> TagChipFlow::sizes() const
{
    QList<QSize> out;
    for (QWidget* chip : m_chips)
        out << chip->sizeHint();
    return out;
}

int TagChipFlow::heightForWidth(int width) const
{
    return TagChipFlowLayout::layout(width, sizes(), m_spacing).size.height();
}

// Geometry is only invalidated on a real change, so setting the same width again triggers no
// relayout.
void TagChipFlow::setMeasureWidth(int width)
{
    if (width == m_measureWidth)
        return;
    m_measureWidth = width;
    updateGeometry();
}

int TagChipFlow::measureWidth() const
{
    return m_measureWidth;
}

// Measured at the width its sheet gives the row (never at its own size, which a layout is still
// changing): a parent that lays it out by its size hint (an aligned grid cell) then gives it the
// height its chips take; at any other width heightForWidth answers.
QSize TagChipFlow::sizeHint() const
{
    return TagChipFlowLayout::layout(measureWidth(), sizes(), m_spacing).size;
}

QSize TagChipFlow::minimumSizeHint() const
{
    // The width is held at least 1, so with no measure width set every chip lands on its own line
    // and the minimum is the tallest stacking.
    return { 0, heightForWidth(std::max(measureWidth(), 1)) };
}

// A null event comes from setChips and skips the base handler. Origins and sizes come from the
// same list, so their indices line up chip by chip.
void TagChipFlow::resizeEvent(QResizeEvent* event)
{
    if (event)
        QWidget::resizeEvent(event);
    const QList<QSize> chipSizes = sizes();
    const TagChipFlowLayout flow = TagChipFlowLayout::layout(width(), chipSizes, m_spacing);
    for (qsizetype i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setGeometry(QRect(flow.origins[i], chipSizes[i]));
}

namespace {

// One font for measuring and for drawing, so a chip's fixed width matches the title it paints.
QFont chipTitleFont()
{
    return LumaroStyle::font(TextStyle::subheadline, QFont::Medium);
}

// A 44×44 hit area around an 18-pixel icon, reachable by Tab but not by click focus; WA_Hover
// makes the hover events arrive that trigger a repaint.
class ChipRemoveButton : public QAbstractButton {
public:
    explicit ChipRemoveButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFixedSize(44, 44);
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ColorScheme scheme = LumaroStyle::colorScheme(this);
        const bool hovered = underMouse();
        const QPointF centre = QRectF(rect()).center();
        if (hovered) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(LumaroStyle::withOpacity(LumaroStyle::selectedRow(scheme), 0.34));
            painter.drawEllipse(centre, 9, 9);
        }
        LumaroIcons::paint(painter, QRectF(centre.x() - 9, centre.y() - 9, 18, 18), QStringLiteral("xmark.circle.fill"),
            hovered ? LumaroStyle::accent() : LumaroStyle::secondaryText(scheme));
        // The focus ring is a 22-pixel circle around the icon, radius equal to half its side.
        if (hasFocus())
            LumaroStyle::paintFocusRing(painter, QRectF(centre.x() - 11, centre.y() - 11, 22, 22), 11);
    }
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
            update();
        return QAbstractButton::event(event);
    }
};

} // namespace

// The remove button's tooltip and accessible name join removeLabel and the tag's title, so each
// chip's button names its own tag.
EditableTagChip::EditableTagChip(
    const QString& title, const QString& removeLabel, std::function<void()> remove, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
{
    m_remove = new ChipRemoveButton(this);
    const QString label = removeLabel + u' ' + title;
    m_remove->setToolTip(label);
    m_remove->setAccessibleName(label);
    lumaroHoverTip(m_remove, label, LumaroHoverTipPlacement::above);
    connect(m_remove, &QAbstractButton::clicked, this, [remove = std::move(remove)] {
        // The handler rebuilds the chips and deletes this one.
        if (remove)
            remove();
    });
    setToolTip(title);
    // The chip's size is fixed from its hint, then the remove button is pinned to its right end.
    setFixedSize(sizeHint());
    m_remove->move(width() - 44, 0);
}

// Width is 12 padding, the elided title capped at maximumTitleWidth, a 6 gap and the 44 button: an
// 80-pixel title gives a 142×44 chip.
QSize EditableTagChip::sizeHint() const
{
    const double titleWidth = std::min<double>(maximumTitleWidth,
        QFontMetricsF(chipTitleFont()).horizontalAdvance(elidedLine(m_title, chipTitleFont(), maximumTitleWidth)));
    return QSize(12 + qCeil(titleWidth) + 6 + 44, 44);
}

void EditableTagChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = LumaroStyle::colorScheme(this);
    const QRectF r = QRectF(rect());
    QPainterPath capsule;
    // Corner radius half the height makes a full capsule.
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    painter.fillPath(capsule, LumaroStyle::chip(scheme));
    painter.setFont(chipTitleFont());
    painter.setPen(LumaroStyle::primaryText(scheme));
    // The text box repeats sizeHint's arithmetic and elides again to the room left beside the
    // button.
    painter.drawText(QRectF(12, 0, width() - 12 - 6 - 44, height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        elidedLine(m_title, chipTitleFont(), width() - 12 - 6 - 44));
}

// A click runs choose; the context menu starts empty and gets its items in setProject.
ProjectCoverEditor::ProjectCoverEditor(
    LumaroLanguage language, std::function<void()> choose, std::function<void()> remove, QWidget* parent)
    : QAbstractButton(parent)
    , m_language(language)
    , m_choose(std::move(choose))
    , m_remove(std::move(remove))
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
    const QString tip = localized(language, "Choose cover");
    setToolTip(tip);
    setAccessibleName(tip);
    lumaroHoverTip(this, tip, LumaroHoverTipPlacement::above);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_choose)
            m_choose();
    });
    m_menu = lumaroContextMenu(this, {});
}

QSize ProjectCoverEditor::sizeHint() const
{
    return { coverWidth, coverHeight };
}

// The pill reads "Change Cover" or "Choose Cover" from whether the project has a photo, while
// "Remove Cover" is enabled only when a cover path is given. The menu items hold their own copies
// of the callbacks.
void ProjectCoverEditor::setProject(const ClipProject& project, const std::optional<QString>& coverPath)
{
    m_project = project;
    m_coverPath = coverPath;
    m_pillText = localized(m_language, project.hasExistingPhoto() ? "Change Cover" : "Choose Cover");
    const auto choose = m_choose;
    const auto remove = m_remove;
    m_menu->setItems({
        LumaroContextMenuItem::button(
            localized(m_language, "Choose Cover"), LumaroContextMenuItem::Role::standard, true, choose),
        LumaroContextMenuItem::button(localized(m_language, "Remove Cover"), LumaroContextMenuItem::Role::destructive,
            coverPath.has_value(), remove),
    });
    update();
}

// Hover is tracked by hand from the hover events WA_Hover delivers and drives the enlarged look in
// paintEvent.
bool ProjectCoverEditor::event(QEvent* event)
{
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) {
        m_hovered = event->type() == QEvent::HoverEnter;
        update();
    }
    return QAbstractButton::event(event);
}

void ProjectCoverEditor::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = LumaroStyle::colorScheme(this);
    QRectF frame = QRectF(rect());
    // On hover everything after this, clip, pill, overlay and focus ring, is scaled 1.5% about the
    // centre; the transform is set before save, so restore keeps it.
    if (m_hovered) {
        painter.translate(frame.center());
        painter.scale(1.015, 1.015);
        painter.translate(-frame.center());
    }
    QPainterPath clip;
    clip.addRoundedRect(frame, 8, 8);
    painter.save();
    painter.setClipPath(clip);
    m_artwork.paint(painter, frame, m_coverPath, 0, artworkPalette(m_project));
    // Without a cover path a tinted placeholder with a 44-pixel photo symbol covers the artwork.
    if (!m_coverPath) {
        painter.fillRect(frame, LumaroStyle::withOpacity(LumaroStyle::secondaryText(scheme), 0.18));
        LumaroIcons::paint(painter, LumaroIcons::boxAround(frame.center(), 44), QStringLiteral("photo"),
            LumaroStyle::secondaryText(scheme));
    }
    // The pill: symbol and text on the material, 12 above the bottom edge.
    const QFont pillFont = LumaroStyle::font(TextStyle::caption, QFont::DemiBold);
    const QFontMetricsF metrics(pillFont);
    const double symbol = LumaroIcons::boxForFontSize(pillFont.pixelSize());
    // The text is capped so the pill ends 4 pixels inside each side: a 200-wide frame with a
    // 14-pixel symbol caps the text at 152 and the pill at 192.
    const double textWidth = std::min(metrics.horizontalAdvance(m_pillText), frame.width() - 20 - symbol - 6 - 8);
    // Height is the taller of the text line and the symbol, plus 7 above and 7 below.
    const QSizeF pill(10 + symbol + 6 + textWidth + 10, std::max(metrics.height(), symbol) + 14);
    const QRectF pillRect(
        frame.center().x() - pill.width() / 2, frame.bottom() - 12 - pill.height(), pill.width(), pill.height());
    QPainterPath capsule;
    capsule.addRoundedRect(pillRect, pill.height() / 2, pill.height() / 2);
    painter.fillPath(capsule, LumaroStyle::regularMaterial(scheme));
    LumaroIcons::paint(painter, QRectF(pillRect.left() + 10, pillRect.center().y() - symbol / 2, symbol, symbol),
        QStringLiteral("photo.badge.plus"), LumaroStyle::primaryText(scheme));
    painter.setFont(pillFont);
    painter.setPen(LumaroStyle::primaryText(scheme));
    painter.drawText(QRectF(pillRect.left() + 10 + symbol + 6, pillRect.top(), textWidth + 1, pillRect.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        metrics.elidedText(m_pillText, Qt::ElideRight, textWidth));
    // Restoring drops the rounded clip; the hover overlay below refills that same path itself.
    painter.restore();
    if (m_hovered) {
        painter.fillPath(clip, LumaroStyle::withOpacity(LumaroStyle::selectedRow(scheme), 0.18));
        painter.setPen(QPen(LumaroStyle::withOpacity(LumaroStyle::accent(), 0.46), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
    if (hasFocus())
        LumaroStyle::paintFocusRing(painter, frame, 8);
}

namespace {

// A 20×20 box painting a 15-pixel symbol in the secondary text colour; setSymbol repaints it.
class RowSymbol : public QWidget {
public:
    explicit RowSymbol(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(20, 20);
    }
    void setSymbol(const QString& symbol)
    {
        m_symbol = symbol;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        LumaroIcons::paint(painter, LumaroIcons::boxAround(QRectF(rect()).center(), 15), m_symbol,
            LumaroStyle::secondaryText(LumaroStyle::colorScheme(this)));
    }

private:
    QString m_symbol;
};

} // namespace

// One import row: a symbol, a title over a value, then the action and remove buttons, both 104
// wide. The title is fixed for the row's life; setState changes the rest.
ProjectImportRow::ProjectImportRow(const QString& title, std::function<void()> action, std::function<void()> remove,
    LumaroLanguage language, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_language(language)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(10);
    auto* symbol = new RowSymbol(this);
    m_symbolView = symbol;
    layout->addWidget(symbol);
    auto* texts = new QWidget(this);
    auto* textLayout = new QVBoxLayout(texts);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->setSpacing(2);
    auto* titleLabel = new QLabel(title, texts);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setFont(LumaroStyle::font(TextStyle::caption, QFont::Medium));
    textLayout->addWidget(titleLabel);
    // A file's name: its start and its extension both say which file it is.
    m_valueLabel = plainLabel(QString(), LumaroStyle::systemFont(12, QFont::Medium), texts,
        { .elide = Qt::ElideMiddle, .fullTextAsToolTip = true, .colour = &LumaroStyle::secondaryText });
    textLayout->addWidget(m_valueLabel);
    layout->addWidget(texts, 1);
    layout->addSpacing(8);
    m_action = new LumaroButton(localized(language, "Import"), LumaroButtonVariant::secondary, 104, this);
    connect(m_action, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
    layout->addWidget(m_action);
    m_removeButton = new LumaroButton(localized(language, "Remove"), LumaroButtonVariant::secondary, 104, this);
    connect(m_removeButton, &QAbstractButton::clicked, this, [remove = std::move(remove)] {
        if (remove)
            remove();
    });
    layout->addWidget(m_removeButton);
    // Named with the row's title, since every row's remove button has the same text.
    m_removeButton->setAccessibleName(format(language, "%@ (%@)", { localized(language, "Remove"), title }));
}

void ProjectImportRow::setState(
    const QString& value, const QString& symbol, const QString& actionTitle, bool showsRemove)
{
    m_value = value;
    m_symbol = symbol;
    // The casts hold because the constructor is the only place these two members are assigned: a
    // plainLabel result and a RowSymbol.
    static_cast<LumaroLabel*>(m_valueLabel)->setFullText(value);
    static_cast<RowSymbol*>(m_symbolView)->setSymbol(symbol);
    m_action->setText(actionTitle);
    // The rows' buttons share their titles: each is named with its row as well.
    m_action->setAccessibleName(format(m_language, "%@ (%@)", { actionTitle, m_title }));
    // Hiding the remove button lets the layout close the gap it leaves.
    m_removeButton->setVisible(showsRemove);
}

void ProjectImportRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = LumaroStyle::colorScheme(this);
    // Inset half a pixel so the one-pixel hairline falls on pixel centres.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(LumaroStyle::surface(scheme));
    painter.setPen(QPen(LumaroStyle::hairline(scheme), 1));
    painter.drawRoundedRect(r, 8, 8);
}

QString ProjectRemovalConfirmationSheet::title(ProjectRemovalConfirmation removal, LumaroLanguage language)
{
    // One title per kind of removal; a value outside the enum gives an empty string.
    switch (removal) {
    case ProjectRemovalConfirmation::media:
        return localized(language, "Remove media from this project?");
    case ProjectRemovalConfirmation::captions:
        return localized(language, "Remove subtitles from this project?");
    case ProjectRemovalConfirmation::cover:
        return localized(language, "Remove cover image?");
    }
    return {};
}

QString ProjectRemovalConfirmationSheet::message(ProjectRemovalConfirmation removal, LumaroLanguage language)
{
    switch (removal) {
    case ProjectRemovalConfirmation::media:
        return localized(language,
            "The copied media file will be removed from this project. Your original file will not be changed.");
    case ProjectRemovalConfirmation::captions:
        return localized(
            language, "The subtitle file and generated clips will be removed. You can add subtitles again later.");
    case ProjectRemovalConfirmation::cover:
        return localized(language, "The cover image will be removed. Your media and captions will not be changed.");
    }
    return {};
}

// Window-modal, deleted when closed, 420 wide, its background taken from the parent's colour
// scheme; the title also serves as the window title.
ProjectRemovalConfirmationSheet::ProjectRemovalConfirmationSheet(ProjectRemovalConfirmation removal,
    LumaroLanguage language, std::function<void()> onCancel, std::function<void()> onConfirm, QWidget* parent)
    : QDialog(parent)
    , m_removal(removal)
    , m_language(language)
    , m_onCancel(std::move(onCancel))
    , m_onConfirm(std::move(onConfirm))
{
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(420);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, LumaroStyle::canvas(LumaroStyle::colorScheme(parent)));
    setPalette(palette);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(18);
    auto* titleLabel = new QLabel(this);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setFont(LumaroStyle::font(TextStyle::title3, QFont::DemiBold));
    titleLabel->setWordWrap(true);
    setWrappedText(titleLabel, title(removal, language));
    layout->addWidget(titleLabel);
    auto* messageLabel = new QLabel(this);
    messageLabel->setTextFormat(Qt::PlainText);
    messageLabel->setFont(LumaroStyle::font(TextStyle::callout));
    messageLabel->setWordWrap(true);
    setWrappedText(messageLabel, message(removal, language));
    layout->addWidget(messageLabel);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    m_cancel = new LumaroButton(localized(language, "Cancel"), LumaroButtonVariant::secondary, 104, this);
    m_confirm = new LumaroButton(localized(language, "Remove"), LumaroButtonVariant::primary, 104, this);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    layout->addLayout(buttons);
    connect(m_cancel, &QAbstractButton::clicked, this, &ProjectRemovalConfirmationSheet::cancel);
    connect(m_confirm, &QAbstractButton::clicked, this, &ProjectRemovalConfirmationSheet::confirm);
    setWindowTitle(title(removal, language));
}

QString ProjectRemovalConfirmationSheet::titleText() const
{
    return title(m_removal, m_language);
}

QString ProjectRemovalConfirmationSheet::messageText() const
{
    return message(m_removal, m_language);
}

// Only the first answer counts: after Enter confirms, a later Escape or close reaches here and
// returns at once. The callback runs before the dialog closes.
void ProjectRemovalConfirmationSheet::cancel()
{
    if (m_answered)
        return;
    m_answered = true;
    if (m_onCancel)
        m_onCancel();
    QDialog::reject();
}

void ProjectRemovalConfirmationSheet::confirm()
{
    if (m_answered)
        return;
    m_answered = true;
    if (m_onConfirm)
        m_onConfirm();
    QDialog::accept();
}

// Escape and the window's close button go through reject, so routing it here makes them run
// onCancel too.
void ProjectRemovalConfirmationSheet::reject()
{
    cancel();
}

// Return and Enter confirm the removal; every other key, Escape included, goes to the base
// handler.
void ProjectRemovalConfirmationSheet::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        confirm();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace lumaro
