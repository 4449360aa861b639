#pragma once

#include "model/ClipProject.h"
#include "support/LumaroLanguage.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/study/ClipListView.h"
#include "ui/study/DimmableButton.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QHash>
#include <QStyledItemDelegate>
#include <QUuid>
#include <QVariantAnimation>
#include <QDeadlineTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QAbstractItemView;

namespace lumaro {

// Rows of the contents panel: the "Project" header, the full-version row, the "Clips" header
// with its count, then one row per clip (or the "No clips" state). Rows are painted by a
// delegate, so thousands of clips build no widgets.
class ClipListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class RowKind { projectHeader, fullVersion, clipsHeader, clip, emptyClips };
    enum Role {
        KindRole = Qt::UserRole + 1,
        TitleRole,
        SubtitleRole,
        DetailRole,
        SelectedRole,
        BadgeRole,
        ClipIDRole,
        // What a screen reader says of a row beside its title: times, mark, "Now Playing".
        AccessibleDetailRole,
    };
    static constexpr int firstClipRow = 3;

    explicit ClipListModel(QObject* parent = nullptr);

    struct Contents {
        ClipProject project;
        std::optional<QUuid> selectedClipID;
        bool isFullVersionSelected = false;
        LumaroLanguage language = LumaroLanguage::english;
        // The chosen clip (or the full version) is what the player plays now: only its row is
        // read as playing, not the one chosen while another project or nothing plays.
        bool selectionPlays = false;
    };
    void setContents(const Contents& contents);
    const Contents& contents() const { return m_contents; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    RowKind kind(int row) const;
    // Rows that can be chosen (the full version and the clips), skipping the headers.
    bool isChoosable(int row) const;
    // The row of a clip, of the full version, or of the selection (-1: none).
    int rowOfClip(const QUuid& id) const;
    int selectedRow() const;
    // The Han forms the project's lines show (none when they don't tell).
    std::optional<LumaroStyle::HanForms> hanForms() const { return m_hanForms; }

private:
    Contents m_contents;
    std::optional<LumaroStyle::HanForms> m_hanForms;
    mutable qsizetype m_lastFoundClip = -1;
    QString m_fullVersionDetail;
    QString m_fullVersionSubtitle;
    bool m_mediaFileExists = false; // the full version row can be chosen
};

// The hover highlight of the contents panel's rows: it fades in on the row under the pointer and
// out on the row it left, ease-out over 0.12 s. Only enabled rows take it.
class RowHoverFade : public QObject {
    Q_OBJECT
public:
    static constexpr int durationMs = 120;
    explicit RowHoverFade(QAbstractItemView* view);
    void setHoveredRow(int row);
    int hoveredRow() const { return m_row; }
    // How far the highlight of `row` is shown, 0 to 1.
    double progress(int row) const;

private:
    void updateRow(int row);

    QAbstractItemView* m_view;
    QVariantAnimation* m_animation;
    int m_row = -1;
    int m_fadingRow = -1;
    double m_in = 0;
    double m_out = 0;
    double m_outStart = 0;
};

class ClipListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void setHoverFade(const RowHoverFade* fade) { m_fade = fade; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Height of a clip row whose title is `title` in a list `width` wide (the first clip row
    // also carries its section's top padding).
    static int clipRowHeight(const QString& title, int width);
    static int headerRowHeight();
    // The lines a row title shows in `width`: from its start, wrapped, the last one elided.
    static QStringList shownLines(const QString& text, const QFont& font, int width, int maxLines);
    static QFont titleFont();
    // The last row carries the room under the list, so that it can scroll clear of the bottom fade and the
    // player bar.
    static bool isLastRow(const QModelIndex& index);
    static constexpr int roomUnderList = 88;
    static int fullVersionRowHeight(const QString& title, int width, const QString& detail = QString());

private:
    const RowHoverFade* m_fade = nullptr;
    mutable std::shared_ptr<QHash<QString, int>> m_heightOfTitle;
    mutable int m_heightWidth = -1;
};

// The study screen's column of what can be played: the whole media file and the clips.
class ClipListPanel : public QWidget {
    Q_OBJECT
public:
    static inline const QString selectedFullVersionScrollID = QStringLiteral("lumaro.fullVersion");
    static constexpr int topBarHeight = 54;

    struct Inputs {
        ClipProject project;
        std::optional<QUuid> selectedClipID;
        bool isFullVersionSelected = false;
        bool showsInspectorActions = true;
        bool isFullScreenToolbarMode = false;
        LumaroLanguage language = LumaroLanguage::english;
        bool selectionPlays = false; // see ClipListModel::Contents
        std::function<void()> onEditProject;
        std::function<void()> onOpenCaptionEditor;
        std::function<void()> onSelectFullVersion;
        std::function<void(const ClipEntry&)> onSelect;
    };

    explicit ClipListPanel(QWidget* parent = nullptr);

    void setInputs(const Inputs& inputs);
    const Inputs& inputs() const { return m_inputs; }

    ClipListView* listView() const { return m_list; }
    ClipListModel* model() const { return m_model; }
    QWidget* topBar() const { return m_topBar; }
    DimmableBackHoverIconButton* captionEditorButton() const { return m_captionButton; }
    LumaroBackHoverIconButton* editProjectButton() const { return m_editButton; }
    // The section header kept at the top while its rows scroll beneath it; -1: none shown.
    int pinnedHeaderRow() const { return m_pinnedRow; }
    // How far its section's last row has pushed the pinned header up (0 or negative).
    int pinnedHeaderOffset() const { return m_pinnedOffset; }
    RowHoverFade* hoverFade() const { return m_hover; }
    // The list places its rows on a timer after a change: while the screen slides in as a picture,
    // it waits, and goes on when the slide is over.
    void holdRowPlacementFor(int ms);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void activate(const QModelIndex& index);
    void scrollToSelection();
    // Keeps the keyboard's current row on the chosen one while the list is not being moved by keys.
    void followSelection();
    void updatePinnedHeader();

    Inputs m_inputs;
    bool m_hasInputs = false;
    QDeadlineTimer m_holdRowPlacement { QDeadlineTimer::Forever };
    bool m_holdingRowPlacement = false;
    QWidget* m_topBar = nullptr;
    QWidget* m_topDivider = nullptr;
    DimmableBackHoverIconButton* m_captionButton = nullptr;
    LumaroBackHoverIconButton* m_editButton = nullptr;
    ClipListView* m_list = nullptr;
    ClipListModel* m_model = nullptr;
    QWidget* m_pinned = nullptr;
    int m_pinnedRow = -1;
    int m_pinnedOffset = 0;
    RowHoverFade* m_hover = nullptr;
    bool m_scrollPending = false;
    std::optional<QPoint> m_lastClick;
};

} // namespace lumaro
