/*
 * The Usage screen. Its header holds a title, a Local/Online switcher and a filter bar: three
 * status tiles, three time tiles and a Tokens tile. Below it a stacked area shows either a record
 * list or an empty page. UsageView keeps its records sorted, and each rebuild makes a
 * UsageHistorySnapshot. The snapshot's counts, period texts and token text fill the tiles; the
 * view then shows the empty page or hands the filtered records to UsageRecordList. The list makes
 * row widgets only for the records in the viewport, reusing them by record id or from a spare pool
 * and computing every position from one fixed row height. Each row lays out its texts by hand, and
 * a Cancel click goes from the row to the list and then to the view's callback.
 */
#include "ui/main/UsageView.h"

#include "ui/kit/Buttons.h"
#include "ui/kit/Icons.h"
#include "ui/kit/KitAccessibility.h"
#include "ui/kit/Labels.h"
#include "ui/kit/LineBreaks.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/kit/Scrim.h"
#include "ui/kit/ScrollHelpers.h"
#include "ui/kit/SegmentedSwitcher.h"
#include "ui/kit/TabularDigitsLabel.h"
#include "ui/kit/TextLines.h"
#include "ui/l10n/LumaroLocalization.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

namespace lumaro {

namespace {

// The horizontal margin shared by the header, the list's rows and the empty page.
constexpr int sidePadding = 36;

// The time is shown in the machine's local time, not in the clock's zone. Both the locale and the
// choice of pattern follow the effective language: Chinese and Japanese get a month-day pattern
// with a 24-hour clock, and every other language gets an abbreviated month with a 12-hour clock.
QString taskTimeText(const QDateTime& createdAt, LumaroLanguage language)
{
    const QLocale locale(localeIdentifier(effectiveLanguage(language)));
    const QDateTime local = createdAt.toLocalTime();
    switch (effectiveLanguage(language)) {
    case LumaroLanguage::chineseSimplified:
    case LumaroLanguage::japanese:
        return locale.toString(local, QStringLiteral("M月d日 HH:mm"));
    default:
        return locale.toString(local, QStringLiteral("MMM d, h:mm AP"));
    }
}

} // namespace

// ---- UsageSummaryMetricLabel ----

namespace {

// A filter tile: a button named by its title, selected while its filter is, with its count (or
// period) as the value; the Tokens metric is a plain text with its value.
class UsageTileAccessible : public QAccessibleWidget {
public:
    // The role is fixed from isButton when the interface is made: tiles with an action are
    // buttons, and the Tokens tile is static text.
    explicit UsageTileAccessible(UsageSummaryMetricLabel* tile)
        : QAccessibleWidget(tile, tile->isButton() ? QAccessible::Button : QAccessible::StaticText)
    {
    }
    UsageSummaryMetricLabel* tile() const { return static_cast<UsageSummaryMetricLabel*>(widget()); }
    QString text(QAccessible::Text t) const override
    {
        // The accessible name is the tile's title, set in the tile's constructor; the value is the
        // count, period or token text it shows.
        if (t == QAccessible::Value)
            return tile()->value();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // Only button tiles report being selectable, so the Tokens tile never reads as selected.
        if (tile()->isButton()) {
            s.selectable = true;
            s.selected = tile()->isSelected();
        }
        return s;
    }
    QStringList actionNames() const override
    {
        return tile()->isButton() ? QStringList { pressAction() } : QStringList {};
    }
    void doAction(const QString& name) override
    {
        // Running the press action goes through click, so it runs the same action as a mouse or
        // key press.
        if (name == pressAction())
            tile()->click();
    }
};

QAccessibleInterface* usageAccessibleFactory(const QString& className, QObject* object)
{
    // Matched by the namespaced class name from the meta-object. Any other class gets null, so
    // other factories and Qt's default interfaces still apply.
    if (className == QLatin1String("lumaro::UsageSummaryMetricLabel") && object && object->isWidgetType())
        return new UsageTileAccessible(static_cast<UsageSummaryMetricLabel*>(object));
    return nullptr;
}

} // namespace

UsageSummaryMetricLabel::UsageSummaryMetricLabel(
    const QString& title, const QString& value, std::function<void()> action, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_value(value)
    , m_action(std::move(action))
{
    installAccessibleFactoryOnce(&usageAccessibleFactory);
    setToolTip(title);
    setAccessibleName(title);
    // Only tiles with an action take keyboard focus and show the pointing cursor; the Tokens tile,
    // made with no action, does neither.
    if (m_action) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
}

void UsageSummaryMetricLabel::setValue(const QString& value)
{
    if (m_value == value)
        return;
    m_value = value;
    // The size hint depends on the value, so the layout is told to ask again.
    updateGeometry();
    update();
}

void UsageSummaryMetricLabel::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
    // Only the selected flag is reported as changed, and only while an assistive client is active.
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

QSize UsageSummaryMetricLabel::sizeHint() const
{
    // The width is the wider of the upper-case title and the value, with 12 px on each side to
    // match the x of 12 used in paintEvent. A 40 px title with a 52.3 px value gives ceil 53 + 1 =
    // 54, so the width is 78. The height is 9 above, the title, a 3 px gap, the value and 9 below.
    const QFontMetrics title(LumaroStyle::font(TextStyle::caption, QFont::DemiBold));
    const QFontMetricsF value(LumaroStyle::font(TextStyle::callout, QFont::DemiBold));
    // Whole pixels of the exact advance, so the value is never elided at its own width.
    const int width
        = std::max(title.horizontalAdvance(m_title.toUpper()), int(std::ceil(value.horizontalAdvance(m_value))) + 1);
    return { width + 24, title.height() + 3 + int(std::ceil(value.height())) + 18 };
}

void UsageSummaryMetricLabel::click()
{
    if (m_action)
        m_action();
}

void UsageSummaryMetricLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, 8, 8);
    const QColor accent = LumaroStyle::accent();
    p.fillPath(path,
        m_selected ? LumaroStyle::withOpacity(accent, 0.16)
                   : LumaroStyle::withOpacity(LumaroStyle::color(LumaroStyle::Token::selectedRow, this), 0.26));
    if (m_selected) {
        p.setPen(QPen(LumaroStyle::withOpacity(accent, 0.42), 1));
        p.drawPath(path);
    }
    if (hasFocus())
        LumaroStyle::paintFocusRing(p, r, 8);
    const QFont titleFont = LumaroStyle::font(TextStyle::caption, QFont::DemiBold);
    const QFont valueFont = LumaroStyle::font(TextStyle::callout, QFont::DemiBold);
    const QFontMetrics tm(titleFont);
    p.setFont(titleFont);
    p.setPen(LumaroStyle::color(LumaroStyle::Token::secondaryText, this));
    // Drawn in upper case, as measured in sizeHint.
    p.drawText(QPointF(12, 9 + tm.ascent()), m_title.toUpper());
    p.setFont(valueFont);
    p.setPen(LumaroStyle::color(LumaroStyle::Token::primaryText, this));
    const QFontMetrics vm(valueFont);
    // Elided only when the layout gives the tile less than its size hint.
    p.drawText(QPointF(12, 9 + tm.height() + 3 + vm.ascent()), vm.elidedText(m_value, Qt::ElideRight, width() - 24));
}

void UsageSummaryMetricLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a release inside the tile counts, so dragging out before letting go does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        click();
}

void UsageSummaryMetricLabel::keyPressEvent(QKeyEvent* event)
{
    // Space, Return and Enter press an actionable tile; every other key, and every key on the
    // Tokens tile, goes to QWidget.
    if (m_action
        && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- UsageLearningChip ----

namespace {

QFont chipWordFont()
{
    return LumaroStyle::font(TextStyle::caption, QFont::DemiBold);
}

QFont chipPronunciationFont()
{
    return LumaroStyle::font(TextStyle::caption2, QFont::Medium);
}

QPalette paletteWithText(const QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    return palette;
}

// At most two lines of `source` at `width`, broken as the kit breaks them, joined by a line
// break; what the second line can't hold ends in an ellipsis. The label draws exactly these lines.
struct ClipLines {
    QString text;
    int count = 0;
    int height = 0; // as laid out: Chinese and Japanese lines are taller than the font's own
};
// Empty text or no width gives the source itself as one line of the font's line spacing. The same
// fallback applies when the kit returns no lines.
ClipLines twoLines(const QString& source, const QFont& font, int width)
{
    if (source.isEmpty() || width <= 0)
        return { source, 1, QFontMetrics(font).lineSpacing() };
    // The kit's lines: measured once per text and width, emoji included.
    const TextLines lines = TextLines::layOut(source, font, width, 2);
    if (lines.lines.isEmpty())
        return { source, 1, QFontMetrics(font).lineSpacing() };
    return { lines.lines.join(QLatin1Char('\n')), int(lines.lines.size()), lines.rowsHeight(font) };
}

} // namespace

void UsageClipTextLabel::setLines(const QString& source, int width)
{
    // Nothing changes and nothing is repainted when both the text and the width are unchanged.
    if (source == m_source && width == m_width)
        return;
    m_source = source;
    m_width = width;
    update();
}

void UsageClipTextLabel::paintEvent(QPaintEvent* event)
{
    // While text is selected, or before any width is known, QLabel draws the joined lines set by
    // the row, so the selection highlight shows. Otherwise the kit's own two-line layout draws the
    // same source and width.
    if (hasSelectedText() || m_width <= 0) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    TextLines::layOut(m_source, font(), m_width, 2).draw(painter, contentsRect(), font(), layoutDirection());
}

UsageLearningChip::UsageLearningChip(QWidget* parent)
    : QWidget(parent)
{
}

void UsageLearningChip::setItem(const UsageLearningItemSnapshot& item)
{
    m_item = item;
    // The reading joins the word in the accessible name when there is one.
    setAccessibleName(item.pronunciation.isEmpty() ? item.word : item.word + QLatin1Char(' ') + item.pronunciation);
    // The strip of chips has no layout, so each chip sizes itself here and the row only moves it.
    resize(sizeHint());
    update();
}

QSize UsageLearningChip::sizeHint() const
{
    const QFontMetrics wm(chipWordFont());
    // 8 px of padding on each side, then a 5 px gap before the reading when there is one. The
    // height is the word font's height plus 10.
    int width = 16 + int(std::ceil(TextLines::naturalWidth(m_item.word, chipWordFont())));
    if (!m_item.pronunciation.isEmpty())
        width += 5 + int(std::ceil(TextLines::naturalWidth(m_item.pronunciation, chipPronunciationFont())));
    return { width, wm.height() + 10 };
}

void UsageLearningChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = LumaroStyle::colorScheme(this);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(path, LumaroStyle::chip(scheme));
    const QFont wordFont = chipWordFont();
    p.setFont(wordFont);
    p.setPen(LumaroStyle::primaryText(scheme));
    // The kit's lines: a joined emoji in a word or its reading is one picture.
    const int wordWidth = int(std::ceil(TextLines::naturalWidth(m_item.word, wordFont)));
    // One pixel more than the word's exact width, so the word is laid out on its single line
    // without being cut.
    const TextLines word = TextLines::layOut(m_item.word, wordFont, wordWidth + 1, 1);
    const int wordHeight = word.rowsHeight(wordFont);
    word.draw(p, QRect(8, (height() - wordHeight) / 2, wordWidth + 1, wordHeight), wordFont, layoutDirection());
    if (!m_item.pronunciation.isEmpty()) {
        const QFont font = chipPronunciationFont();
        p.setFont(font);
        p.setPen(LumaroStyle::secondaryText(scheme));
        // Room for the reading: the width less 8 left, the word, a 5 px gap and 8 right, hence 21.
        // It is at least 1, so the layout always gets a positive width.
        const int room = std::max(1, width() - wordWidth - 21);
        const TextLines reading = TextLines::layOut(m_item.pronunciation, font, room, 1);
        const int readingHeight = reading.rowsHeight(font);
        reading.draw(p, QRect(8 + wordWidth + 5, (height() - readingHeight) / 2, room, readingHeight), font,
            layoutDirection());
    }
}

// ---- UsageLearningItemsRow ----

UsageLearningItemsRow::UsageLearningItemsRow(QWidget* parent)
    : QScrollArea(parent)
    , m_strip(new QWidget)
{
    // Both scroll bars are hidden; only wheelEvent scrolls the strip. The strip keeps the size
    // that setItems gives it, since the scroll area does not resize it.
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    m_strip->setAutoFillBackground(false);
    setWidget(m_strip);
    setWidgetResizable(false);
}

void UsageLearningItemsRow::setItems(const QList<UsageLearningItemSnapshot>& items)
{
    // The pool only grows; chips beyond the current item count are hidden and kept for later rows.
    while (m_chips.size() < items.size())
        m_chips << new UsageLearningChip(m_strip);
    int x = 0;
    int height = 0;
    for (int i = 0; i < m_chips.size(); ++i) {
        UsageLearningChip* chip = m_chips[i];
        if (i >= items.size()) {
            chip->hide();
            continue;
        }
        chip->setItem(items[i]);
        chip->move(x, 0);
        chip->show();
        // Chips sit 6 px apart. The strip's width drops the last gap: chips of 40 and 50 reach x =
        // 102, so the strip is 96 wide.
        x += chip->width() + 6;
        height = std::max(height, chip->height());
    }
    m_strip->resize(std::max(0, x - 6), height);
    // New items always show from their first chip.
    horizontalScrollBar()->setValue(0);
}

QList<UsageLearningChip*> UsageLearningItemsRow::chips() const
{
    QList<UsageLearningChip*> shown;
    for (UsageLearningChip* chip : m_chips) {
        // Only the shown chips, in order; hidden pooled chips are left out.
        if (!chip->isHidden())
            shown << chip;
    }
    return shown;
}

int UsageLearningItemsRow::contentWidth() const
{
    return m_strip->width();
}

void UsageLearningItemsRow::wheelEvent(QWheelEvent* event)
{
    // Sideways gestures (or Shift with the wheel) move the words; anything else scrolls the list.
    QPoint pixels = event->pixelDelta();
    QPoint angle = event->angleDelta();
    // With Shift held, a vertical wheel counts as a sideways one.
    if (event->modifiers() & Qt::ShiftModifier) {
        pixels = pixels.transposed();
        angle = angle.transposed();
    }
    const bool sideways = std::abs(angle.x()) > std::abs(angle.y()) || std::abs(pixels.x()) > std::abs(pixels.y());
    QScrollBar* bar = horizontalScrollBar();
    // Vertical gestures, or a strip that already fits, are ignored, so the event goes up to the
    // record list and scrolls it.
    if (!sideways || bar->maximum() == 0) {
        event->ignore();
        return;
    }
    // The pixel delta is used when the device gives one. Otherwise one 120-unit wheel notch moves
    // 48 px.
    const int step = !pixels.isNull() ? pixels.x() : angle.x() * 48 / 120;
    bar->setValue(bar->value() - step);
    event->accept();
}

// ---- UsageRecordRow ----

namespace {

constexpr int statusDotSize = 9;
constexpr int trailingSpacing = 5;

QFont clipFont()
{
    return LumaroStyle::font(TextStyle::headline, QFont::DemiBold);
}

// Tall enough for a chip and for the caption label that stands in the same place when there are no
// words.
int chipsRowHeight()
{
    return std::max(
        QFontMetrics(chipWordFont()).height() + 10, QFontMetrics(LumaroStyle::font(TextStyle::caption)).height());
}

} // namespace

UsageRecordRow::UsageRecordRow(LumaroLanguage language, QWidget* parent)
    : QWidget(parent)
    , m_language(language)
{
    auto label = [this](TextStyle style, QFont::Weight weight) {
        auto* l = new QLabel(this);
        l->setTextFormat(Qt::PlainText);
        l->setFont(LumaroStyle::font(style, weight));
        return l;
    };
    // This label is later cast to UsageClipTextLabel for setLines, so it must stay of that type.
    m_clip = new UsageClipTextLabel(this);
    m_clip->setTextFormat(Qt::PlainText);
    m_clip->setFont(LumaroStyle::font(TextStyle::headline, QFont::DemiBold));
    // Broken into its lines by the row (relayout), never again by the label.
    m_clip->setWordWrap(false);
    m_clip->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Selectable by mouse: while a selection exists, the label's own paint path draws the text.
    m_clip->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_clip->setCursor(Qt::IBeamCursor);
    m_project = label(TextStyle::callout, QFont::Normal);
    m_status = label(TextStyle::callout, QFont::DemiBold);
    // Counts and times with digits of equal width.
    const auto tabular = [this](TextStyle style) {
        auto* l = new TabularDigitsLabel(this);
        l->setFont(LumaroStyle::font(style, QFont::Medium));
        return l;
    };
    m_tokens = tabular(TextStyle::caption);
    m_time = tabular(TextStyle::caption2);
    m_time->setAccessibleName(localized(language, "Task time"));
    m_model = label(TextStyle::caption2, QFont::Medium);
    m_model->setAccessibleName(localized(language, "Task model"));
    for (QLabel* trailing : { m_status, m_tokens, m_time, m_model })
        trailing->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_cancel = new LumaroGlassButton(localized(language, "Cancel"), this);
    m_cancel->setToolTip(localized(language, "Cancel"));
    m_cancel->hide();
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        // The store's answer replaces this row's content; keep the id and the action first.
        const QUuid id = m_content.record.id;
        const auto onCancel = m_onCancel;
        if (onCancel)
            onCancel(id);
    });
    m_items = new UsageLearningItemsRow(this);
    m_noWords = label(TextStyle::caption, QFont::Normal);
    m_noWords->setText(localized(language, "No words extracted"));
    // Applied once now and again on each palette change; the status colour follows the current
    // record's status.
    applyColours();
}

