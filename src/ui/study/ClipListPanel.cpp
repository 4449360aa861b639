#include "ui/study/ClipListPanel.h"

#include "captions/TimecodeFormatter.h"
#include "support/Uuid.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/GlassSurface.h"
#include "ui/kit/Icons.h"
#include "ui/kit/KeyboardAccess.h"
#include "ui/kit/KitAccessibility.h"
#include "ui/kit/LineBreaks.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/kit/ProjectArtwork.h"
#include "ui/kit/ProjectCover.h"
#include "ui/kit/Scrim.h"
#include "ui/kit/ScrollHelpers.h"
#include "ui/l10n/LumaroLocalization.h"
#include "ui/study/StudyScreenController.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCache>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>
#include <memory>

namespace lumaro {

namespace {

constexpr int rowPaddingH = 8;
constexpr int rowPaddingV = 7;
constexpr int sectionPaddingH = 12;
constexpr int artworkSide = 40;
constexpr int sectionPaddingTop = 12;
// Room under the last row, so that it can scroll clear of the bottom fade and the player bar.
constexpr int listPaddingBottom = 88;
constexpr int fullVersionPaddingBottom = 10;
constexpr int headerPaddingH = 14;
constexpr int headerPaddingTop = 11;
constexpr int headerPaddingBottom = 8;

QString listSeparator(LumaroLanguage language)
{
    return language == LumaroLanguage::chineseSimplified || language == LumaroLanguage::japanese ? QStringLiteral("，")
                                                                                                 : QStringLiteral(", ");
}

QFont subtitleFont()
{
    return LumaroStyle::font(TextStyle::caption);
}
QFont clipDetailFont()
{
    return LumaroStyle::font(TextStyle::caption2, QFont::Medium);
}
QFont headerFont()
{
    return LumaroStyle::font(TextStyle::headline);
}

// A row's text on one line, or ready to wrap as the kit wraps text.
QString rowText(const QString& text, int maxLines)
{
    const QString flat = QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return maxLines > 1 ? withPhraseLineBreaks(flat) : flat;
}

// Height of `text` wrapped in `width`, at most `maxLines` lines.
int wrappedHeight(const QString& text, const QFont& font, int width, int maxLines)
{
    const QFontMetrics metrics(font);
    if (text.isEmpty() || width <= 0)
        return metrics.height();
    const QString flat = rowText(text, maxLines);
    // Most lines fit on one line: skip the layout then.
    const int advance = metrics.horizontalAdvance(flat);
    if (advance <= width)
        return metrics.height();
    // Clearly wider than one line, a text allowed two takes two: the wrapping itself is needed
    // only near the edge (rounded advances) or where trailing spaces may hang past it.
    if (maxLines == 2 && advance > width + 2 && !flat.back().isSpace())
        return 2 * metrics.lineSpacing();
    QTextLayout layout(flat, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    while (lines < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return std::max(1, lines) * metrics.lineSpacing();
}

// A row text laid out once from its start: wrapped in `width` to at most `maxLines` lines, the
// last one elided when text is left over.
class WrappedText {
public:
    WrappedText(const QString& text, const QFont& font, int width, int maxLines)
        : m_flat(rowText(text, maxLines))
        , m_layout(m_flat, font)
        , m_metrics(font)
        , m_width(width)
    {
        QTextOption option;
        option.setWrapMode(maxLines > 1 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        m_layout.setTextOption(option);
        m_layout.beginLayout();
        double y = 0;
        while (m_lines < maxLines) {
            QTextLine line = m_layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += m_metrics.lineSpacing();
            ++m_lines;
            m_end = line.textStart() + line.textLength();
            if (maxLines == 1 && line.naturalTextWidth() > width)
                m_end = 0; // one line that does not fit: elided below
        }
        m_layout.endLayout();
        m_lines = std::max(1, m_lines);
    }
    int height() const { return m_lines * m_metrics.lineSpacing(); }
    // The texts of the drawn lines.
    QStringList lines() const
    {
        QStringList shown;
        for (int i = 0; i < m_lines; ++i) {
            const QTextLine line = m_layout.lineAt(i);
            const bool last = i == m_lines - 1;
            if (last && m_end < m_flat.size())
                shown << m_metrics.elidedText(
                    (line.isValid() ? m_flat.mid(line.textStart()) : m_flat).trimmed(), Qt::ElideRight, m_width);
            else if (line.isValid())
                shown << m_flat.mid(line.textStart(), line.textLength()).trimmed();
            shown.last() = withoutWordJoiners(shown.last());
        }
        return shown;
    }
    void draw(QPainter* painter, const QPointF& topLeft) const
    {
        if (m_end >= m_flat.size()) {
            m_layout.draw(painter, topLeft);
            return;
        }
        for (int i = 0; i < m_lines - 1; ++i)
            m_layout.lineAt(i).draw(painter, topLeft);
        const QTextLine last = m_layout.lineAt(m_lines - 1);
        const QString rest = last.isValid() ? m_flat.mid(last.textStart()).trimmed() : m_flat;
        painter->setFont(m_layout.font());
        painter->drawText(
            QRectF(topLeft.x(), topLeft.y() + (m_lines - 1) * m_metrics.lineSpacing(), m_width, m_metrics.height()),
            Qt::AlignLeft | Qt::AlignTop, m_metrics.elidedText(rest, Qt::ElideRight, m_width));
    }

private:
    QString m_flat;
    QTextLayout m_layout;
    QFontMetrics m_metrics;
    int m_width;
    int m_lines = 0;
    qsizetype m_end = 0;
};

// A row's texts laid out before: shaping them anew on every paint made a list's first paint (the
// end of the page slide) and each hover fade's frames cost milliseconds.
std::shared_ptr<const WrappedText> laidOutRowText(const QString& text, const QFont& font, int width, int maxLines)
{
    static QCache<QString, std::shared_ptr<const WrappedText>> laidOut(600);
    const QString key = QString::number(width) + QLatin1Char('/') + QString::number(maxLines) + QLatin1Char('/')
        + font.key() + QLatin1Char('/') + text;
    if (const auto* found = laidOut.object(key))
        return *found;
    auto made = std::make_shared<const WrappedText>(text, font, width, maxLines);
    laidOut.insert(key, new std::shared_ptr<const WrappedText>(made));
    return made;
}

// Draws one header row of the list over the top of its viewport.
class PinnedSectionHeader : public QWidget {
public:
    PinnedSectionHeader(QAbstractItemView* list, QWidget* parent)
        : QWidget(parent)
        , m_list(list)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    int row = -1;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (row < 0)
            return;
        QPainter painter(this);
        // The panel's colour is translucent: over the screen's own background, as the panel is
        // drawn, it hides the rows that scroll beneath.
        const ColorScheme scheme = LumaroStyle::colorScheme(this);
        painter.fillRect(rect(), LumaroStyle::detailContentBackground(scheme));
        painter.fillRect(rect(), LumaroStyle::contentsPanelBackground(scheme));
        QStyleOptionViewItem option;
        option.initFrom(m_list);
        option.rect = rect();
        m_list->itemDelegate()->paint(&painter, option, m_list->model()->index(row, 0));
    }

private:
    QAbstractItemView* m_list;
};

} // namespace

RowHoverFade::RowHoverFade(QAbstractItemView* view)
    : QObject(view)
    , m_view(view)
    , m_animation(new QVariantAnimation(this))
{
    m_animation->setDuration(durationMs);
    m_animation->setEasingCurve(QEasingCurve::OutQuad);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double t = value.toDouble();
        m_in = t;
        m_out = m_outStart * (1 - t);
        updateRow(m_row);
        updateRow(m_fadingRow);
    });
}

void RowHoverFade::setHoveredRow(int row)
{
    if (row == m_row)
        return;
    updateRow(m_fadingRow);
    m_fadingRow = m_row;
    m_outStart = m_in;
    m_out = m_in;
    m_row = row;
    m_in = 0;
    m_animation->stop();
    m_animation->start();
}

double RowHoverFade::progress(int row) const
{
    if (row < 0)
        return 0;
    if (row == m_row)
        return m_in;
    if (row == m_fadingRow)
        return m_out;
    return 0;
}

void RowHoverFade::updateRow(int row)
{
    if (row >= 0 && m_view->model() && row < m_view->model()->rowCount())
        m_view->viewport()->update(m_view->visualRect(m_view->model()->index(row, 0)));
}

ClipListModel::ClipListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void ClipListModel::setContents(const Contents& contents)
{
    // Rows keep their places and heights while the clips keep their ids and texts (playing a clip
    // stamps it as studied, marking changes its status): then only the rows that look different
    // are drawn again. Anything else lays the list out anew.
    const QList<ClipEntry>& before = m_contents.project.clips;
    const QList<ClipEntry>& after = contents.project.clips;
    bool sameRows = m_contents.project.id == contents.project.id && before.size() == after.size() && rowCount() > 0;
    QList<int> changedRows;
    // The same shared list (a new selection in an unchanged project) holds the same clips.
    const bool sameList = before.constData() == after.constData();
    for (qsizetype i = 0; sameRows && !sameList && i < after.size(); ++i) {
        const ClipEntry& a = before[i];
        const ClipEntry& b = after[i];
        if (a.id != b.id || a.text != b.text)
            sameRows = false;
        else if (a.startTime != b.startTime || a.endTime != b.endTime || a.status != b.status)
            changedRows << firstClipRow + int(i);
    }
    const int previousSelection = sameRows ? selectedRow() : -1;
    const QString previousSubtitle = m_fullVersionSubtitle;
    const QString previousDetail = m_fullVersionDetail;
    const std::optional<QString> previousPhoto = m_contents.project.photoPath;
    const bool sameLanguage = m_contents.language == contents.language;
    const bool sameFullVersionSelection = m_contents.isFullVersionSelected == contents.isFullVersionSelected;
    const bool mediaExisted = m_mediaFileExists;
    m_contents = contents;
    m_mediaFileExists = m_contents.project.hasExistingMediaFile();
    const LumaroLanguage lang = contents.language;
    const ClipProject& project = m_contents.project;
    m_fullVersionSubtitle = ContentsPanelTexts::projectArtist(project, lang) + QStringLiteral(" - ") + project.name;
    m_fullVersionDetail = ContentsPanelTexts::projectMetadataLine(project, contents.isFullVersionSelected, lang);
    if (sameRows) {
        // Only rows that look or read differently are told about: the list measures every row it
        // is told about again, and a loop pass (which stamps the clip as studied) changes none.
        if (!sameLanguage) {
            Q_EMIT dataChanged(index(0), index(rowCount() - 1));
            return;
        }
        // The subtitle holds the name, the detail the status (and with it the artwork's colours).
        if (!sameFullVersionSelection || previousSubtitle != m_fullVersionSubtitle
            || previousDetail != m_fullVersionDetail || previousPhoto != project.photoPath
            || mediaExisted != m_mediaFileExists)
            Q_EMIT dataChanged(index(0), index(firstClipRow - 1));
        const int selection = selectedRow();
        if (selection != previousSelection)
            changedRows << previousSelection << selection;
        for (const int row : std::as_const(changedRows)) {
            if (row >= firstClipRow)
                Q_EMIT dataChanged(index(row), index(row));
        }
        return;
    }
    m_hanForms = projectHanForms(project);
    beginResetModel();
    m_lastFoundClip = -1;
    endResetModel();
}

int ClipListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return firstClipRow + std::max<int>(1, int(m_contents.project.clips.size()));
}

