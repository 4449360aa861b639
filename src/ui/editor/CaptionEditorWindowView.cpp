#include "ui/editor/CaptionEditorWindowView.h"

#include "model/ClipProject.h"
#include "playback/CommandCenter.h"
#include "playback/CommandNames.h"
#include "store/ProjectStore.h"
#include "ui/editor/CaptionAddCaptionsSheet.h"
#include "ui/editor/CaptionEditorAudioController.h"
#include "ui/editor/CaptionEditorBottomControls.h"
#include "ui/editor/CaptionEditorController.h"
#include "ui/editor/CaptionEditorEditorPane.h"
#include "ui/editor/CaptionSegmentInlineEditor.h"
#include "ui/editor/CaptionSegmentListView.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/ConfirmationDialog.h"
#include "ui/kit/FilePicker.h"
#include "ui/kit/Icons.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/kit/Toast.h"
#include "ui/l10n/LumaroLocalization.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace lumaro {

namespace {

constexpr int toastAnimationMs = 160;

} // namespace

CaptionEditorWindowView::CaptionEditorWindowView(
    ProjectStore* store, QUuid projectID, const Environment& environment, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_projectID(projectID)
    , m_language(environment.language)
{
    // The editor is always dark, whatever the application's appearance.
    setPalette(LumaroStyle::palette(ColorScheme::dark));
    setAutoFillBackground(true);
    Q_ASSERT(environment.mediaPlayerFactory);
    m_audio = new CaptionEditorAudioController(environment.mediaPlayerFactory, this);
    m_controller = new CaptionEditorController(store, projectID, m_audio, m_language, this);
    const QString windowToken = QUuid::createUuid().toString(QUuid::WithoutBraces);

    m_placeholder = new QWidget(this);
    m_placeholderIcon = new QLabel(m_placeholder);
    m_placeholderIcon->setAlignment(Qt::AlignCenter);
    m_placeholderTitle = new QLabel(m_placeholder);
    m_placeholderTitle->setTextFormat(Qt::PlainText);
    m_placeholderTitle->setAlignment(Qt::AlignCenter);
    m_placeholderTitle->setFont(LumaroStyle::font(TextStyle::title3));
    auto* placeholderColumn = new QVBoxLayout(m_placeholder);
    placeholderColumn->addStretch(1);
    placeholderColumn->addWidget(m_placeholderIcon);
    placeholderColumn->addWidget(m_placeholderTitle);
    placeholderColumn->addStretch(1);

    m_pane = new CaptionEditorEditorPane(m_controller, windowToken, this);
    m_stack = new QStackedLayout(this);
    m_stack->addWidget(m_placeholder);
    m_stack->addWidget(m_pane);

    m_toast = new LumaroNotificationToast(QString(), LumaroNotificationKind::success, this);
    m_toast->hide();
    m_deleteDialog = new LumaroConfirmationDialog(
        QString(), QString(), QString(), QString(), [this] { dismissQuestion(m_deleteDialog); },
        [this] {
            dismissQuestion(m_deleteDialog);
            m_controller->deleteSelectedSegment();
        },
        this);
    m_deleteDialog->hide();
    m_discardDialog = new LumaroConfirmationDialog(
        QString(), QString(), QString(), QString(),
        [this] {
            dismissQuestion(m_discardDialog);
            if (auto done = std::exchange(m_pendingClose, nullptr))
                done(false);
        },
        [this] {
            dismissQuestion(m_discardDialog);
            if (auto done = std::exchange(m_pendingClose, nullptr))
                done(true);
        },
        this);
    m_discardDialog->hide();
    m_replaceDialog = new LumaroConfirmationDialog(
        QString(), QString(), QString(), QString(), [this] { dismissQuestion(m_replaceDialog); },
        [this] {
            dismissQuestion(m_replaceDialog);
            m_controller->saveReplacingNewerCaptions();
        },
        this);
    m_replaceDialog->hide();
    connect(m_controller, &CaptionEditorController::saveNeedsConfirmation, this,
        [this] { presentQuestion(m_replaceDialog); });
    retranslate();
    // The interface language is live: the window follows every change of it.
    if (const KeyValueStore* defaults = environment.defaults) {
        CommandCenter::defaultCenter().addObserver(CommandName::lumaroLanguageChanged, this,
            [this, defaults](const CommandNotification&) { setLanguage(currentLumaroLanguage(*defaults)); });
    }

    // The editor's keys (undo, redo, add caption, save) belong to this window whatever else claims them there, such
    // as the main menu's items: they are taken before any shortcut and handled here.
    qApp->installEventFilter(this);

    // A notice fades in while it moves down from the top edge, and leaves the same way.
    m_toastAnimation = new QVariantAnimation(this);
    m_toastAnimation->setDuration(toastAnimationMs);
    m_toastAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_toastAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_toastProgress = value.toDouble();
        layoutOverlays();
    });
    connect(m_toastAnimation, &QVariantAnimation::finished, this, [this] {
        if (m_toastProgress <= 0)
            m_toast->hide();
    });
    connect(m_controller, &CaptionEditorController::notificationChanged, this, [this] {
        const QString message = m_controller->notificationMessage();
        if (!message.isEmpty()) {
            m_toast->setMessage(message);
            m_toast->setKind(m_controller->notificationKind());
            m_toast->show();
            layoutOverlays();
        }
        animateToast(message.isEmpty() ? 0.0 : 1.0);
    });
    CaptionSegmentListView* list = m_pane->segmentList();
    connect(list, &CaptionSegmentListView::cancelRequested, this, &CaptionEditorWindowView::closeEditorWindow);
    connect(list, &CaptionSegmentListView::deleteRequested, this, &CaptionEditorWindowView::requestDelete);
    connect(m_pane->bottomControls(), &CaptionEditorBottomControls::addCaptionsRequested, this,
        &CaptionEditorWindowView::openAddCaptionsSheet);
    if (store)
        connect(store, &ProjectStore::projectsChanged, this, &CaptionEditorWindowView::refreshFromStore);
    refreshFromStore();
}