// Text colours follow the window's colour scheme, now and after it changes.
void UsageRecordRow::applyColours()
{
    const ColorScheme scheme = LumaroStyle::colorScheme(this);
    m_clip->setPalette(paletteWithText(this, LumaroStyle::primaryText(scheme)));
    m_project->setPalette(paletteWithText(this, LumaroStyle::secondaryText(scheme)));
    m_status->setPalette(
        paletteWithText(this, LumaroStyle::color(UsageHistoryRules::statusColor(m_content.record.status), scheme)));
    m_tokens->setPalette(paletteWithText(this, LumaroStyle::secondaryText(scheme)));
    m_time->setPalette(paletteWithText(this, LumaroStyle::tertiaryText(scheme)));
    m_model->setPalette(paletteWithText(this, LumaroStyle::tertiaryText(scheme)));
    m_noWords->setPalette(paletteWithText(this, LumaroStyle::secondaryText(scheme)));
}

void UsageRecordRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Called after the base handler, so the colours come from the new palette and scheme.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        applyColours();
}

// Every row has this height, whatever its record, so the list finds rows by arithmetic alone. The
// leading column always keeps room for two clip lines, a 5 px gap and the project line. The
// trailing column stacks four labels with three 5 px gaps. The taller of the two columns and the
// dot then gets 14 px above, a 12 px gap, the chip row and 14 px below.
int UsageRecordRow::fixedHeight()
{
    const QFontMetrics clip(clipFont());
    const QFontMetrics callout(LumaroStyle::font(TextStyle::callout));
    const QFontMetrics caption(LumaroStyle::font(TextStyle::caption, QFont::Medium));
    const QFontMetrics caption2(LumaroStyle::font(TextStyle::caption2, QFont::Medium));
    const int leading = 2 * clip.lineSpacing() + 5 + callout.height();
    const int trailing = callout.height() + caption.height() + 2 * caption2.height() + 3 * trailingSpacing;
    const int topRow = std::max({ leading, trailing, statusDotSize + 6 });
    return 14 + topRow + 12 + chipsRowHeight() + 14;
}

