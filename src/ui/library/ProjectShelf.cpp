#include "ui/library/ProjectShelf.h"

#include "ui/kit/ContextMenu.h"
#include "ui/kit/KitAccessibility.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/kit/ProjectCover.h"
#include "ui/kit/TagChip.h"
#include "ui/l10n/LocalizedNames.h"
#include "ui/l10n/LumaroLocalization.h"
#include "ui/library/LibraryText.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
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

ProjectCard::ProjectCard(const ClipProject& project, LumaroLanguage language, std::function<void()> open,
    std::function<void()> edit, std::function<void()> remove, QWidget* parent)
    : QWidget(parent)
    , m_project(project)
    , m_language(language)
    , m_text(ProjectCardText::make(project, language))
    , m_hanForms(lumaro::projectHanForms(project))
    , m_open(std::move(open))
{
    // Before anything asks for the card's interface (naming it does).
    installAccessibleFactoryOnce(&projectCardAccessibleFactory);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setToolTip(m_project.name);
    setAccessibleName(m_project.name);
    setCursor(Qt::PointingHandCursor);

    auto* cover = new ProjectMediaCover(project, QSizeF(coverWidth, coverHeight), language, this);
    const QMargins shadow = ProjectMediaCover::shadowMargins();
    cover->setGeometry(padding - shadow.left(), padding - shadow.top(), coverWidth + shadow.left() + shadow.right(),
        coverHeight + shadow.top() + shadow.bottom());
    cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_cover = cover;

    // Lines, fonts and cut texts are made once; the card only paints them. The fonts are kept:
    // a font no one holds is dropped from Qt's font cache after a while, and matching it again
    // (fallbacks for Han and kana included) took a frame of the library's fade.
    m_nameFont = textFont(nameFont(), m_text.name);
    m_nameLines = wrappedLines(m_text.name, m_nameFont, textWidth, 2);
    m_chipFont = TagChip::chipFont();
    int x = 0;
    for (const QString& chip : std::as_const(m_text.chips)) {
        const int room = textWidth - x;
        if (room <= 12)
            break;
        const QSize natural = TagChip::chipSize(chip);
        m_chipRects << QRect(padding + x, 0, std::min(natural.width(), room), natural.height());
        x += m_chipRects.last().width() + 4;
        m_chipLines << elidedLine(chip, m_chipFont, m_chipRects.last().width() - 2 * TagChip::horizontalPadding);
    }
    for (const QString& line : { m_text.clipCount, m_text.mediaLine }) {
        const QFont font = textFont(detailFont(), line);
        m_detailLines.append({ font, elidedLine(line, font, textWidth) });
    }

    m_menu = lumaroContextMenu(this,
        {
            LumaroContextMenuItem::button(
                localized(language, "Open"), LumaroContextMenuItem::Role::standard, true, m_open),
            LumaroContextMenuItem::button(
                localized(language, "Edit"), LumaroContextMenuItem::Role::standard, true, std::move(edit)),
            LumaroContextMenuItem::divider(),
            LumaroContextMenuItem::button(
                localized(language, "Delete"), LumaroContextMenuItem::Role::destructive, true, std::move(remove)),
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
            painter.drawText(
                QRectF(padding, y, textWidth, nameLine), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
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
            painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, m_chipLines[i]);
        }
        y += m_chipRects.first().height();
    }
    painter.setPen(LumaroStyle::secondaryText(scheme));
    const int detailLine = lineHeight(detailFont());
    for (const DetailLine& line : std::as_const(m_detailLines)) {
        y += blockSpacing;
        if (shown(QRectF(padding, y, textWidth, detailLine))) {
            painter.setFont(line.font);
            painter.drawText(QRectF(padding, y, textWidth, detailLine),
                Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line.text);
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

namespace {

// Whether a card built for `shown` would show `project` as it is: a pass counted in a clip, or the
// record's modification time, change nothing a card shows.
bool showsSame(const ClipProject& shown, const ClipProject& project, LumaroLanguage language)
{
    if (shown.id != project.id || shown.clips.size() != project.clips.size())
        return false;
    ClipProject a = shown;
    ClipProject b = project;
    a.clips = b.clips = {};
    a.updatedAt = b.updatedAt = {};
    a.lastStudiedAt = b.lastStudiedAt = {};
    if (!(a == b) || !(ProjectCardText::make(shown, language) == ProjectCardText::make(project, language)))
        return false;
    // The lines choose the Han forms of the name and the cover.
    for (qsizetype i = 0; i < project.clips.size(); ++i)
        if (shown.clips[i].text != project.clips[i].text)
            return false;
    return true;
}

} // namespace

void ProjectShelfSection::setProjects(const QList<ClipProject>& projects, LumaroLanguage language)
{
    // The store changes on every pass of a playing clip; rebuilding every card each time costs more
    // than the playing does.
    const bool same = !m_cards.isEmpty() && language == m_inputs.language && projects.size() == m_cards.size()
        && std::equal(projects.cbegin(), projects.cend(), m_cards.cbegin(),
            [language](const ClipProject& project, const ProjectCard* card) {
                return showsSame(card->project(), project, language);
            });
    m_inputs.projects = projects;
    m_inputs.language = language;
    if (same)
        return;
    // The store changes on every pass of a playing clip: the keyboard stays on its project's new
    // card (deleted with the focus, the old card would leave it nowhere).
    std::optional<QUuid> focusedProject;
    for (ProjectCard* card : std::as_const(m_cards)) {
        if (card->hasFocus()) {
            focusedProject = card->project().id;
            card->clearFocus();
        }
    }
    qDeleteAll(m_cards);
    m_cards.clear();
    m_cards.reserve(projects.size());
    for (const ClipProject& project : projects) {
        // The callbacks hold the id and the record, never the card: a card may be gone when a
        // menu entry of it is chosen.
        const QUuid id = project.id;
        auto open = m_inputs.openProject;
        auto edit = m_inputs.editProject;
        auto remove = m_inputs.deleteProject;
        auto* card = new ProjectCard(
            project, language,
            [open, id] {
                if (open)
                    open(id);
            },
            [edit, id] {
                if (edit)
                    edit(id);
            },
            [remove, project] {
                if (remove)
                    remove(project);
            },
            this);
        card->show();
        m_cards << card;
        if (focusedProject == id)
            card->setFocus(Qt::OtherFocusReason);
    }
    placeCards();
    updateGeometry();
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
