#include "ui/library/ProjectShelf.h"

#include "ui/kit/ContextMenu.h"
#include "ui/kit/KitAccessibility.h"
#include "ui/kit/LineBreaks.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/kit/ProjectCover.h"
#include "ui/kit/TagChip.h"
#include "ui/kit/TextLines.h"
#include "ui/l10n/LocalizedNames.h"
#include "ui/l10n/LumaroLocalization.h"
#include "ui/library/LibraryText.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCursor>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <optional>

namespace lumaro {

ProjectCardText ProjectCardText::make(const ClipProject& project, LumaroLanguage language, const QLocale& locale)
{
    ProjectCardText text;
    text.name = project.name;
    const qsizetype tags = project.tags.size();
    for (qsizetype i = 0; i < std::min<qsizetype>(tags, 2); ++i)
        text.chips << project.tags[i];
    if (tags > 2)
        text.chips << QStringLiteral("+") + QString::number(tags - 2);
    text.clipCount = format(language, "%d clips", { qint64(project.clips.size()) });
    const QString mediaType = project.mediaFileType
        ? locale.toLower(localizedDisplayName(*project.mediaFileType, language))
        : localized(language, "no media");
    const QString lastStudied = project.lastStudiedAt
        ? format(language, "last %@", { abbreviatedMonthDay(project.lastStudiedAt->toLocalTime().date(), locale) })
        : localized(language, "not studied");
    text.mediaLine = format(language, "%@ - %@", { mediaType, lastStudied });
    return text;
}

namespace {

constexpr int textWidth = ProjectCard::coverWidth;
constexpr int blockSpacing = 4;
constexpr int stackSpacing = 12;

QFont nameFont()
{
    return LumaroStyle::font(TextStyle::callout, QFont::DemiBold);
}
QFont detailFont()
{
    return LumaroStyle::font(TextStyle::caption);
}

int lineHeight(const QFont& font)
{
    return qCeil(QFontMetricsF(font).height());
}

} // namespace

namespace {

// A card for a screen reader: a button named by its project, its lines as description; pressing
// it opens the project.
class ProjectCardAccessible : public QAccessibleWidget {
public:
    explicit ProjectCardAccessible(ProjectCard* card)
        : QAccessibleWidget(card, QAccessible::Button)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Description) {
            const ProjectCardText& text = card()->text();
            QStringList lines = text.chips;
            lines << text.clipCount << text.mediaLine;
            lines.removeAll(QString());
            return lines.join(QLatin1Char('\n'));
        }
        return QAccessibleWidget::text(t);
    }

    // The part of the card that shows: a tool that clicks a card's centre reaches the card, not the
    // player bar over its lower half.
    QRect rect() const override { return accessibleShownRect(widget(), widget()->rect()); }

    QStringList actionNames() const override
    {
        return QStringList { pressAction() } + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override
    {
        if (name == pressAction())
            card()->open();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    ProjectCard* card() const { return static_cast<ProjectCard*>(widget()); }
};

QAccessibleInterface* projectCardAccessibleFactory(const QString&, QObject* object)
{
    if (auto* card = qobject_cast<ProjectCard*>(object))
        return new ProjectCardAccessible(card);
    return nullptr;
}

} // namespace

namespace {

// Widths of a card's chips in one row of `width`: a "+N" chip keeps its own width (it tells that
// there are more), and the tags share the rest, a short tag keeping its own width; a tag cut to
// its share ends in "…".
QList<int> chipWidths(const QList<int>& natural, bool endsWithCount, int width)
{
    const qsizetype count = natural.size();
    if (count == 0)
        return {};
    constexpr int spacing = 4;
    const qsizetype tags = endsWithCount ? count - 1 : count;
    int room = width - spacing * int(count - 1) - (endsWithCount ? natural.last() : 0);
    room = std::max(0, room);
    QList<int> widths = natural;
    int wanted = 0;
    for (qsizetype i = 0; i < tags; ++i)
        wanted += natural[i];
    if (wanted <= room)
        return widths;
    if (tags == 1) {
        widths[0] = room;
    } else if (tags == 2) {
        const int share = room / 2;
        if (natural[0] <= share) {
            widths[1] = room - natural[0];
        } else if (natural[1] <= share) {
            widths[0] = room - natural[1];
        } else {
            widths[0] = share;
            widths[1] = room - share;
        }
    }
    return widths;
}

// Whether two copies of a project draw the same cover tile.
bool sameCover(const ClipProject& a, const ClipProject& b)
{
    return a.id == b.id && a.name == b.name && a.photoPath == b.photoPath && a.mediaFileType == b.mediaFileType
        && a.captionFileType == b.captionFileType && a.processStatus == b.processStatus;
}

} // namespace

ProjectCard::ProjectCard(const ClipProject& project, LumaroLanguage language, std::function<void()> open,
    std::function<void()> edit, std::function<void()> remove, QWidget* parent)
    : QWidget(parent)
    , m_project(project)
    , m_language(language)
    , m_text(ProjectCardText::make(project, language))
    , m_hanForms(lumaro::projectHanForms(project))
    , m_open(std::move(open))
    , m_edit(std::move(edit))
    , m_remove(std::move(remove))
{
    // Before anything asks for the card's interface (naming it does).
    installAccessibleFactoryOnce(&projectCardAccessibleFactory);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);