ClipListModel::RowKind ClipListModel::kind(int row) const
{
    switch (row) {
    case 0:
        return RowKind::projectHeader;
    case 1:
        return RowKind::fullVersion;
    case 2:
        return RowKind::clipsHeader;
    default:
        return m_contents.project.clips.isEmpty() ? RowKind::emptyClips : RowKind::clip;
    }
}

bool ClipListModel::isChoosable(int row) const
{
    if (row < 0 || row >= rowCount())
        return false;
    const RowKind rowKind = kind(row);
    return (rowKind == RowKind::fullVersion || rowKind == RowKind::clip) && (flags(index(row)) & Qt::ItemIsEnabled);
}

int ClipListModel::rowOfClip(const QUuid& id) const
{
    // Looked for rather than indexed: an index of hundreds of thousands of clips took longer to
    // build on every new list than the lookups it saved. The last one found is tried first.
    const QList<ClipEntry>& clips = m_contents.project.clips;
    if (m_lastFoundClip >= 0 && m_lastFoundClip < clips.size() && clips[m_lastFoundClip].id == id)
        return firstClipRow + int(m_lastFoundClip);
    for (qsizetype i = 0; i < clips.size(); ++i) {
        if (clips[i].id == id) {
            m_lastFoundClip = i;
            return firstClipRow + int(i);
        }
    }
    return -1;
}

int ClipListModel::selectedRow() const
{
    if (m_contents.isFullVersionSelected)
        return 1;
    if (m_contents.selectedClipID)
        return rowOfClip(*m_contents.selectedClipID);
    return -1;
}

Qt::ItemFlags ClipListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    switch (kind(index.row())) {
    case RowKind::fullVersion:
        return m_contents.project.hasExistingMediaFile() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
    case RowKind::clip:
        return Qt::ItemIsEnabled;
    default:
        return Qt::NoItemFlags;
    }
}