CaptionEditorWindowView::~CaptionEditorWindowView()
{
    m_controller->pauseAudio();
    m_controller->publishInactiveCaptionEditorPlaybackState();
}

void CaptionEditorWindowView::setLanguage(LumaroLanguage language)
{
    if (language == m_language)
        return;
    m_language = language;
    retranslate();
    m_controller->setLanguage(language); // the pane's views follow the controller
    if (m_sheet)
        m_sheet->setLanguage(language);
}

void CaptionEditorWindowView::retranslate()
{
    const auto text = [this](const char* english) { return localized(m_language, english); };
    m_deleteDialog->setTexts(text("Delete this caption?"),
        text("This will remove the selected caption from the draft. You can undo this change before saving."),
        text("Cancel"), text("Delete"));
    m_discardDialog->setTexts(text("Discard unsaved changes?"),
        text("This will close the caption editor without saving your caption changes."), text("Keep Editing"),
        text("Discard"));
    m_replaceDialog->setTexts(text("Replace the project’s new captions?"),
        text("The project’s captions changed after this draft was opened. Saving replaces them with this draft."),
        text("Cancel"), text("Replace"));
    if (m_placeholderTitleKey)
        m_placeholderTitle->setText(text(m_placeholderTitleKey));
}

CaptionAddCaptionsSheet* CaptionEditorWindowView::openAddCaptionsSheet()
{
    // However the sheet ends (an import, its open panel chosen or cancelled, Cancel), the keyboard goes back to the
    // button that opened it, in a window that is active again: after the panel the window manager may leave the
    // window focused but not active, with no control showing or announcing the keyboard.
    const QPointer<QWidget> opener(m_pane->bottomControls()->addCaptionsButton());
    const auto giveKeyboardBack = [opener] {
        if (!opener || !opener->isVisible())
            return;
        opener->setFocus(Qt::OtherFocusReason);
        QWidget* window = opener->window();
        if (window->isActiveWindow())
            return;
        // The platform gave the window the keyboard while a popup of the panel (its name completer) was still up,
        // which the application ignores; asking the window manager again changes nothing, as the window has it.
        if (QGuiApplication::focusWindow() && QGuiApplication::focusWindow() == window->windowHandle())
            QApplication::setActiveWindow(window);
        else
            window->activateWindow();
    };
    const auto pick = [this, giveKeyboardBack](const char* title, QStringList patterns, bool timed) {
        // The open panel is asked for only after the sheet has begun to close.
        QTimer::singleShot(0, this, [this, title, patterns, timed, giveKeyboardBack] {
            FilePicker::Request request { localized(m_language, title), caseInsensitivePatterns(patterns) };
            QPointer<CaptionEditorWindowView> self(this);
            FilePicker::current().pickFile(this, request, [self, timed, giveKeyboardBack](std::optional<QString> path) {
                if (!self)
                    return;
                if (path) {
                    if (timed)
                        self->m_controller->importTimedCaptionFile(*path);
                    else
                        self->m_controller->importPlainTextFile(*path);
                }
                // Once the panel has gone.
                QTimer::singleShot(0, self, giveKeyboardBack);
            });
        });
    };
    auto holder = std::make_shared<QPointer<CaptionAddCaptionsSheet>>();
    // Set when the sheet closes for an open panel, which gives the keyboard back itself.
    auto panelFollows = std::make_shared<bool>(false);
    const auto close = [holder] {
        if (*holder)
            (*holder)->accept();
    };
    CaptionAddCaptionsSheet::Actions actions;
    actions.onImport = [this, close](const QString& text) {
        m_controller->importPlainText(text);
        close();
    };
    actions.onImportTextFile = [pick, close, panelFollows] {
        *panelFollows = true;
        close();
        pick("Import Text", { QStringLiteral("*.txt") }, false);
    };
    actions.onImportTimedCaptions = [pick, close, panelFollows] {
        *panelFollows = true;
        close();
        pick("Import Captions", { QStringLiteral("*.lrc"), QStringLiteral("*.srt"), QStringLiteral("*.vtt") }, true);
    };
    auto* sheet
        = new CaptionAddCaptionsSheet(m_language, !m_controller->segments().isEmpty(), std::move(actions), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [panelFollows, giveKeyboardBack] {
        if (!*panelFollows)
            giveKeyboardBack();
    });

    *holder = sheet;
    m_sheet = sheet;
    sheet->open();
    return sheet;
}

