#pragma once

#include "model/ClipProject.h"
#include "support/LumaroLanguage.h"
#include "ui/kit/ProjectArtwork.h"

#include <QAbstractButton>
#include <QDialog>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QVariantAnimation;

namespace lumaro {

class LumaroButton;
class LumaroContextMenuPresenter;
enum class ProjectRemovalConfirmation;

// Where each chip of a wrapping row goes: chips left to right, a new line when the next one
// would pass the width (the first chip of a line is never moved, so an over-wide chip overflows
// alone). The row always claims the whole width.
struct TagChipFlowLayout {
    QSize size;
    QList<QPoint> origins;

    static TagChipFlowLayout layout(double width, const QList<QSize>& sizes, int spacing);
    // Width used when none is offered.
    static constexpr int defaultWidth = 424;
};

// The accent ring and glow over a text field while the pointer is on it and it has no focus.
// A sibling laid over the field (the glow reaches past the field's edges); it takes no input.
class TextFieldHoverRing : public QWidget {
    Q_OBJECT
public:
    static constexpr double cornerRadius = 6;
    static constexpr double strokeOpacity = 0.38;
    static constexpr double glowOpacity = 0.16;
    static constexpr double glowRadius = 5;

    explicit TextFieldHoverRing(QLineEdit* field);

    static bool showsRing(bool hovered, bool focused) { return hovered && !focused; }
    bool isHovered() const { return m_hovered; }
    // Whether the ring is (or is fading in to being) shown.
    bool isShown() const;
    // 0 hidden … 1 shown; a hover change fades over the kit's hover time, a focus change is at once.
    double visibility() const { return m_visibility; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void update(bool animated);
    void followField();

    QLineEdit* m_field;
    QVariantAnimation* m_animation;
    bool m_hovered = false;
    double m_visibility = 0;
};

// The chips of the draft tags, wrapped over as many lines as they need.
class TagChipFlow : public QWidget {
    Q_OBJECT
public:
    explicit TagChipFlow(int spacing, QWidget* parent = nullptr);
    void setChips(const QList<QWidget*>& chips);
    QList<QWidget*> chips() const { return m_chips; }
    // The width the chips are measured at until a layout has given the row its own.
    void setMeasureWidth(int width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<QSize> sizes() const;
    int measureWidth() const;
    int m_spacing;
    int m_measureWidth = TagChipFlowLayout::defaultWidth;
    QList<QWidget*> m_chips;
};

// One draft tag with its remove button ("Remove tag <tag>").
class EditableTagChip : public QWidget {
    Q_OBJECT
public:
    EditableTagChip(
        const QString& title, const QString& removeLabel, std::function<void()> remove, QWidget* parent = nullptr);
    QString title() const { return m_title; }
    QAbstractButton* removeButton() const { return m_remove; }
    QSize sizeHint() const override;
    // Titles longer than this are cut, so one tag can never widen the sheet.
    static constexpr int maximumTitleWidth = 300;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QAbstractButton* m_remove;
};

// The large cover button of the sheet: the picture or a placeholder, and a pill that reads
// "Choose Cover" or "Change Cover". Its context menu chooses or removes the cover.
class ProjectCoverEditor : public QAbstractButton {
    Q_OBJECT
public:
    ProjectCoverEditor(
        LumaroLanguage language, std::function<void()> choose, std::function<void()> remove, QWidget* parent = nullptr);
    void setProject(const ClipProject& project, const std::optional<QString>& coverPath);
    QString pillText() const { return m_pillText; }
    std::optional<QString> coverPath() const { return m_coverPath; }
    LumaroContextMenuPresenter* contextMenu() const { return m_menu; }
    bool isHovered() const { return m_hovered; }

    static constexpr int coverWidth = 172;
    static constexpr int coverHeight = 244;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    LumaroLanguage m_language;
    std::function<void()> m_choose;
    std::function<void()> m_remove;
    ClipProject m_project;
    std::optional<QString> m_coverPath;
    QString m_pillText;
    bool m_hovered = false;
    LumaroContextMenuPresenter* m_menu = nullptr;
    ProjectArtworkPainter m_artwork;
};

// One import row: symbol, title, file name (cut in the middle), the import or replace button
// and, while the file exists, "Remove".
class ProjectImportRow : public QWidget {
    Q_OBJECT
public:
    ProjectImportRow(const QString& title, std::function<void()> action, std::function<void()> remove,
        LumaroLanguage language, QWidget* parent = nullptr);
    void setState(const QString& value, const QString& symbol, const QString& actionTitle, bool showsRemove);

    QString title() const { return m_title; }
    QString value() const { return m_value; }
    QString symbol() const { return m_symbol; }
    LumaroButton* actionButton() const { return m_action; }
    LumaroButton* removeButton() const { return m_removeButton; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QString m_value;
    QString m_symbol;
    LumaroLanguage m_language;
    QLabel* m_valueLabel = nullptr;
    QWidget* m_symbolView = nullptr;
    LumaroButton* m_action = nullptr;
    LumaroButton* m_removeButton = nullptr;
};

// The question before a removal: title, message, Cancel (Escape) and Remove (Return).
class ProjectRemovalConfirmationSheet : public QDialog {
    Q_OBJECT
public:
    ProjectRemovalConfirmationSheet(ProjectRemovalConfirmation removal, LumaroLanguage language,
        std::function<void()> onCancel, std::function<void()> onConfirm, QWidget* parent = nullptr);
    ProjectRemovalConfirmation removal() const { return m_removal; }
    QString titleText() const;
    QString messageText() const;
    LumaroButton* cancelButton() const { return m_cancel; }
    LumaroButton* removeButton() const { return m_confirm; }

    static QString title(ProjectRemovalConfirmation removal, LumaroLanguage language);
    static QString message(ProjectRemovalConfirmation removal, LumaroLanguage language);

    void cancel();
    void confirm();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    ProjectRemovalConfirmation m_removal;
    LumaroLanguage m_language;
    std::function<void()> m_onCancel;
    std::function<void()> m_onConfirm;
    LumaroButton* m_cancel = nullptr;
    LumaroButton* m_confirm = nullptr;
    bool m_answered = false;
};

} // namespace lumaro