QVariant ClipListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row();
    const RowKind rowKind = kind(row);
    const LumaroLanguage lang = m_contents.language;
    if (role == KindRole)
        return int(rowKind);
    switch (rowKind) {
    case RowKind::projectHeader:
        if (role == TitleRole || role == Qt::DisplayRole)
            return localized(lang, "Project");
        return {};
    case RowKind::clipsHeader:
        if (role == TitleRole || role == Qt::DisplayRole)
            return localized(lang, "Clips");
        if (role == BadgeRole)
            return QString::number(m_contents.project.clips.size());
        return {};
    case RowKind::emptyClips:
        if (role == TitleRole || role == Qt::DisplayRole)
            return localized(lang, "No clips");
        return {};
    case RowKind::fullVersion:
        switch (role) {
        case Qt::DisplayRole:
        case TitleRole:
            return m_contents.project.name;
        case SubtitleRole:
            return m_fullVersionSubtitle;
        case DetailRole:
            return m_fullVersionDetail;
        case SelectedRole:
            return m_contents.isFullVersionSelected;
        case ClipIDRole:
            return ClipListPanel::selectedFullVersionScrollID;
        case AccessibleDetailRole: {
            QStringList parts { m_fullVersionSubtitle, m_fullVersionDetail };
            if (m_contents.isFullVersionSelected)
                parts << localized(lang, "Now Playing");
            return parts.join(listSeparator(lang));
        }
        default:
            return {};
        }
    case RowKind::clip: {
        const ClipEntry& clip = m_contents.project.clips[row - firstClipRow];
        switch (role) {
        case Qt::DisplayRole:
        case TitleRole:
            return clip.text;
        case DetailRole:
            return QString(TimecodeFormatter::string(clip.startTime) + QStringLiteral(" - ")
                + TimecodeFormatter::string(clip.endTime));
        case SelectedRole:
            return m_contents.selectedClipID == std::optional<QUuid>(clip.id);
        case ClipIDRole:
            return uuidText(clip.id);
        case AccessibleDetailRole: {
            QStringList parts { data(index, DetailRole).toString() };
            if (clip.status != ClipStatus::new_)
                parts << localized(lang, displayName(clip.status));
            if (m_contents.selectedClipID == std::optional<QUuid>(clip.id))
                parts << localized(lang, "Now Playing");
            return parts.join(listSeparator(lang));
        }
        default:
            return {};
        }
    }
    }
    return {};
}

QFont ClipListDelegate::titleFont()
{
    return LumaroStyle::font(TextStyle::callout, QFont::Medium);
}

QStringList ClipListDelegate::shownLines(const QString& text, const QFont& font, int width, int maxLines)
{
    return WrappedText(text, font, width, maxLines).lines();
}

int ClipListDelegate::clipRowHeight(const QString& title, int width)
{
    const int textWidth = width - 2 * sectionPaddingH - 2 * rowPaddingH;
    // Rows stand 2 apart: one above and one below each.
    return rowPaddingV * 2 + wrappedHeight(title, titleFont(), textWidth, 2) + 2 + QFontMetrics(clipDetailFont()).height()
        + 2;
}

int ClipListDelegate::headerRowHeight()
{
    return headerPaddingTop + QFontMetrics(headerFont()).height() + headerPaddingBottom;
}

int ClipListDelegate::fullVersionRowHeight(const QString& title, int width, const QString& detail)
{
    const int textWidth = width - 2 * sectionPaddingH - 2 * rowPaddingH - artworkSide - 10;
    // The status, clip count and share learned take a second line rather than being cut (longer
    // in Chinese and Japanese).
    const int text = wrappedHeight(title, titleFont(), textWidth, 2) + 2 + QFontMetrics(subtitleFont()).height() + 2
        + wrappedHeight(detail, clipDetailFont(), textWidth, 2);
    return sectionPaddingTop + std::max(artworkSide, text) + 2 * rowPaddingV + fullVersionPaddingBottom;
}

namespace {

// Heights of clip titles measured by any clip list, per title font and width (a few widths).
std::shared_ptr<QHash<QString, int>> titleHeightsAt(int width)
{
    static QHash<QString, std::shared_ptr<QHash<QString, int>>> tables;
    const QFont font = ClipListDelegate::titleFont();
    const QString key = font.key() + font.families().join(QLatin1Char(',')) + QLatin1Char('/') + QString::number(width);
    auto& table = tables[key];
    if (!table) {
        if (tables.size() > 4) {
            tables.clear();
            return tables[key] = std::make_shared<QHash<QString, int>>();
        }
        table = std::make_shared<QHash<QString, int>>();
    }
    return table;
}

} // namespace

QSize ClipListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The view passes no row rectangle here: rows are as wide as its viewport.
    int width = option.rect.width();
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget); width <= 0 && view)
        width = view->viewport()->width();
    if (width <= 0)
        width = 256;
    const auto kind = ClipListModel::RowKind(index.data(ClipListModel::KindRole).toInt());
    switch (kind) {
    case ClipListModel::RowKind::projectHeader:
    case ClipListModel::RowKind::clipsHeader:
        return { width, headerRowHeight() };
    case ClipListModel::RowKind::fullVersion:
        return { width,
            fullVersionRowHeight(index.data(ClipListModel::TitleRole).toString(), width,
                index.data(ClipListModel::DetailRole).toString()) };
    case ClipListModel::RowKind::emptyClips:
        return { width, sectionPaddingTop + 180 + listPaddingBottom };
    case ClipListModel::RowKind::clip: {
        const int extra = index.row() == ClipListModel::firstClipRow ? sectionPaddingTop - 1 : 0;
        // The list lays its rows out again on every scroll to a row it has not placed yet, and
        // each opening of a project makes a new list: a title's height is measured once per
        // font and width.
        if (width != m_heightWidth || !m_heightOfTitle) {
            m_heightOfTitle = titleHeightsAt(width);
            m_heightWidth = width;
        }
        QHash<QString, int>& heights = *m_heightOfTitle;
        const QString title = index.data(ClipListModel::TitleRole).toString();
        auto found = heights.constFind(title);
        if (found == heights.constEnd()) {
            if (heights.size() > 20000)
                heights.clear();
            found = heights.insert(title, clipRowHeight(title, width));
        }
        const int bottom = index.row() == index.model()->rowCount() - 1 ? listPaddingBottom : 0;
        return { width, extra + *found + bottom };
    }
    }
    return { width, 20 };
}

bool ClipListDelegate::isLastRow(const QModelIndex& index)
{
    const auto kind = ClipListModel::RowKind(index.data(ClipListModel::KindRole).toInt());
    return (kind == ClipListModel::RowKind::clip || kind == ClipListModel::RowKind::emptyClips)
        && index.row() == index.model()->rowCount() - 1;
}

void ClipListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto kind = ClipListModel::RowKind(index.data(ClipListModel::KindRole).toInt());
    const ColorScheme scheme = LumaroStyle::colorScheme(option.palette);
    QRect r = option.rect;
    if (isLastRow(index))
        r.setBottom(r.bottom() - listPaddingBottom);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    if (kind == ClipListModel::RowKind::projectHeader || kind == ClipListModel::RowKind::clipsHeader) {
        const QRect header = r;
        const QFont font = headerFont();
        painter->setFont(font);
        painter->setPen(LumaroStyle::primaryText(scheme));
        const QString title = index.data(ClipListModel::TitleRole).toString();
        const QFontMetrics metrics(font);
        painter->drawText(QRect(header.left() + headerPaddingH, header.top() + headerPaddingTop,
                              r.width() - 2 * headerPaddingH, metrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter, title);
        const QString badge = index.data(ClipListModel::BadgeRole).toString();
        if (!badge.isEmpty()) {
            const QFont chipFont = LumaroStyle::font(TextStyle::caption2, QFont::Medium);
            const QFontMetrics chipMetrics(chipFont);
            const QRectF chip(header.left() + headerPaddingH + metrics.horizontalAdvance(title) + 6,
                header.top() + headerPaddingTop + (metrics.height() - (chipMetrics.height() + 6)) / 2.0,
                chipMetrics.horizontalAdvance(badge) + 14, chipMetrics.height() + 6);
            painter->setPen(Qt::NoPen);
            painter->setBrush(LumaroStyle::chip(scheme));
            painter->drawRoundedRect(chip, chip.height() / 2, chip.height() / 2);
            painter->setPen(LumaroStyle::primaryText(scheme));
            painter->setFont(chipFont);
            painter->drawText(chip, Qt::AlignCenter, badge);
        }
        QColor line = LumaroStyle::hairline(scheme);
        line.setAlphaF(line.alphaF() * 0.55);
        painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), line);
        painter->restore();
        return;
    }
    if (kind == ClipListModel::RowKind::emptyClips) {
        // The platform's empty-content look: a large symbol over the title, centred.
        const QRect area = r.adjusted(0, sectionPaddingTop, 0, 0);
        const QFont font = LumaroStyle::font(TextStyle::title3, QFont::DemiBold);
        const int symbolSide = 40;
        const int gap = 10;
        const int block = symbolSide + gap + QFontMetrics(font).height();
        const int top = area.top() + (area.height() - block) / 2;
        LumaroIcons::paint(*painter, QRectF(area.center().x() - symbolSide / 2.0, top, symbolSide, symbolSide),
            QStringLiteral("text.bubble"), LumaroStyle::secondaryText(scheme));
        painter->setPen(LumaroStyle::secondaryText(scheme));
        painter->setFont(font);
        painter->drawText(QRect(area.left(), top + symbolSide + gap, area.width(), QFontMetrics(font).height()),
            Qt::AlignCenter, index.data(ClipListModel::TitleRole).toString());
        painter->restore();
        return;
    }

    const bool enabled = option.state & QStyle::State_Enabled;
    const double hover = !enabled
        ? 0.0
        : (m_fade ? m_fade->progress(index.row()) : (option.state & QStyle::State_MouseOver ? 1.0 : 0.0));
    const bool selected = index.data(ClipListModel::SelectedRole).toBool();
    const bool fullVersion = kind == ClipListModel::RowKind::fullVersion;
    const int topPad = fullVersion || index.row() == ClipListModel::firstClipRow ? sectionPaddingTop : 1;
    const QRectF rowRect
        = QRectF(r).adjusted(sectionPaddingH, topPad, -sectionPaddingH, fullVersion ? -fullVersionPaddingBottom : -1);
    QColor background = Qt::transparent;
    if (selected)
        background = LumaroStyle::withOpacity(LumaroStyle::selectedRow(scheme), 0.9);
    else if (hover > 0)
        background = scheme == ColorScheme::dark ? QColor(255, 255, 255, int(std::lround(20 * hover)))
                                                 : QColor(0, 0, 0, int(std::lround(9 * hover)));
    if (background.alpha() > 0)
        painter->fillPath(glassShapePath(rowRect, GlassShape::rounded(8)), background);
    const auto* view = qobject_cast<const ClipListView*>(option.widget);
    if ((option.state & QStyle::State_HasFocus) && (!view || view->showsFocusRing()))
        LumaroStyle::paintFocusRing(*painter, glassShapePath(rowRect, GlassShape::rounded(8)), scheme);
    if (!enabled)
        painter->setOpacity(0.46);

    QRectF content = rowRect.adjusted(rowPaddingH, rowPaddingV, -rowPaddingH, -rowPaddingV);
    const auto* model = qobject_cast<const ClipListModel*>(index.model());
    if (kind == ClipListModel::RowKind::fullVersion) {
        if (model) {
            ProjectArtworkPainter artwork;
            const QRectF art(content.left(), content.center().y() - artworkSide / 2.0, artworkSide, artworkSide);
            artwork.paint(
                *painter, art, model->contents().project.photoPath, 6, artworkPalette(model->contents().project));
        }
        content.setLeft(content.left() + artworkSide + 10);
    }
    const QString title = index.data(ClipListModel::TitleRole).toString();
    const QString subtitle = index.data(ClipListModel::SubtitleRole).toString();
    const QString detail = index.data(ClipListModel::DetailRole).toString();
    // Han characters in the forms of the line's own language.
    const auto forms = model ? model->hanForms() : std::nullopt;
    const auto titleText
        = laidOutRowText(title, LumaroStyle::fontForText(titleFont(), title, forms), int(content.width()), 2);
    const int titleHeight = titleText->height();
    double blockHeight = titleHeight;
    if (!subtitle.isEmpty())
        blockHeight += 2 + QFontMetrics(subtitleFont()).height();
    const int detailLines = fullVersion ? 2 : 1;
    const auto detailText = laidOutRowText(detail, clipDetailFont(), int(content.width()), detailLines);
    if (!detail.isEmpty())
        blockHeight += 2 + detailText->height();
    double y = content.center().y() - blockHeight / 2;
    painter->setPen(LumaroStyle::primaryText(scheme));
    titleText->draw(painter, QPointF(content.left(), y));
    y += titleHeight;
    painter->setPen(LumaroStyle::secondaryText(scheme));
    if (!subtitle.isEmpty()) {
        y += 2;
        laidOutRowText(subtitle, subtitleFont(), int(content.width()), 1)->draw(painter, QPointF(content.left(), y));
        y += QFontMetrics(subtitleFont()).height();
    }
    if (!detail.isEmpty()) {
        y += 2;
        detailText->draw(painter, QPointF(content.left(), y));
    }
    painter->restore();
}