bool CaptionEditorWindowView::hasUnsavedChanges() const
{
    return m_controller->hasUnsavedChanges();
}

bool CaptionEditorWindowView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->window() == window()
        && isCaptionEditorWindowShortcut(static_cast<QKeyEvent*>(event))) {
        event->accept(); // delivered as a key press, which reaches this view
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CaptionEditorWindowView::keyPressEvent(QKeyEvent* event)
{
    const auto combination = QKeySequence(event->keyCombination());
    const auto is = [&](QKeyCombination keys) { return combination == QKeySequence(keys); };
    const bool blocked = editsBlocked();
    if (is(Qt::CTRL | Qt::Key_Z) || event->matches(QKeySequence::Undo)) {
        undo();
    } else if (is(Qt::CTRL | Qt::SHIFT | Qt::Key_Z) || is(Qt::META | Qt::SHIFT | Qt::Key_Z)
        || event->matches(QKeySequence::Redo)) {
        redo();
    } else if (is(Qt::CTRL | Qt::SHIFT | Qt::Key_N)) {
        if (!blocked)
            m_controller->addSegmentAtPlayhead();
    } else if (is(Qt::CTRL | Qt::Key_S)) {
        if (!blocked && m_controller->canSave())
            m_controller->saveToProject();
    } else if (is(Qt::Key_Escape)) {
        // Escape closes the window, asking first when there are unsaved changes; an open
        // question takes its own Escape.
        if (!asksQuestion())
            closeEditorWindow();
    } else {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void CaptionEditorWindowView::undo()
{
    if (!editsBlocked())
        m_controller->undoCaptionEdit();
}

void CaptionEditorWindowView::redo()
{
    if (!editsBlocked())
        m_controller->redoCaptionEdit();
}

bool CaptionEditorWindowView::asksQuestion() const
{
    return m_deleteDialog->isPresentedState() || m_discardDialog->isPresentedState()
        || m_replaceDialog->isPresentedState();
}

bool CaptionEditorWindowView::editsBlocked() const
{
    return !isShowingEditor() || asksQuestion();
}

bool CaptionEditorWindowView::isShowingEditor() const
{
    return m_stack->currentWidget() == m_pane;
}

QString CaptionEditorWindowView::placeholderTitle() const
{
    return isShowingEditor() ? QString() : m_placeholderTitle->text();
}

void CaptionEditorWindowView::requestClose(std::function<void(bool closeAllowed)> done)
{
    if (m_closeAnswered || !hasUnsavedChanges()) {
        if (done)
            done(true);
        return;
    }
    if (m_controller->isSaving()) {
        // A save under way decides: once it holds the window closes at once, else the question comes.
        if (auto previous = std::exchange(m_closeAfterSave, std::move(done)))
            previous(false);
        if (!m_waitsForSave) {
            m_waitsForSave = true;
            connect(
                m_controller, &CaptionEditorController::saveFinished, this,
                [this] {
                    m_waitsForSave = false;
                    requestClose(std::exchange(m_closeAfterSave, nullptr));
                },
                Qt::SingleShotConnection);
        }
        return;
    }
    if (auto previous = std::exchange(m_pendingClose, std::move(done)))
        previous(false);
    presentQuestion(m_discardDialog);
}

void CaptionEditorWindowView::closeEditorWindow()
{
    QPointer<CaptionEditorWindowView> self(this);
    requestClose([self](bool allowed) {
        if (!self || !allowed)
            return;
        // The learner has answered: the close that follows is not asked about again.
        self->m_closeAnswered = true;
        Q_EMIT self->closeRequested();
        if (self)
            self->m_closeAnswered = false;
    });
}

void CaptionEditorWindowView::requestDelete()
{
    presentQuestion(m_deleteDialog);
}

void CaptionEditorWindowView::presentQuestion(LumaroConfirmationDialog* question)
{
    // The control the question came from takes the keyboard back when it goes.
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus) && !question->isAncestorOf(focus))
        m_questionOpener = focus;
    question->setGeometry(rect());
    question->present(); // which raises it too
}

void CaptionEditorWindowView::dismissQuestion(LumaroConfirmationDialog* question)
{
    QWidget* focus = QApplication::focusWidget();
    const bool heldKeyboard = focus && (focus == question || question->isAncestorOf(focus));
    question->dismiss();
    if (!heldKeyboard)
        return;
    // At once, not once the card has faded out: a key meanwhile would press its button again. A control that is
    // gone (the Delete of a selection just deleted) leaves the keyboard to the caption list.
    QWidget* opener = m_questionOpener;
    if (!opener || !opener->isVisible() || !opener->isEnabled())
        opener = isShowingEditor() ? m_pane->segmentList()->rows() : nullptr;
    if (opener)
        opener->setFocus(Qt::OtherFocusReason);
}

void CaptionEditorWindowView::refreshFromStore()
{
    const std::optional<ClipProject> project = m_store ? m_store->project(m_projectID) : std::nullopt;
    const auto showPlaceholder = [this](const char* title, const char* symbol) {
        m_placeholderTitleKey = title;
        m_placeholderTitle->setText(localized(m_language, title));
        m_placeholderIcon->setPixmap(LumaroIcons::pixmap(
            QString::fromLatin1(symbol), QSize(40, 40), LumaroStyle::secondaryText(LumaroStyle::colorScheme(this))));
        m_stack->setCurrentWidget(m_placeholder);
        m_editorShown = false;
        // Nothing left to play: the player stops and lets go of the file (it is configured again when the editor
        // comes back).
        m_audio->configure(std::nullopt);
        m_configuredMediaPath.reset();
    };
    if (!project) {
        showPlaceholder("Project not found", "exclamationmark.triangle");
        return;
    }
    if (!project->hasExistingMediaFile()) {
        showPlaceholder("Add media before editing captions.", "waveform");
        return;
    }
    const QString mediaPath = project->mediaFilePath.value_or(QString());
    if (!m_editorShown) {
        m_editorShown = true;
        m_stack->setCurrentWidget(m_pane);
        m_configuredMediaPath = mediaPath;
        m_audio->configure(mediaPath.isEmpty() ? std::nullopt : std::optional<QString>(mediaPath));
        m_controller->loadInitialDraftIfNeeded(*project);
        m_controller->publishCaptionEditorPlaybackState();
        // The caption list has the keyboard from the start (once the window is active, Qt hands it
        // the focus set here), unless something in the editor already has it.
        if (QWidget* focus = window()->focusWidget(); !focus || !m_pane->isAncestorOf(focus))
            m_pane->segmentList()->rows()->setFocus(Qt::OtherFocusReason);
    } else if (m_configuredMediaPath != mediaPath) {
        m_configuredMediaPath = mediaPath;
        m_audio->configure(mediaPath.isEmpty() ? std::nullopt : std::optional<QString>(mediaPath));
        m_controller->publishCaptionEditorPlaybackState();
    }
}

void CaptionEditorWindowView::showEvent(QShowEvent* event)
{
    // The kit resolves its colours against the window, so the window that hosts the editor turns dark too.
    if (QWidget* host = window(); host != this && LumaroStyle::colorScheme(host) != ColorScheme::dark)
        host->setPalette(LumaroStyle::palette(ColorScheme::dark));
    QWidget::showEvent(event);
    layoutOverlays();
}

void CaptionEditorWindowView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutOverlays();
}

void CaptionEditorWindowView::animateToast(double to)
{
    if (m_toastAnimation->state() == QAbstractAnimation::Running && m_toastAnimation->endValue().toDouble() == to)
        return;
    m_toastAnimation->stop();
    if (m_toastProgress == to) {
        m_toast->setVisible(to > 0);
        layoutOverlays();
        return;
    }
    m_toastAnimation->setStartValue(m_toastProgress);
    m_toastAnimation->setEndValue(to);
    m_toastAnimation->start();
}

void CaptionEditorWindowView::layoutOverlays()
{
    m_deleteDialog->setGeometry(rect());
    m_discardDialog->setGeometry(rect());
    m_replaceDialog->setGeometry(rect());
    if (m_toast->isVisible()) {
        const QSize size = m_toast->sizeHint();
        // Its card rests 72 below the top edge; on the way in or out it is above the edge by what is left to go.
        const double y = -size.height() + (72 + size.height()) * m_toastProgress;
        m_toast->setGeometry((width() - size.width()) / 2, int(std::lround(y)), size.width(), size.height());
        m_toast->setOpacity(m_toastProgress);
        m_toast->raise();
    }
}

} // namespace lumaro