    m_cover = new ProjectMediaCover(project, QSizeF(coverWidth, coverHeight), language, this);
    const QMargins shadow = ProjectMediaCover::shadowMargins();
    m_cover->setGeometry(padding - shadow.left(), padding - shadow.top(), coverWidth + shadow.left() + shadow.right(),
        coverHeight + shadow.top() + shadow.bottom());
    m_cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    build();
}

void ProjectCard::setProject(const ClipProject& project, LumaroLanguage language)
{
    // Every counted pass changes the project: most change nothing the card shows.
    ProjectCardText text = ProjectCardText::make(project, language);
    auto hanForms = lumaro::projectHanForms(project);
    const bool coverSame = language == m_language && sameCover(project, m_project);
    const bool same = coverSame && text.name == m_text.name && text.chips == m_text.chips
        && text.clipCount == m_text.clipCount && text.mediaLine == m_text.mediaLine && hanForms == m_hanForms;
    const bool languageChanged = language != m_language;
    m_project = project;
    if (same)
        return;
    m_language = language;
    m_text = std::move(text);
    m_hanForms = hanForms;
    if (!coverSame) {
        m_cover->setProject(project);
        if (languageChanged)
            m_cover->setLanguage(language);
    }
    build();
    update();
}

void ProjectCard::build()
{
    setToolTip(m_project.name);
    setAccessibleName(m_project.name);
    // Lines, fonts and cut texts are made here; the card only paints them. The fonts are kept:
    // a font no one holds is dropped from Qt's font cache after a while, and matching it again
    // (fallbacks for Han and kana included) took a frame of the library's fade.
    m_nameFont = textFont(nameFont(), m_text.name);
    // The kit's lines, drawn by the kit: a joined emoji is one picture, measured as it is drawn.
    const QString name = enoughForLines(m_text.name);
    m_nameLines = name.isEmpty() ? QStringList() : TextLines::layOut(singleLine(name), m_nameFont, textWidth, 2).lines;
    m_chipFont = TagChip::chipFont();
    m_chipRects.clear();
    m_chipLines.clear();
    QList<int> natural;
    for (const QString& chip : std::as_const(m_text.chips))
        natural << TagChip::chipSize(chip).width();
    const QList<int> widths = chipWidths(natural, m_project.tags.size() > 2, textWidth);
    int x = 0;
    for (qsizetype i = 0; i < widths.size(); ++i) {
        const QString& chip = m_text.chips[i];
        m_chipRects << QRect(padding + x, 0, widths[i], TagChip::chipSize(chip).height());
        x += widths[i] + 4;
        m_chipLines << TextLines::layOut(singleLine(chip), m_chipFont, widths[i] - 2 * TagChip::horizontalPadding, 1)
                           .lines.value(0);
    }
    m_detailLines.clear();
    for (const QString& line : { m_text.clipCount, m_text.mediaLine }) {
        const QFont font = textFont(detailFont(), line);
        m_detailLines.append({ font, TextLines::layOut(singleLine(line), font, textWidth, 1).lines.value(0) });
    }

    // The entries call the shelf's callbacks, which look the project up by its id when chosen.
    m_menu = lumaroContextMenu(this,
        {
            LumaroContextMenuItem::button(
                localized(m_language, "Open"), LumaroContextMenuItem::Role::standard, true, m_open),
            LumaroContextMenuItem::button(
                localized(m_language, "Edit"), LumaroContextMenuItem::Role::standard, true, m_edit),
            LumaroContextMenuItem::divider(),
            LumaroContextMenuItem::button(
                localized(m_language, "Delete"), LumaroContextMenuItem::Role::destructive, true, m_remove),
        });
    setFixedSize(sizeHint());
}