namespace {

// The list as a screen reader reads it: its choosable rows only (the headers are what the panel
// draws over them), each with its times, mark and whether it plays.
QAccessibleInterface* clipListAccessibleFactory(const QString&, QObject* object)
{
    if (object && object->objectName() == QLatin1String("qt_scrollarea_viewport")
        && qobject_cast<ClipListView*>(object->parent()))
        return new QAccessibleWidget(static_cast<QWidget*>(object)); // the rows are the list's own
    auto* view = qobject_cast<ClipListView*>(object);
    if (!view)
        return nullptr;
    const QPointer<ClipListView> v(view);
    const auto index = [v](int child) { return v->model()->index(v->rowOfAccessibleChild(child), 0); };
    AccessibleItems items;
    items.count = [v] { return v ? v->accessibleChildCount() : 0; };
    items.name = [index](int child) {
        const QModelIndex i = index(child);
        const QString detail = i.data(ClipListModel::AccessibleDetailRole).toString();
        const QString title = i.data(ClipListModel::TitleRole).toString();
        return detail.isEmpty() ? title : title + QLatin1Char('\n') + detail;
    };
    items.rect = [v, index](int child) { return v->visualRect(index(child)).translated(v->viewport()->pos()); };
    items.current = [v] { return v->accessibleChildOfRow(v->currentIndex().row()); };
    items.isSelected = [index](int child) { return index(child).data(ClipListModel::SelectedRole).toBool(); };
    items.press = [v, index](int child) {
        v->setCurrentIndex(index(child));
        Q_EMIT v->chosenByKey(index(child));
    };
    items.listName = [] { return localized(LumaroStyle::interfaceLanguage(), "Clips"); };
    items.includesChildWidgets = false;
    return accessibleItemList(view, std::move(items));
}

const ClipListModel* clipModel(const QAbstractItemView* view)
{
    return qobject_cast<const ClipListModel*>(view->model());
}

} // namespace

ClipListView::ClipListView(QWidget* parent)
    : QAbstractItemView(parent)
{
    installAccessibleFactoryOnce(&clipListAccessibleFactory);
    // One column: Left and Right stay with the player.
    setProperty("lumaroVerticalList", true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
}

int ClipListView::rowOfAccessibleChild(int child) const
{
    if (child < 0 || child >= accessibleChildCount())
        return -1;
    return child == 0 ? 1 : ClipListModel::firstClipRow + child - 1;
}

int ClipListView::accessibleChildOfRow(int row) const
{
    const auto* model = clipModel(this);
    if (!model || row < 1 || row == 2 || model->kind(row) == ClipListModel::RowKind::emptyClips)
        return -1;
    return row == 1 ? 0 : row - ClipListModel::firstClipRow + 1;
}

int ClipListView::accessibleChildCount() const
{
    const auto* model = clipModel(this);
    return model ? 1 + int(model->contents().project.clips.size()) : 0;
}

int ClipListView::choosableFrom(int row, int step) const
{
    const auto* model = clipModel(this);
    if (!model)
        return -1;
    for (int r = row; r >= 0 && r < model->rowCount(); r += step) {
        if (model->isChoosable(r))
            return r;
    }
    return -1;
}

void ClipListView::placeRowsAnew()
{
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    m_heightsWidth = viewport()->width();
    // Until measured, a row counts as a clip row of one line.
    m_heights.reset(rows, ClipListDelegate::clipRowHeight(QString(), m_heightsWidth));
}

int ClipListView::measure(int row) const
{
    const QModelIndex index = model()->index(row, 0, rootIndex());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = QRect(0, 0, viewport()->width(), 0);
    QAbstractItemDelegate* delegate = itemDelegateForIndex(index);
    return delegate ? delegate->sizeHint(option, index).height() : 0;
}

void ClipListView::keepAnchor(int anchor, qint64 anchorScreenTop)
{
    syncScrollRange();
    if (anchor < 0 || anchor >= m_heights.count())
        return;
    const qint64 value = m_heights.top(anchor) - anchorScreenTop;
    QScrollBar* bar = verticalScrollBar();
    const int clamped = int(std::clamp<qint64>(value, bar->minimum(), bar->maximum()));
    if (clamped != bar->value()) {
        const bool measuring = m_measuring;
        m_measuring = true; // scrolled here on purpose: nothing to measure on the way
        bar->setValue(clamped);
        m_measuring = measuring;
        viewport()->update();
    }
}

void ClipListView::measureShownRows(int anchor, bool adjustScrolling)
{
    if (m_measuring || !isVisible() || !model())
        return;
    if (m_heights.count() != model()->rowCount(rootIndex()) || viewport()->width() != m_heightsWidth)
        placeRowsAnew();
    if (m_heights.count() == 0)
        return;
    m_measuring = true;
    const qint64 before = m_heights.total();
    const int view = viewport()->height();
    // Measuring can bring rows into view (a row above the anchor grew less than estimated, the
    // list got shorter than the view): a few passes settle it, each measuring only new rows.
    for (int pass = 0; pass < 16; ++pass) {
        qint64 value = verticalScrollBar()->value();
        const int anchorRow = anchor >= 0 ? anchor : std::max(0, m_heights.rowAt(value));
        const qint64 anchorScreenTop = m_heights.top(anchorRow) - value;
        bool measured = false;
        int row = std::max(0, m_heights.rowAt(value));
        for (; row < m_heights.count() && m_heights.top(row) < value + view; ++row) {
            if (m_heights.isMeasured(row))
                continue;
            m_heights.setMeasured(row, measure(row));
            measured = true;
            if (row < anchorRow)
                value = m_heights.top(anchorRow) - anchorScreenTop;
        }
        if (!measured || !adjustScrolling)
            break;
        keepAnchor(anchorRow, anchorScreenTop);
    }
    m_measuring = false;
    if (m_heights.total() != before && !adjustScrolling && !m_rangeQueued) {
        // Not from inside a paint: showing or hiding the scroll bar would resize the viewport.
        m_rangeQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_rangeQueued = false;
                syncScrollRange();
            },
            Qt::QueuedConnection);
    }
}

void ClipListView::syncScrollRange()
{
    if (m_syncing)
        return;
    m_syncing = true;
    QScrollBar* bar = verticalScrollBar();
    const int view = viewport()->height();
    // A step of the wheel or the arrows: a header row's height, as the stock list took its first row's.
    bar->setSingleStep(ClipListDelegate::headerRowHeight());
    bar->setPageStep(std::max(1, view));
    bar->setRange(0, int(std::clamp<qint64>(m_heights.total() - view, 0, std::numeric_limits<int>::max())));
    m_syncing = false;
}

void ClipListView::reset()
{
    QAbstractItemView::reset();
    placeRowsAnew();
    syncScrollRange();
    measureShownRows();
    viewport()->update();
}

void ClipListView::doItemsLayout()
{
    if (!model() || m_heights.count() != model()->rowCount(rootIndex()) || viewport()->width() != m_heightsWidth)
        placeRowsAnew();
    syncScrollRange();
    measureShownRows();
    QAbstractItemView::doItemsLayout();
}

