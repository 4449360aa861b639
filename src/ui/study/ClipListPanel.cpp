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
#include "ui/kit/TextLines.h"
#include "ui/l10n/LumaroLocalization.h"
#include "ui/study/StudyScreenController.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace lumaro {

namespace {

constexpr int rowPaddingH = 8;
constexpr int rowPaddingV = 7;
constexpr int sectionPaddingH = 12;
constexpr int artworkSide = 40;
constexpr int sectionPaddingTop = 12;
constexpr int listPaddingBottom = ClipListDelegate::roomUnderList;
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

// Height of `text` wrapped in `width`, at most `maxLines` lines: each line as high as it is laid out (an
// emoji's font has taller lines), so nothing is drawn past its row.
int wrappedHeight(const QString& text, const QFont& font, int width, int maxLines)
{
    if (text.isEmpty() || width <= 0)
        return QFontMetrics(font).height();
    return TextLines::rowsHeight(singleLine(text), font, width, maxLines);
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
    const ClipList& before = m_contents.project.clips;
    const ClipList& after = contents.project.clips;
    bool sameRows = m_contents.project.id == contents.project.id && before.size() == after.size() && rowCount() > 0;
    QList<int> changedRows;
    // Clips the two lists share (all of them for a new selection in an unchanged project, all but
    // one block after a pass) are the same clips.
    sameRows = sameRows && after.forEachUnshared(before, [&](qsizetype i) {
        const ClipEntry& a = before[i];
        const ClipEntry& b = after[i];
        if (a.id != b.id || a.text != b.text)
            return false;
        if (a.startTime != b.startTime || a.endTime != b.endTime || a.status != b.status)
            changedRows << firstClipRow + int(i);
        return true;
    });
    const int previousSelection = sameRows ? selectedRow() : -1;
    const QString previousSubtitle = m_fullVersionSubtitle;
    const QString previousDetail = m_fullVersionDetail;
    const std::optional<QString> previousPhoto = m_contents.project.photoPath;
    const bool sameLanguage = m_contents.language == contents.language;
    const bool sameFullVersionSelection = m_contents.isFullVersionSelected == contents.isFullVersionSelected;
    const bool mediaExisted = m_mediaFileExists;
    // Told before the rows change: a view notes the row it shows at the top.
    if (!sameRows)
        beginResetModel();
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
        // Whether the chosen row plays is read by a screen reader when it asks, and draws nothing
        // different: play and pause tell no row.
        if (selection != previousSelection)
            changedRows << previousSelection << selection;
        for (const int row : std::as_const(changedRows)) {
            if (row >= firstClipRow)
                Q_EMIT dataChanged(index(row), index(row));
        }
        return;
    }
    m_hanForms = projectHanForms(project);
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
    const ClipList& clips = m_contents.project.clips;
    if (m_lastFoundClip >= 0 && m_lastFoundClip < clips.size() && clips[m_lastFoundClip].id == id)
        return firstClipRow + int(m_lastFoundClip);
    const qsizetype i = clips.indexOfId(id);
    if (i < 0)
        return -1;
    m_lastFoundClip = i;
    return firstClipRow + int(i);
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
            if (m_contents.isFullVersionSelected && m_contents.selectionPlays)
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
            if (m_contents.selectionPlays && m_contents.selectedClipID == std::optional<QUuid>(clip.id))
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
    return TextLines::layOut(singleLine(text), font, width, maxLines).lines;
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
    // Laid out and shaped once (the kit keeps them): shaping anew on every paint made a list's first paint
    // (the end of the page slide) and each hover fade's frames cost milliseconds.
    const int width = int(content.width());
    const QFont shownTitleFont = LumaroStyle::fontForText(titleFont(), title, forms);
    const TextLines titleText = TextLines::layOut(singleLine(title), shownTitleFont, width, 2);
    const int titleHeight = titleText.rowsHeight(shownTitleFont);
    double blockHeight = titleHeight;
    const TextLines subtitleText = TextLines::layOut(singleLine(subtitle), subtitleFont(), width, 1);
    // One line of the interface's own words, as the row's height counts them.
    const int subtitleHeight = QFontMetrics(subtitleFont()).height();
    if (!subtitle.isEmpty())
        blockHeight += 2 + subtitleHeight;
    const int detailLines = fullVersion ? 2 : 1;
    const TextLines detailText = TextLines::layOut(singleLine(detail), clipDetailFont(), width, detailLines);
    const int detailHeight
        = detailLines > 1 ? detailText.rowsHeight(clipDetailFont()) : QFontMetrics(clipDetailFont()).height();
    if (!detail.isEmpty())
        blockHeight += 2 + detailHeight;
    int y = int(std::round(content.center().y() - blockHeight / 2));
    const int left = int(content.left());
    painter->setPen(LumaroStyle::primaryText(scheme));
    titleText.draw(*painter, QRect(left, y, width, titleHeight), shownTitleFont);
    y += titleHeight;
    painter->setPen(LumaroStyle::secondaryText(scheme));
    if (!subtitle.isEmpty()) {
        y += 2;
        subtitleText.draw(*painter, QRect(left, y, width, subtitleHeight), subtitleFont());
        y += subtitleHeight;
    }
    if (!detail.isEmpty()) {
        y += 2;
        detailText.draw(*painter, QRect(left, y, width, detailHeight), clipDetailFont());
    }
    painter->restore();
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

    m_model->setContents(
        { inputs.project, inputs.selectedClipID, inputs.isFullVersionSelected, lang, inputs.selectionPlays });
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
