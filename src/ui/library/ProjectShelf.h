#pragma once

#include "model/ClipProject.h"
#include "support/LumaroLanguage.h"
#include "ui/kit/LumaroStyle.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

namespace lumaro {

class LumaroContextMenuPresenter;

// The texts of one card.
struct ProjectCardText {
    QString name;
    QStringList chips; // up to two tags as stored, then "+N" for the rest
    QString clipCount; // "%d clips"
    QString mediaLine; // "%@ - %@": media kind (lower case) or "no media", and the last study

    static ProjectCardText make(const ClipProject& project, LumaroLanguage language, const QLocale& locale = QLocale());
    bool operator==(const ProjectCardText&) const = default;
};

// One project card: cover, name (two lines at most), tag chips, clip count and media line. A
// click anywhere opens the project; the context menu offers Open, Edit and Delete.
class ProjectCard : public QWidget {
    Q_OBJECT
public:
    ProjectCard(const ClipProject& project, LumaroLanguage language, std::function<void()> open,
        std::function<void()> edit, std::function<void()> remove, QWidget* parent = nullptr);

    const ClipProject& project() const { return m_project; }
    const ProjectCardText& text() const { return m_text; }
    bool isHovered() const { return m_hovered; }
    // Unlit once the pointer is no longer over it: the shelf scrolled under a resting pointer (by
    // keys) sends no leave to the card it moved away.
    void refreshHover();
    LumaroContextMenuPresenter* contextMenu() const { return m_menu; }
    // Opens the project, as a click does.
    void open();

    static constexpr int cardWidth = 176;
    static constexpr int padding = 14;
    static constexpr int coverWidth = 148;
    static constexpr int coverHeight = 222;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int nameHeight() const;
    // The kit's fonts in the Han forms of the card's own text (its project's language).
    QFont textFont(const QFont& font, const QString& text) const;

    ClipProject m_project;
    LumaroLanguage m_language;
    ProjectCardText m_text;
    QFont m_nameFont;
    QStringList m_nameLines;
    QFont m_chipFont;
    QStringList m_chipLines; // cut to their chips
    struct DetailLine {
        QFont font;
        QString text; // cut to the card
    };
    QList<DetailLine> m_detailLines;
    std::optional<LumaroStyle::HanForms> m_hanForms;
    QList<QRect> m_chipRects; // x and size; y follows the name
    std::function<void()> m_open;
    bool m_hovered = false;
    bool m_pressed = false;
    LumaroContextMenuPresenter* m_menu = nullptr;
    QWidget* m_cover = nullptr;
};

// The grid of cards: as many 176-wide columns as fit, 34 apart, rows 26 apart, in the given order.
class ProjectShelfSection : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QList<ClipProject> projects;
        LumaroLanguage language = LumaroLanguage::english;
        std::function<void(const QUuid&)> openProject;
        std::function<void(const QUuid&)> editProject;
        std::function<void(const ClipProject&)> deleteProject;
    };
    explicit ProjectShelfSection(Inputs inputs, QWidget* parent = nullptr);

    void setProjects(const QList<ClipProject>& projects, LumaroLanguage language);
    QList<ProjectCard*> cards() const { return m_cards; }
    // Columns that fit a width.
    static int columnCount(int width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeCards();

    Inputs m_inputs;
    QList<ProjectCard*> m_cards;
};

} // namespace lumaro