void ClipListView::updateGeometries()
{
    syncScrollRange();
    QAbstractItemView::updateGeometries();
}

void ClipListView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    placeRowsAnew();
    syncScrollRange();
    measureShownRows();
    viewport()->update();
}

void ClipListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    // Placed anew once they are gone.
    m_heightsWidth = -1;
    scheduleDelayedItemsLayout();
}

void ClipListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    if (!topLeft.isValid() || !bottomRight.isValid() || m_heights.count() == 0)
        return;
    const int first = std::max(0, topLeft.row());
    const int last = std::min(bottomRight.row(), m_heights.count() - 1);
    const qint64 value = verticalScrollBar()->value();
    const int anchor = std::max(0, m_heights.rowAt(value));
    const qint64 anchorScreenTop = m_heights.top(anchor) - value;
    // A few rows told about (a mark, the selection) are measured again at once, where their
    // heights are known to the view; many (a new language) go back to the estimate and are
    // measured again when shown.
    const bool few = last - first < 64;
    for (int row = first; row <= last; ++row) {
        if (!m_heights.isMeasured(row))
            continue;
        if (few && isVisible() && m_heightsWidth == viewport()->width())
            m_heights.setMeasured(row, measure(row));
        else
            m_heights.forget(row);
    }
    keepAnchor(anchor, anchorScreenTop);
    measureShownRows(anchor);
    viewport()->update();
}

QRect ClipListView::visualRect(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= m_heights.count() || index.parent() != rootIndex())
        return {};
    const qint64 top = m_heights.top(index.row()) - verticalScrollBar()->value();
    return QRect(0, int(std::clamp<qint64>(top, std::numeric_limits<int>::min() / 2, std::numeric_limits<int>::max() / 2)),
        viewport()->width(), m_heights.height(index.row()));
}

QModelIndex ClipListView::indexAt(const QPoint& point) const
{
    if (!model() || point.x() < 0 || point.x() >= viewport()->width())
        return {};
    const int row = m_heights.rowAt(qint64(point.y()) + verticalScrollBar()->value());
    return row >= 0 ? model()->index(row, 0, rootIndex()) : QModelIndex();
}

int ClipListView::verticalOffset() const
{
    return verticalScrollBar()->value();
}

void ClipListView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid() || index.row() >= m_heights.count())
        return;
    const int row = index.row();
    if (isVisible() && !m_heights.isMeasured(row))
        m_heights.setMeasured(row, measure(row));
    QScrollBar* bar = verticalScrollBar();
    const int view = viewport()->height();
    const auto target = [&]() -> qint64 {
        const qint64 top = m_heights.top(row);
        const int height = m_heights.height(row);
        const qint64 value = bar->value();
        switch (hint) {
        case PositionAtTop:
            return top;
        case PositionAtBottom:
            return top + height - view;
        case PositionAtCenter: {
            // The room under the last row is no part of it.
            const int shown = ClipListDelegate::isLastRow(index) ? std::max(0, height - listPaddingBottom) : height;
            return top + shown / 2 - view / 2;
        }
        case EnsureVisible:
        default:
            if (top < value || height > view)
                return top;
            if (top + height > value + view)
                return top + height - view;
            return value;
        }
    };
    // Twice: the rows that come into view around it are measured the first time, and may have
    // moved it.
    for (int pass = 0; pass < 2; ++pass) {
        syncScrollRange();
        const int value = int(std::clamp<qint64>(target(), bar->minimum(), bar->maximum()));
        m_scrollAnchor = row;
        bar->setValue(value);
        m_scrollAnchor = -1;
        measureShownRows(row);
        if (hint == EnsureVisible)
            break;
    }
    viewport()->update();
}

void ClipListView::scrollContentsBy(int, int)
{
    // Rows measured on the way move the ones below: drawn anew rather than shifted.
    measureShownRows(m_scrollAnchor);
    viewport()->update();
}

void ClipListView::resizeEvent(QResizeEvent* event)
{
    const int width = viewport()->width();
    if (width != m_heightsWidth && m_heights.count() > 0) {
        // Titles wrap anew: the row at the top stays there, the others are measured when shown.
        const qint64 value = verticalScrollBar()->value();
        const int anchor = std::max(0, m_heights.rowAt(value));
        const double within = m_heights.height(anchor) > 0
            ? double(value - m_heights.top(anchor)) / m_heights.height(anchor)
            : 0.0;
        placeRowsAnew();
        if (isVisible())
            m_heights.setMeasured(anchor, measure(anchor));
        keepAnchor(anchor, -qint64(within * m_heights.height(anchor)));
    }
    QAbstractItemView::resizeEvent(event);
    measureShownRows();
}

void ClipListView::showEvent(QShowEvent* event)
{
    QAbstractItemView::showEvent(event);
    measureShownRows();
}

void ClipListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    if (!selectionModel() || !model() || m_heights.count() == 0)
        return;
    const qint64 value = verticalScrollBar()->value();
    const QRect r = rect.normalized();
    int first = m_heights.rowAt(r.top() + value);
    int last = m_heights.rowAt(r.bottom() + value);
    if (first < 0 && last < 0)
        return;
    if (first < 0)
        first = 0;
    if (last < 0)
        last = m_heights.count() - 1;
    selectionModel()->select(
        QItemSelection(model()->index(first, 0, rootIndex()), model()->index(last, 0, rootIndex())), command);
}

QRegion ClipListView::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    for (const QItemSelectionRange& range : selection) {
        const QRect top = visualRect(range.topLeft());
        const QRect bottom = visualRect(range.bottomRight());
        region += top.united(bottom).intersected(viewport()->rect());
    }
    return region;
}