LumaroGlassButton* UsageRecordRow::cancelButton() const
{
    // Null while hidden, so a finished or canceled row reports no Cancel button.
    return m_cancel->isHidden() ? nullptr : m_cancel;
}

void UsageRecordRow::setContent(const Content& content)
{
    // An equal content changes nothing, so rebinding rows with unchanged records costs no layout.
    if (m_content == content)
        return;
    // A recycled row that gets another record drops its old clip selection, so no selection
    // carries over from the previous clip.
    const bool otherRecord = m_content.record.id != content.record.id;
    m_content = content;
    const ColorScheme scheme = LumaroStyle::colorScheme(this);
    m_status->setText(content.statusTitle);
    m_status->setPalette(
        paletteWithText(this, LumaroStyle::color(UsageHistoryRules::statusColor(content.record.status), scheme)));
    m_tokens->setText(content.tokenText);
    m_time->setText(content.timeText);
    m_model->setToolTip(content.record.model);
    // Only in-progress tasks offer Cancel.
    m_cancel->setVisible(UsageHistoryRules::offersCancel(content.record.status));
    const bool hasItems = !content.record.learningItems.isEmpty();
    m_items->setVisible(hasItems);
    m_noWords->setVisible(!hasItems);
    // The chips are rebuilt only when there are items; otherwise the "No words extracted" label
    // shows in the same place.
    if (hasItems)
        m_items->setItems(content.record.learningItems);
    if (otherRecord)
        m_clip->setSelection(0, 0);
    // The Cancel button's visibility and the texts change the columns' widths, so the row is laid
    // out again.
    relayout();
    update();
}

void UsageRecordRow::resizeEvent(QResizeEvent*)
{
    relayout();
}