QFont ProjectCard::textFont(const QFont& font, const QString& text) const
{
    return LumaroStyle::fontForText(font, text, m_hanForms);
}

int ProjectCard::nameHeight() const
{
    return int(std::max<qsizetype>(1, m_nameLines.size())) * lineHeight(nameFont());
}

QSize ProjectCard::sizeHint() const
{
    int h = padding + coverHeight + stackSpacing + nameHeight();
    if (!m_text.chips.isEmpty())
        h += blockSpacing + TagChip::chipSize(m_text.chips.first()).height();
    h += 2 * (blockSpacing + lineHeight(detailFont())) + padding;
    return { cardWidth, h };
}

void ProjectCard::paintEvent(QPaintEvent* event)
{
    // The player bar over the shelf repaints a strip of the cards under it many times a second:
    // lay out only the texts in the strip (with room for marks and glyphs that reach past their line).
    const QRegion& dirty = event->region();
    const auto shown = [&dirty](const QRectF& line) {
        return dirty.intersects(line.adjusted(-4, -line.height() / 2, 4, line.height() / 2).toAlignedRect());
    };
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = LumaroStyle::colorScheme(this);
    if (m_hovered) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(shape, LumaroStyle::withOpacity(LumaroStyle::selectedRow(scheme), 0.36));
    }
    if (hasFocus()) {
        LumaroStyle::paintFocusRing(painter, QRectF(rect()), 8);
    }

    int y = padding + coverHeight + stackSpacing;
    painter.setFont(m_nameFont);
    painter.setPen(LumaroStyle::primaryText(scheme));
    const int nameLine = lineHeight(nameFont());
    for (const QString& line : std::as_const(m_nameLines)) {
        if (shown(QRectF(padding, y, textWidth, nameLine)))
            TextLines::drawLine(painter, QRectF(padding, y, textWidth, nameLine), line, m_nameFont);
        y += nameLine;
    }
    if (m_nameLines.isEmpty())
        y += nameLine;
    if (!m_chipRects.isEmpty()) {
        y += blockSpacing;
        // Chips as the kit's tag chip draws them: caption text on a capsule, cut to fit.
        painter.setFont(m_chipFont);
        for (qsizetype i = 0; i < m_chipRects.size(); ++i) {
            const QRectF chip = QRectF(m_chipRects[i]).translated(0, y);
            if (!shown(chip))
                continue;
            QPainterPath capsule;
            capsule.addRoundedRect(chip, chip.height() / 2, chip.height() / 2);
            painter.fillPath(capsule, LumaroStyle::chip(scheme));
            painter.setPen(LumaroStyle::primaryText(scheme));
            const QRectF textRect = chip.adjusted(TagChip::horizontalPadding, TagChip::verticalPadding,
                -TagChip::horizontalPadding, -TagChip::verticalPadding);
            TextLines::drawLine(painter, textRect, m_chipLines[i], m_chipFont, Qt::AlignHCenter);
        }
        y += m_chipRects.first().height();
    }
    painter.setPen(LumaroStyle::secondaryText(scheme));
    const int detailLine = lineHeight(detailFont());
    for (const DetailLine& line : std::as_const(m_detailLines)) {
        y += blockSpacing;
        if (shown(QRectF(padding, y, textWidth, detailLine))) {
            painter.setFont(line.font);
            TextLines::drawLine(painter, QRectF(padding, y, textWidth, detailLine), line.text, line.font);
        }
        y += detailLine;
    }
}

void ProjectCard::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void ProjectCard::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void ProjectCard::hideEvent(QHideEvent* event)
{
    m_hovered = false;
    QWidget::hideEvent(event);
}

void ProjectCard::refreshHover()
{
    // Only cleared here: the card that comes under the pointer is lit by the enter event of the
    // pointer's next move, and then also hears it leave.
    const bool hovered = m_hovered && isVisible() && rect().contains(mapFromGlobal(QCursor::pos()));
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    update();
}