void ClipListView::paintEvent(QPaintEvent* event)
{
    // Rows that came into view without a scroll (the list shown, placed anew) are measured now;
    // nothing is scrolled from inside the paint.
    measureShownRows(-1, false);
    if (!model() || m_heights.count() == 0)
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem base;
    initViewItemOption(&base);
    const QStyle::State state = base.state;
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const qint64 value = verticalScrollBar()->value();
    const QRect area = event->rect();
    int row = m_heights.rowAt(value + area.top());
    if (row < 0)
        row = area.top() + value < 0 ? 0 : m_heights.count();
    for (; row < m_heights.count() && m_heights.top(row) < value + area.bottom() + 1; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        QStyleOptionViewItem option = base;
        option.rect = visualRect(index);
        option.state = state;
        if (selectionModel() && selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (index.flags() & Qt::ItemIsEnabled) {
            option.state |= QStyle::State_Enabled;
            option.palette.setCurrentColorGroup(isActiveWindow() ? QPalette::Normal : QPalette::Inactive);
        } else {
            option.state &= ~QStyle::State_Enabled;
            option.palette.setCurrentColorGroup(QPalette::Disabled);
        }
        if (focus && current == index)
            option.state |= QStyle::State_HasFocus;
        if (QAbstractItemDelegate* delegate = itemDelegateForIndex(index))
            delegate->paint(&painter, option, index);
    }
}

QModelIndex ClipListView::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    const auto* model = clipModel(this);
    if (!model)
        return {};
    const int current = currentIndex().isValid() ? currentIndex().row() : -1;
    const int last = model->rowCount() - 1;
    int row = -1;
    switch (action) {
    case MoveUp:
    case MovePrevious:
        row = current < 0 ? choosableFrom(0, 1) : choosableFrom(current - 1, -1);
        break;
    case MoveDown:
    case MoveNext:
        row = choosableFrom(current + 1, 1);
        break;
    case MoveHome:
        row = choosableFrom(0, 1);
        break;
    case MoveEnd:
        row = choosableFrom(last, -1);
        break;
    case MovePageUp:
    case MovePageDown: {
        // A page: the row a view's height above or below the current one.
        const int step = action == MovePageUp ? -1 : 1;
        int paged = current;
        if (current >= 0 && m_heights.count() > 0) {
            const qint64 y = m_heights.top(current) + step * qint64(viewport()->height());
            paged = y < 0 ? 0 : (y >= m_heights.total() ? m_heights.count() - 1 : m_heights.rowAt(y));
        }
        row = choosableFrom(paged, step);
        if (row < 0)
            row = choosableFrom(paged, -step);
        break;
    }
    default:
        return currentIndex(); // left and right belong to the player
    }
    return row >= 0 ? model->index(row) : currentIndex();
}

void ClipListView::keyPressEvent(QKeyEvent* event)
{
    // A key worked on the list shows where the keyboard is, even after a click gave it the focus.
    if (!m_keyboardFocus && currentIndex().isValid()) {
        m_keyboardFocus = true;
        viewport()->update(visualRect(currentIndex()));
    }
    const bool bare = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (bare && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        if (currentIndex().isValid())
            Q_EMIT chosenByKey(currentIndex());
        event->accept();
        return;
    }
    QAbstractItemView::keyPressEvent(event);
}

void ClipListView::focusInEvent(QFocusEvent* event)
{
    // Focus lands on the chosen row, or on the first that can be chosen.
    const auto* model = clipModel(this);
    if (model && !(currentIndex().isValid() && model->isChoosable(currentIndex().row()))) {
        int row = model->selectedRow();
        if (row < 0)
            row = choosableFrom(0, 1);
        if (row >= 0)
            selectionModel()->setCurrentIndex(model->index(row), QItemSelectionModel::NoUpdate);
    }
    m_keyboardFocus = focusShowsRing(event->reason());
    QAbstractItemView::focusInEvent(event);
    announceFocusInOnItem(this, [this] { return accessibleChildOfRow(currentIndex().row()); });
}

void ClipListView::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    QAbstractItemView::focusOutEvent(event);
}

void ClipListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // The stock list would announce the row by its place among all rows, headers included: its
    // scrolling and drawing are done here instead.
    if (current.isValid() && hasAutoScroll() && isVisible())
        scrollTo(current);
    // Hidden, nothing is drawn.
    if (isVisible()) {
        viewport()->update(visualRect(previous));
        viewport()->update(visualRect(current));
    }
    announceFocusedItem(this, accessibleChildOfRow(current.row()));
}

ClipListPanel::ClipListPanel(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 0, 0, 0);
    layout->setSpacing(0);

    m_topBar = new QWidget(this);
    m_topBar->setFixedHeight(topBarHeight);
    auto* bar = new QHBoxLayout(m_topBar);
    bar->setContentsMargins(18, 8, 6, 0);
    bar->setSpacing(8);
    bar->addStretch(1);
    m_captionButton = new DimmableBackHoverIconButton(
        QStringLiteral("Caption Editor"), QStringLiteral("text.bubble"), {}, m_topBar);
    m_editButton = new LumaroBackHoverIconButton(
        QStringLiteral("Edit Project"), QStringLiteral("square.and.pencil"), QPointF(0, -1), m_topBar);
    bar->addWidget(m_captionButton, 0, Qt::AlignTop);
    bar->addWidget(m_editButton, 0, Qt::AlignTop);
    connect(m_captionButton, &QAbstractButton::clicked, this, [this] {
        if (m_inputs.onOpenCaptionEditor)
            m_inputs.onOpenCaptionEditor();
    });
    connect(m_editButton, &QAbstractButton::clicked, this, [this] {
        if (m_inputs.onEditProject)
            m_inputs.onEditProject();
    });
    layout->addWidget(m_topBar);
    m_topDivider = new QWidget(this);
    m_topDivider->setFixedHeight(1);
    // Filled with its palette's window colour (the hairline), or it would never be drawn.
    m_topDivider->setAutoFillBackground(true);
    layout->addWidget(m_topDivider);

    m_model = new ClipListModel(this);
    m_list = new ClipListView(this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new ClipListDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    // Reached by Tab; a click chooses its row and gives the list the keyboard, as item views do
    // (without the ring, which shows once a key is used there).
    m_list->setFocusPolicy(Qt::StrongFocus);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    lumaroScrollIndicatorBottomReserve(m_list, 56);
    layout->addWidget(m_list, 1);
    connect(m_list, &QAbstractItemView::clicked, this, &ClipListPanel::activate);
    connect(m_list, &ClipListView::chosenByKey, this, &ClipListPanel::activate);
    m_hover = new RowHoverFade(m_list);
    static_cast<ClipListDelegate*>(m_list->itemDelegate())->setHoverFade(m_hover);
    // The row under the pointer takes the hover look only while it is enabled.
    connect(m_list, &QAbstractItemView::entered, this, [this](const QModelIndex& index) {
        m_hover->setHoveredRow(index.isValid() && (m_model->flags(index) & Qt::ItemIsEnabled) ? index.row() : -1);
    });
    m_list->viewport()->installEventFilter(this);
    m_pinned = new PinnedSectionHeader(m_list, m_list->viewport());
    m_pinned->hide();
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &ClipListPanel::updatePinnedHeader);
    connect(m_model, &QAbstractItemModel::modelReset, this,
        [this] { QTimer::singleShot(0, this, &ClipListPanel::updatePinnedHeader); });
    lumaroForegroundScrim(this, 0, 88);
}