void UsageRecordRow::relayout()
{
    // Rows narrower than their 28 px of padding are not laid out.
    const QRect inner = rect().adjusted(14, 14, -14, -14);
    if (inner.width() <= 0)
        return;
    // Trailing column: as wide as its texts, the model name shortened in the middle past that.
    auto advance = [](QLabel* label, const QString& text) {
        // One extra pixel, so a label set to exactly its text's width never elides it.
        if (auto* tabular = qobject_cast<TabularDigitsLabel*>(label))
            return tabular->advance(text) + 1;
        return label->fontMetrics().horizontalAdvance(text) + 1;
    };
    const int textsWidth = std::max({ advance(m_status, m_content.statusTitle), advance(m_tokens, m_content.tokenText),
        advance(m_time, m_content.timeText) });
    const int modelWidth = advance(m_model, m_content.record.model);
    // The trailing column is as wide as its status, token and time texts, widened for the model
    // name up to 180 but never past a third of the row unless the other texts need more. Texts of
    // 70 and a 250 px model on a 600 px row give 180; on a 300 px row they give 100; a 40 px model
    // gives 70.
    const int trailingWidth = std::min(
        std::max(textsWidth, std::min(modelWidth, std::max(textsWidth, 180))), std::max(textsWidth, inner.width() / 3));
    const int trailingLeft = inner.right() + 1 - trailingWidth;
    int y = inner.top();
    // The labels stack downwards from the top, each one line of its own font with 5 px between
    // them.
    for (QLabel* label : { m_status, m_tokens, m_time, m_model }) {
        const int h = label->fontMetrics().height();
        label->setGeometry(trailingLeft, y, trailingWidth, h);
        y += h + trailingSpacing;
    }
    // The model name is elided in the middle only once the column's width is known.
    m_model->setText(m_model->fontMetrics().elidedText(m_content.record.model, Qt::ElideMiddle, trailingWidth));

    int leadingRight = trailingLeft;
    if (!m_cancel->isHidden()) {
        const QSize size = m_cancel->sizeHint();
        // The button's size includes its shadow margin, so it is shifted by shadowRoom. Its
        // visible left edge then sits 12 px left of the trailing column and its visible top on the
        // row's inner top. leadingRight becomes that visible left edge.
        const int left = trailingLeft - 12 - size.width() + LumaroGlassButton::shadowRoom;
        m_cancel->setGeometry(left, inner.top() - LumaroGlassButton::shadowRoom, size.width(), size.height());
        leadingRight = left + LumaroGlassButton::shadowRoom;
    }
    // At least 16 px between the clip text and whatever is to its right.
    leadingRight -= 16;

    // The text starts past the 9 px status dot and a 14 px gap.
    const int textLeft = inner.left() + statusDotSize + 14;
    const int textWidth = std::max(0, leadingRight - textLeft);
    // One paragraph: the record's own line breaks (of any kind) become spaces, and the lines are
    // measured and broken here, so the room kept is the room the label draws in.
    const QString clip = singleLine(m_content.record.clipTextSnapshot);
    // The joined lines and setLines use the same font and width, so what QLabel draws while text
    // is selected matches what the kit draws otherwise.
    const ClipLines lines = twoLines(clip, m_clip->font(), textWidth);
    m_clip->setText(lines.text);
    static_cast<UsageClipTextLabel*>(m_clip)->setLines(clip, textWidth);
    m_clip->setAccessibleName(clip);
    // A one-line clip takes one line of height. The taller laid-out height wins for Chinese and
    // Japanese text.
    const int clipHeight = std::max(lines.count * QFontMetrics(m_clip->font()).lineSpacing(), lines.height);
    m_clip->setGeometry(textLeft, inner.top(), textWidth, clipHeight);
    m_project->setText(m_project->fontMetrics().elidedText(m_content.projectName, Qt::ElideRight, textWidth));
    // The project name sits 5 px below the clip. A one-line clip leaves space free below the
    // project name, since the row's height always holds two lines.
    m_project->setGeometry(textLeft, inner.top() + clipHeight + 5, textWidth, m_project->fontMetrics().height());

    const int itemsHeight = chipsRowHeight();
    const int itemsTop = inner.bottom() + 1 - itemsHeight;
    m_items->setGeometry(inner.left(), itemsTop, inner.width(), itemsHeight);
    m_noWords->setGeometry(inner.left(), itemsTop, inner.width(), itemsHeight);
}

void UsageRecordRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = LumaroStyle::colorScheme(this);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(card, LumaroStyle::surface(scheme));
    p.setPen(QPen(LumaroStyle::hairline(scheme), 1));
    p.drawPath(card);
    p.setPen(Qt::NoPen);
    p.setBrush(LumaroStyle::color(UsageHistoryRules::statusColor(m_content.record.status), scheme));
    // The dot sits 6 px below the inner top, on the first line of the clip.
    p.drawEllipse(QRectF(14, 14 + 6, statusDotSize, statusDotSize));
}

// ---- UsageRecordList ----