void ProjectCard::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && !(event->modifiers() & Qt::MetaModifier)) {
        m_pressed = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ProjectCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        if (rect().contains(event->position().toPoint()) && m_open) {
            // The handler may rebuild the shelf and delete this card.
            const auto open = m_open;
            open();
        }
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ProjectCard::open()
{
    if (!m_open)
        return;
    // The handler may rebuild the shelf and delete this card.
    const auto open = m_open;
    open();
}

void ProjectCard::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && m_open) {
        open();
        return;
    }
    QWidget::keyPressEvent(event);
}

ProjectShelfSection::ProjectShelfSection(Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setProjects(m_inputs.projects, m_inputs.language);
}

void ProjectShelfSection::setProjects(const QList<ClipProject>& projects, LumaroLanguage language)
{
    m_inputs.projects = projects;
    m_inputs.language = language;
    // The store changes on every pass of a playing clip: each project keeps its card, which
    // redraws only what changed. A card built anew would take its open menu and the keyboard
    // with the old one.
    QHash<QUuid, ProjectCard*> previous;
    for (ProjectCard* card : std::as_const(m_cards))
        previous.insert(card->project().id, card);
    const QList<ProjectCard*> before = m_cards;
    m_cards.clear();
    m_cards.reserve(projects.size());
    for (const ClipProject& project : projects) {
        if (ProjectCard* card = previous.take(project.id)) {
            card->setProject(project, language);
            m_cards << card;
            continue;
        }
        // The callbacks hold the id, never the card or a copy of the record: a card may be gone,
        // or show a newer copy, when an entry of its menu is chosen.
        const QUuid id = project.id;
        QPointer<ProjectShelfSection> shelf(this);
        auto* card = new ProjectCard(
            project, language,
            [shelf, id] {
                if (shelf && shelf->m_inputs.openProject)
                    shelf->m_inputs.openProject(id);
            },
            [shelf, id] {
                if (shelf && shelf->m_inputs.editProject)
                    shelf->m_inputs.editProject(id);
            },
            [shelf, id] {
                if (!shelf || !shelf->m_inputs.deleteProject)
                    return;
                if (const ClipProject* listed = shelf->listed(id))
                    shelf->m_inputs.deleteProject(*listed);
            },
            this);
        card->show();
        m_cards << card;
    }
    qDeleteAll(previous);
    // Tab goes through the cards in the order they are shown.
    if (m_cards != before) {
        for (qsizetype i = 1; i < m_cards.size(); ++i)
            QWidget::setTabOrder(m_cards[i - 1], m_cards[i]);
    }
    placeCards();
    // A kept card may have moved from under a resting pointer (or lost it to its menu).
    for (ProjectCard* card : std::as_const(m_cards))
        card->refreshHover();
    updateGeometry();
}

const ClipProject* ProjectShelfSection::listed(const QUuid& id) const
{
    for (const ClipProject& project : m_inputs.projects)
        if (project.id == id)
            return &project;
    return nullptr;
}

int ProjectShelfSection::columnCount(int width)
{
    return std::max(1, (width + 34) / (ProjectCard::cardWidth + 34));
}

int ProjectShelfSection::heightForWidth(int width) const
{
    const int columns = columnCount(width);
    int height = 0;
    for (qsizetype start = 0; start < m_cards.size(); start += columns) {
        int rowHeight = 0;
        for (qsizetype i = start; i < std::min<qsizetype>(start + columns, m_cards.size()); ++i)
            rowHeight = std::max(rowHeight, m_cards[i]->height());
        height += rowHeight + (start > 0 ? 26 : 0);
    }
    return height + 3;
}

QSize ProjectShelfSection::sizeHint() const
{
    // Four cards a row; at another width heightForWidth says how high it is (the hint never reads its
    // own size).
    const int w = 4 * ProjectCard::cardWidth + 3 * 34;
    return { w, heightForWidth(w) };
}

void ProjectShelfSection::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeCards();
}

void ProjectShelfSection::placeCards()
{
    const int columns = columnCount(width());
    int y = 0;
    for (qsizetype start = 0; start < m_cards.size(); start += columns) {
        int rowHeight = 0;
        for (qsizetype i = start; i < std::min<qsizetype>(start + columns, m_cards.size()); ++i) {
            ProjectCard* card = m_cards[i];
            card->move(int(i - start) * (ProjectCard::cardWidth + 34), y);
            rowHeight = std::max(rowHeight, card->height());
        }
        y += rowHeight + 26;
    }
}

} // namespace lumaro