void ClipListPanel::setInputs(const Inputs& inputs)
{
    const bool selectionChanged = !m_hasInputs || inputs.selectedClipID != m_inputs.selectedClipID
        || inputs.isFullVersionSelected != m_inputs.isFullVersionSelected || inputs.project.id != m_inputs.project.id;
    m_inputs = inputs;
    m_hasInputs = true;
    const LumaroLanguage lang = inputs.language;
    const bool chrome = !inputs.isFullScreenToolbarMode;
    m_topBar->setVisible(chrome);
    m_topDivider->setVisible(chrome);
    m_captionButton->setVisible(inputs.showsInspectorActions);
    m_editButton->setVisible(inputs.showsInspectorActions);
    const bool hasMedia = inputs.project.hasExistingMediaFile();
    const QString captionTitle = localized(lang, "Caption Editor");
    m_captionButton->setTitle(captionTitle);
    m_captionButton->setToolTip(hasMedia ? captionTitle : localized(lang, "Add media before editing captions."));
    m_captionButton->setOpacity(hasMedia ? 1.0 : 0.34);
    const QString editTitle = localized(lang, "Edit Project");
    m_editButton->setTitle(editTitle);
    m_editButton->setToolTip(editTitle);
    QPalette divider = m_topDivider->palette();
    divider.setColor(QPalette::Window, LumaroStyle::hairline(LumaroStyle::colorScheme(this)));
    m_topDivider->setPalette(divider);

    m_model->setContents({ inputs.project, inputs.selectedClipID, inputs.isFullVersionSelected, lang });
    if (selectionChanged)
        followSelection();
    if (const int hovered = m_hover->hoveredRow();
        hovered >= 0 && !(m_model->flags(m_model->index(hovered)) & Qt::ItemIsEnabled))
        m_hover->setHoveredRow(-1); // a row that became disabled loses its hover look
    if (selectionChanged) {
        // Before the panel is shown its sizes are not known yet: scroll when it is.
        m_scrollPending = !isVisible();
        if (!m_scrollPending) {
            scrollToSelection();
            // The list places its rows on a timer: scroll again once they are placed.
            QTimer::singleShot(0, this, [this] { scrollToSelection(); });
        }
    }
    // The panel's own background and edge don't change with its inputs; the list, the bar and its
    // buttons draw their own changes.
}

void ClipListPanel::activate(const QModelIndex& index)
{
    if (!index.isValid() || !(m_model->flags(index) & Qt::ItemIsEnabled))
        return;
    // The room under the last row is not part of it.
    if (ClipListDelegate::isLastRow(index) && m_lastClick
        && m_lastClick->y() > m_list->visualRect(index).bottom() - listPaddingBottom)
        return;
    const auto kind = m_model->kind(index.row());
    if (kind == ClipListModel::RowKind::fullVersion) {
        if (m_inputs.onSelectFullVersion)
            m_inputs.onSelectFullVersion();
    } else if (kind == ClipListModel::RowKind::clip) {
        const int i = index.row() - ClipListModel::firstClipRow;
        if (i >= 0 && i < m_inputs.project.clips.size() && m_inputs.onSelect)
            m_inputs.onSelect(m_inputs.project.clips[i]);
    }
}

void ClipListPanel::holdRowPlacementFor(int ms)
{
    m_holdRowPlacement.setRemainingTime(ms);
    if (!m_holdingRowPlacement) {
        m_holdingRowPlacement = true;
        m_list->installEventFilter(this);
    }
}

bool ClipListPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::Timer && m_holdingRowPlacement) {
        // The view's timers fire again until they are served: held, they are served later.
        if (!m_holdRowPlacement.hasExpired())
            return true;
        m_holdingRowPlacement = false;
        m_list->removeEventFilter(this);
    }
    if (watched == m_list->viewport()) {
        if (event->type() == QEvent::MouseButtonRelease)
            m_lastClick = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (event->type() == QEvent::Leave)
            m_hover->setHoveredRow(-1);
        else if (event->type() == QEvent::MouseMove
            && !m_list->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()).isValid())
            m_hover->setHoveredRow(-1);
    }
    return QWidget::eventFilter(watched, event);
}

void ClipListPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_scrollPending)
        return;
    m_scrollPending = false;
    QTimer::singleShot(0, this, [this] { scrollToSelection(); });
}

void ClipListPanel::updatePinnedHeader()
{
    // The header of the section under the top edge stays there once its own row has scrolled up,
    // while its section's rows scroll beneath it. It never covers its section's last row: that row
    // pushes it up and out as it arrives, so a header never stands over a section emptied beneath
    // it (the project's section holds one row: its header leaves with it).
    const QModelIndex projectHeader = m_model->index(0);
    const QModelIndex clipsHeader = m_model->index(2);
    const QRect clipsRect = m_list->visualRect(clipsHeader);
    int row = -1;
    int lastRow = -1;
    QRect headerRect;
    if (clipsHeader.isValid() && clipsRect.isValid() && clipsRect.top() < 0) {
        row = 2;
        headerRect = clipsRect;
        lastRow = m_model->rowCount() - 1;
    } else if (projectHeader.isValid() && m_list->visualRect(projectHeader).top() < 0) {
        row = 0;
        headerRect = m_list->visualRect(projectHeader);
        lastRow = 1;
    }
    const int top = row < 0 ? 0 : std::min(0, m_list->visualRect(m_model->index(lastRow)).top() - headerRect.height());
    // Where it would scroll to anyway, the header's own row shows it.
    if (row < 0 || top <= headerRect.top()) {
        m_pinnedRow = -1;
        m_pinnedOffset = 0;
        m_pinned->hide();
        return;
    }
    m_pinnedRow = row;
    m_pinnedOffset = top;
    static_cast<PinnedSectionHeader*>(m_pinned)->row = row;
    m_pinned->setGeometry(0, top, m_list->viewport()->width(), headerRect.height());
    m_pinned->show();
    m_pinned->raise();
    m_pinned->update();
}

void ClipListPanel::followSelection()
{
    const int row = m_model->selectedRow();
    if (row < 0 || (m_list->currentIndex().isValid() && m_list->currentIndex().row() == row))
        return;
    // Scrolling is the panel's own (it centres the chosen row).
    const bool autoScroll = m_list->hasAutoScroll();
    m_list->setAutoScroll(false);
    m_list->selectionModel()->setCurrentIndex(m_model->index(row), QItemSelectionModel::NoUpdate);
    m_list->setAutoScroll(autoScroll);
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(m_list, QAccessible::SelectionWithin);
        QAccessible::updateAccessibility(&changed);
    }
}

void ClipListPanel::scrollToSelection()
{
    const int row = m_model->selectedRow();
    if (row < 0)
        return;
    m_list->scrollTo(m_model->index(row), QAbstractItemView::PositionAtCenter);
}

void ClipListPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const ColorScheme scheme = LumaroStyle::colorScheme(this);
    painter.fillRect(rect(), LumaroStyle::contentsPanelBackground(scheme));
    painter.fillRect(QRect(0, 0, 1, height()), LumaroStyle::hairline(scheme));
}

} // namespace lumaro