UsageRecordList::UsageRecordList(LumaroLanguage language, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_language(language)
{
    setFrameShape(QFrame::NoFrame);
    // No Tab stop of its own: it shows nothing to act on, and focus moves through what it holds.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // One wheel or arrow step moves 24 px.
    verticalScrollBar()->setSingleStep(24);
    lumaroScrollIndicatorBottomReserve(this, 56);
    lumaroForegroundScrim(viewport(), topInset, bottomInset);
}

void UsageRecordList::setRecords(QList<UsageTaskRecord> records, QList<ClipProject> projects)
{
    m_records = std::move(records);
    m_projects = std::move(projects);
    // The range is set first, since layoutRows reads the scroll value. Every shown row is then
    // rebound, because kept rows may now show changed records or project names.
    updateScrollRange();
    layoutRows(true);
}

// Everything a row shows, computed from the record, the current projects and the list's language.
UsageRecordRow::Content UsageRecordList::content(int index) const
{
    const UsageTaskRecord& record = m_records.at(index);
    return { record, UsageHistoryRules::projectName(record, m_projects, m_language),
        UsageHistoryRules::statusTitle(record.status, m_language),
        UsageHistoryRules::tokenText(UsageHistoryRules::tokenCount(record.tokenUsage), m_language),
        taskTimeText(record.createdAt, m_language) };
}

void UsageRecordList::scrollToTop()
{
    verticalScrollBar()->setValue(0);
}

QRect UsageRecordList::rowRect(int index) const
{
    const int height = UsageRecordRow::fixedHeight();
    // A row's top is topInset plus index strides, less the scroll offset. Its width is the
    // viewport less the side padding on both sides, never below 0.
    const int top = topInset + index * (height + rowSpacing) - verticalScrollBar()->value();
    return QRect(sidePadding, top, std::max(0, viewport()->width() - 2 * sidePadding), height);
}

UsageRecordRow* UsageRecordList::rowWidget(int index) const
{
    if (index < 0 || index >= m_records.size())
        return nullptr;
    // Only records whose row is currently made, that is in the viewport, have a widget; any other
    // index gives null.
    return m_rows.value(m_records[index].id);
}

QList<UsageRecordRow*> UsageRecordList::visibleRows() const
{
    QList<UsageRecordRow*> rows;
    // The rows come out in record order, not in hash order.
    for (int i = 0; i < m_records.size(); ++i) {
        if (UsageRecordRow* row = m_rows.value(m_records[i].id))
            rows << row;
    }
    return rows;
}

void UsageRecordList::updateScrollRange()
{
    const int height = UsageRecordRow::fixedHeight();
    // Rows with spacing between them but not after the last, plus both insets; no records give 0.
    const int content
        = m_records.isEmpty() ? 0 : topInset + int(m_records.size()) * (height + rowSpacing) - rowSpacing + bottomInset;
    verticalScrollBar()->setPageStep(viewport()->height());
    // Content shorter than the viewport gives a range of 0, so the list does not scroll.
    verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
}

void UsageRecordList::layoutRows(bool rebindAll)
{
    const int height = UsageRecordRow::fixedHeight();
    const int stride = height + rowSpacing;
    const int offset = verticalScrollBar()->value();
    // The first and last indices whose slot touches the viewport, found by integer division. With
    // offset − topInset = 350 and a 160 px stride, the first index is 2. last is clamped to the
    // final record, and no records give −1, so the loops below do not run.
    const int first = std::max(0, (offset - topInset) / stride);
    const int last = std::min(int(m_records.size()) - 1, (offset + viewport()->height() - topInset) / stride);
    // Rows whose record is still in view keep their widget, with their text selection and their
    // chips' scroll position.
    QHash<QUuid, UsageRecordRow*> kept;
    for (int i = first; i <= last; ++i) {
        if (UsageRecordRow* row = m_rows.take(m_records[i].id))
            kept.insert(m_records[i].id, row);
    }
    // Every other made row is hidden and kept in the spare pool.
    for (UsageRecordRow* row : std::as_const(m_rows)) {
        row->hide();
        m_spare << row;
    }
    m_rows.clear();
    for (int i = first; i <= last; ++i) {
        const QUuid id = m_records[i].id;
        UsageRecordRow* row = kept.value(id);
        const bool fresh = !row;
        if (fresh) {
            if (!m_spare.isEmpty()) {
                row = m_spare.takeLast();
            } else {
                row = new UsageRecordRow(m_language, viewport());
                // The callback reads m_onCancel when the button is clicked, so a callback set
                // after the row was made still applies.
                row->setOnCancel([this](const QUuid& recordID) {
                    if (m_onCancel)
                        m_onCancel(recordID);
                });
            }
        }
        // On a scroll or resize, kept rows are not rebound; only rows that changed hands get new
        // content.
        if (fresh || rebindAll)
            row->setContent(content(i));
        // Every shown row is moved, since the offset may have changed.
        row->setGeometry(rowRect(i));
        row->show();
        m_rows.insert(id, row);
    }
}

void UsageRecordList::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
    // The viewport's height changes both the range and the rows in view.
    layoutRows(false);
}

// Rows are placed again from the new offset, not scrolled as pixels, so dx and dy are not used.
void UsageRecordList::scrollContentsBy(int, int)
{
    layoutRows(false);
}

// ---- UsageView ----

UsageView::UsageView(const QList<UsageTaskRecord>& records, const QList<ClipProject>& projects,
    bool showsTopChromeScrim, bool /*showsHeaderTitle*/, std::function<void(const QUuid&)> onCancelRecord,
    LumaroLanguage language, QWidget* parent)
    : QWidget(parent)
    , m_records(UsageHistoryRules::sortedRecords(records))
    , m_projects(projects)
    , m_onCancelRecord(std::move(onCancelRecord))
    , m_language(language)
{
    // By default the wall clock and the system zone; setClock replaces this.
    m_clock = [] { return UsageClock { QDateTime::currentDateTime(), QTimeZone::systemTimeZone() }; };
    // It fills its whole rectangle: what lies beneath is not drawn first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    buildHeader();
    // The optional scrim lets clicks through and has an empty accessible name.
    if (showsTopChromeScrim) {
        auto* scrim = new LumaroForegroundScrim(ScrimEdge::top, this);
        scrim->setAttribute(Qt::WA_TransparentForMouseEvents);
        scrim->setAccessibleName(QString());
        m_topScrim = scrim;
    }
    // The first rebuild fills the tiles and chooses the list or the empty page.
    rebuild();
}

