#pragma once

#include "support/LumaroLanguage.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QStackedLayout;
class QVariantAnimation;

namespace lumaro {

class CaptionAddCaptionsSheet;
class CaptionEditorAudioController;
class CaptionEditorController;
class CaptionEditorEditorPane;
class KeyValueStore;
class LumaroConfirmationDialog;
class LumaroNotificationToast;
class MediaPlayerFactory;
class ProjectStore;

// The root view of one caption-editor window: the project's captions as a draft with the timeline, the segment
// list and the bottom bar, or a placeholder while the project or its media is missing. It answers play/pause
// requests aimed at its project and publishes its playback state; its shortcuts live in its own window.
class CaptionEditorWindowView : public QWidget {
    Q_OBJECT
public:
    struct Environment {
        LumaroLanguage language = LumaroLanguage::english;
        // Where the interface language is read again whenever it changes (not owned); none: it stays `language`.
        const KeyValueStore* defaults = nullptr;
        // Not owned; required: the window's audio player comes from it.
        MediaPlayerFactory* mediaPlayerFactory = nullptr;
    };

    CaptionEditorWindowView(
        ProjectStore* store, QUuid projectID, const Environment& environment, QWidget* parent = nullptr);
    ~CaptionEditorWindowView() override;

    QUuid projectID() const { return m_projectID; }
    LumaroLanguage language() const { return m_language; }
    // Relabels every text of the window at once; the draft, selection, scroll and history stay.
    void setLanguage(LumaroLanguage language);
    bool hasUnsavedChanges() const;
    // The caption edits' undo and redo (the Edit menu's items and their keys); nothing while
    // another screen or a question covers the editor.
    Q_SLOT void undo();
    Q_SLOT void redo();
    // Every way of closing the window asks here first: with unsaved changes the in-window "Discard unsaved
    // changes?" card decides; `done` gets whether the window may close (at once when nothing is unsaved).
    void requestClose(std::function<void(bool closeAllowed)> done);

    CaptionEditorController* controller() const { return m_controller; }
    CaptionEditorAudioController* audio() const { return m_audio; }
    // What the window shows: the editor, or the "Project not found" / "Add media…" placeholder.
    bool isShowingEditor() const;
    QString placeholderTitle() const;
    LumaroConfirmationDialog* discardConfirmation() const { return m_discardDialog; }
    LumaroConfirmationDialog* deleteConfirmation() const { return m_deleteDialog; }
    // Asked before a save replaces captions the project took in after the draft was opened.
    LumaroConfirmationDialog* replaceConfirmation() const { return m_replaceDialog; }
    CaptionEditorEditorPane* editorPane() const { return m_pane; }
    LumaroNotificationToast* notificationToast() const { return m_toast; }

    // Asks to delete the selection (the card first).
    void requestDelete();
    // The Add Captions sheet, window-modal.
    CaptionAddCaptionsSheet* openAddCaptionsSheet();

Q_SIGNALS:
    // The learner chose to close (Cancel on the list, or Discard); the shell closes the window.
    void closeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // A delete, discard or replace question is showing in the window.
    bool asksQuestion() const;
    // Shows `question` over the whole window.
    void presentQuestion(LumaroConfirmationDialog* question);
    // Takes the answered `question` away; the keyboard goes back to where it was asked from.
    void dismissQuestion(LumaroConfirmationDialog* question);
    // Caption edits wait: another screen or a question covers the editor.
    bool editsBlocked() const;
    void refreshFromStore();
    void layoutOverlays();
    void animateToast(double to);
    void closeEditorWindow();
    void retranslate();

    QPointer<ProjectStore> m_store;
    QUuid m_projectID;
    LumaroLanguage m_language;
    CaptionEditorAudioController* m_audio = nullptr;
    CaptionEditorController* m_controller = nullptr;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_placeholder = nullptr;
    QLabel* m_placeholderIcon = nullptr;
    QLabel* m_placeholderTitle = nullptr;
    const char* m_placeholderTitleKey = nullptr;
    QPointer<CaptionAddCaptionsSheet> m_sheet;
    CaptionEditorEditorPane* m_pane = nullptr;
    LumaroNotificationToast* m_toast = nullptr;
    QVariantAnimation* m_toastAnimation = nullptr;
    double m_toastProgress = 0;
    LumaroConfirmationDialog* m_deleteDialog = nullptr;
    LumaroConfirmationDialog* m_discardDialog = nullptr;
    LumaroConfirmationDialog* m_replaceDialog = nullptr;
    QPointer<QWidget> m_questionOpener;
    std::function<void(bool)> m_pendingClose;
    // A close asked for while a save is under way, answered once the save's outcome is known.
    std::function<void(bool)> m_closeAfterSave;
    bool m_waitsForSave = false;
    // Set while the window closes on the learner's own answer.
    bool m_closeAnswered = false;
    std::optional<QString> m_configuredMediaPath;
    bool m_editorShown = false;
};

} // namespace lumaro