void UsageView::buildHeader()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    m_header = header;
    auto* headerLayout = new QVBoxLayout(header);
    // The top margin follows m_topInset; setTopContentInset changes it later.
    headerLayout->setContentsMargins(sidePadding, m_topInset + 16, sidePadding, 0);
    headerLayout->setSpacing(16);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(16);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(6);
    auto* title = plainLabel(localized(m_language, "Usage"), LumaroStyle::font(TextStyle::largeTitle, QFont::Bold), header);
    auto* subtitle = plainLabel(localized(m_language, "Local vocabulary analysis tasks"),
        LumaroStyle::font(TextStyle::callout, QFont::Normal), header, { .wraps = true });
    QPalette secondary = subtitle->palette();
    secondary.setColor(QPalette::WindowText, LumaroStyle::color(LumaroStyle::Token::secondaryText, this));
    subtitle->setPalette(secondary);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    // The titles take the free width (the subtitle wraps only when it must), then at least 24.
    titleRow->addLayout(titles, 1);
    titleRow->addSpacing(24);
    // The options are the tab enum's values as ints, labelled by title(). A change of selection
    // calls setSelectedTab.
    m_tabs = new LumaroLiquidGlassSegmentedSwitcher(
        QStringLiteral("Usage"), QVariantList { int(UsageTab::local), int(UsageTab::online) }, QVariant(int(m_tab)),
        [](const QVariant& option, LumaroLanguage language) {
            return lumaro::title(UsageTab(option.toInt()), language);
        },
        208.0, 28.0, 62.0, 3.0, m_language, header);
    connect(m_tabs, &LumaroLiquidGlassSegmentedSwitcher::selectionChanged, this,
        [this](const QVariant& option) { setSelectedTab(UsageTab(option.toInt())); });
    titleRow->addWidget(m_tabs);
    headerLayout->addLayout(titleRow);

    m_filterBar = new QWidget(header);
    auto* bar = new QHBoxLayout(m_filterBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(12);
    auto* summary = new QHBoxLayout;
    summary->setSpacing(10);
    // The tiles are added in enum order (all, finished, canceled), so rebuild matches tile i to
    // int(m_recordFilter) == i. The time tiles follow the same rule.
    const QList<QPair<const char*, UsageRecordFilter>> summaryTiles { { "Tasks", UsageRecordFilter::all },
        { "Finished", UsageRecordFilter::finished }, { "Canceled", UsageRecordFilter::canceled } };
    for (const auto& [key, filter] : summaryTiles) {
        auto* tile = new UsageSummaryMetricLabel(
            localized(m_language, key), QString(), [this, filter] { setSelectedRecordFilter(filter); }, m_filterBar);
        m_summaryTiles << tile;
        summary->addWidget(tile);
    }
    bar->addLayout(summary);
    // The divider is drawn, not a widget: screen readers don't meet it. A layout puts no spacing
    // after an empty item, so its 12 on the right are put in by hand.
    m_divider = new QSpacerItem(1, 52, QSizePolicy::Fixed, QSizePolicy::Fixed);
    bar->addItem(m_divider);
    bar->addSpacing(12);
    // The time buttons are one group for screen readers.
    auto* timeStrip = new QWidget(m_filterBar);
    auto* times = new QHBoxLayout(timeStrip);
    times->setContentsMargins(0, 0, 0, 0);
    times->setSpacing(10);
    for (UsageTimeFilter filter : { UsageTimeFilter::allTime, UsageTimeFilter::pastWeek, UsageTimeFilter::pastMonth }) {
        auto* tile = new UsageSummaryMetricLabel(
            menuTitle(filter, m_language), QString(), [this, filter] { setSelectedTimeFilter(filter); }, timeStrip);
        m_timeTiles << tile;
        times->addWidget(tile);
    }
    bar->addWidget(timeStrip);
    bar->addSpacing(24);
    bar->addStretch(1);
    // No action, so this tile is static text that takes no focus.
    m_tokenTile = new UsageSummaryMetricLabel(localized(m_language, "Tokens"), QString(), nullptr, m_filterBar);
    bar->addWidget(m_tokenTile);
    headerLayout->addWidget(m_filterBar);
    column->addWidget(header);

    auto* contentHost = new QWidget(this);
    m_content = new QStackedLayout(contentHost);
    m_list = new UsageRecordList(m_language, contentHost);
    m_list->setOnCancel([this](const QUuid& id) {
        if (m_onCancelRecord)
            m_onCancelRecord(id);
    });
    // The list and the empty page share one stacked layout, and rebuild chooses which one shows.
    m_content->addWidget(m_list);
    m_emptyPage = new QWidget(contentHost);
    auto* empty = new QVBoxLayout(m_emptyPage);
    empty->setContentsMargins(sidePadding, 24, sidePadding, 88);
    empty->addStretch(1);
    m_emptySymbol = new QLabel(m_emptyPage);
    m_emptySymbol->setAlignment(Qt::AlignCenter);
    m_emptyTitle = plainLabel(QString(), LumaroStyle::font(TextStyle::title2, QFont::Bold), m_emptyPage);
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyDescription = plainLabel(
        QString(), LumaroStyle::font(TextStyle::callout, QFont::Normal), m_emptyPage, { .wraps = true });
    m_emptyDescription->setAlignment(Qt::AlignCenter);
    m_emptyDescription->setPalette(secondary);
    empty->addWidget(m_emptySymbol);
    empty->addWidget(m_emptyTitle);
    empty->addWidget(m_emptyDescription);
    empty->addStretch(1);
    m_emptyPage->setMinimumHeight(260);
    m_content->addWidget(m_emptyPage);
    column->addWidget(contentHost, 1);
}

void UsageView::setRecords(const QList<UsageTaskRecord>& records, const QList<ClipProject>& projects)
{
    // The records are sorted once here, so later filter changes rebuild from sorted records
    // without sorting again.
    m_records = UsageHistoryRules::sortedRecords(records);
    m_projects = projects;
    rebuild();
}

void UsageView::setTopContentInset(int inset)
{
    m_topInset = inset;
    // The header margin and the scrim's height follow the new inset at once, without waiting for a
    // resize.
    m_header->layout()->setContentsMargins(sidePadding, inset + 16, sidePadding, 0);
    if (m_topScrim)
        m_topScrim->setGeometry(0, 0, width(), m_topInset + 54);
}

void UsageView::setClock(std::function<UsageClock()> clock)
{
    m_clock = std::move(clock);
    // A new clock moves the periods, so everything is built again.
    rebuild();
}

void UsageView::setSelectedTab(UsageTab tab)
{
    if (m_tab == tab)
        return;
    m_tab = tab;
    // m_tab is already set, so a selectionChanged from the switcher comes back to the early return
    // above and stops there.
    m_tabs->setSelection(int(tab));
    rebuild();
}

void UsageView::setSelectedRecordFilter(UsageRecordFilter filter)
{
    if (m_recordFilter == filter)
        return;
    m_recordFilter = filter;
    rebuild();
    // The list is shown from its first row after the rebuild has given it the new records.
    m_list->scrollToTop();
}

void UsageView::setSelectedTimeFilter(UsageTimeFilter filter)
{
    if (m_timeFilter == filter)
        return;
    m_timeFilter = filter;
    rebuild();
    m_list->scrollToTop();
}

bool UsageView::isShowingEmptyState() const
{
    return m_content->currentWidget() == m_emptyPage;
}

void UsageView::rebuild()
{
    // The filter bar shows only on the Local tab, and paintEvent draws the divider only while the
    // bar shows.
    m_filterBar->setVisible(m_tab == UsageTab::local);
    auto showEmpty = [this](const QString& symbol, const QString& title, const QString& description) {
        m_emptySymbol->setPixmap(LumaroIcons::pixmap(
            symbol, QSize(40, 40), LumaroStyle::color(LumaroStyle::Token::secondaryText, this), devicePixelRatioF()));
        m_emptyTitle->setText(title);
        static_cast<LumaroLabel*>(m_emptyDescription)->setFullText(description);
        m_content->setCurrentWidget(m_emptyPage);
    };
    // The Online tab shows a fixed empty page. No snapshot is made and the tiles keep their last
    // values.
    if (m_tab == UsageTab::online) {
        showEmpty(QStringLiteral("cloud"), localized(m_language, "Online"),
            localized(m_language, "Online usage is not available yet."));
        return;
    }
    // The clock is read at every rebuild, so "now" is the moment of this rebuild.
    m_snapshot = UsageHistorySnapshot::makeFromSorted(m_records, m_recordFilter, m_timeFilter, m_language, m_clock());
    const auto& counts = m_snapshot.counts;
    const QList<qsizetype> values { counts.tasks, counts.finished, counts.canceled };
    for (int i = 0; i < m_summaryTiles.size(); ++i) {
        // Tile i stands for filter value i, as built in buildHeader.
        m_summaryTiles[i]->setValue(QString::number(values[i]));
        m_summaryTiles[i]->setSelected(int(m_recordFilter) == i);
    }
    for (int i = 0; i < m_timeTiles.size(); ++i) {
        // value() gives an empty text if fewer period texts exist than tiles.
        m_timeTiles[i]->setValue(m_snapshot.periodTexts.value(i));
        m_timeTiles[i]->setSelected(int(m_timeFilter) == i);
    }
    m_tokenTile->setValue(m_snapshot.tokenSummaryText);
    // An empty state leaves the list with its previous records, hidden behind the empty page.
    if (m_snapshot.emptyState) {
        showEmpty(m_snapshot.emptyState->symbol, m_snapshot.emptyState->title, m_snapshot.emptyState->description);
        return;
    }
    m_list->setRecords(m_snapshot.filtered, m_projects);
    m_content->setCurrentWidget(m_list);
}

void UsageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_topScrim) {
        // Over the toolbar's room and 54 below it; the header's texts stay above the fade (only
        // what scrolls passes under it).
        m_topScrim->setGeometry(0, 0, width(), m_topInset + 54);
        // The scrim goes above the content and the header above the scrim.
        m_topScrim->raise();
        m_header->raise();
    }
}

QRect UsageView::filterDividerRect() const
{
    // The spacer's geometry is in filter-bar coordinates, so it is moved into the view's; the
    // drawn line is 1 px wide and 52 px high.
    const QRect divider = m_divider->geometry().translated(m_filterBar->mapTo(this, QPoint()));
    return QRect(divider.topLeft(), QSize(1, 52));
}

void UsageView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), LumaroStyle::color(LumaroStyle::Token::libraryContentBackground, this));
    // The divider is painted only while the filter bar is visible, that is on the Local tab.
    if (m_filterBar->isVisible())
        p.fillRect(filterDividerRect(), LumaroStyle::color(LumaroStyle::Token::hairline, this));
}

} // namespace lumaro
