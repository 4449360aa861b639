/*
 * A window-modal sheet that fills a caption draft from pasted text, a plain-text file or a timed
 * caption file. All three entry points go through ask(). ask() either runs the action at once or,
 * when replacement confirmation is required, stores it in m_pending and shows a confirmation
 * dialog overlaid on the sheet. Confirming takes the pending action and hands it to run(), which
 * calls the matching callback in Actions. Import stays disabled while the text area holds only
 * whitespace, and setLanguage relabels every visible text, including the confirmation's.
 */
#include "ui/editor/CaptionAddCaptionsSheet.h"

#include "support/Text.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/ConfirmationDialog.h"
#include "ui/kit/KeyboardAccess.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/l10n/LumaroLocalization.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QVBoxLayout>

namespace lumaro {

namespace {

// The paste area: 6 of padding on an elevated surface with rounded corners and a hairline around it.
class PasteTextInput : public QPlainTextEdit {
public:
    explicit PasteTextInput(QWidget* parent)
        : QPlainTextEdit(parent)
    {
        // The frame and the viewport fill are turned off, so the rounded field painted in event()
        // is the only background. The 6-pixel viewport margins keep the text inside that field.
        setFrameShape(QFrame::NoFrame);
        viewport()->setAutoFillBackground(false);
        document()->setDocumentMargin(0);
        setViewportMargins(6, 6, 6, 6);
        // Tab goes on to the sheet's buttons, as in any form; Ctrl+Tab types a tab.
        setTabChangesFocus(true);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Only Ctrl+Tab inserts a tab character. Masking out KeypadModifier stops the keypad flag
        // from spoiling the match, while Shift or Alt added to Ctrl falls through to the editor's
        // normal handling.
        if (event->key() == Qt::Key_Tab && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
            insertPlainText(QStringLiteral("\t"));
            event->accept();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }

    bool event(QEvent* event) override
    {
        // Only the widget's own paint events are drawn here, filling the field behind the
        // viewport. Returning true keeps the base class from handling them as well.
        if (event->type() != QEvent::Paint)
            return QPlainTextEdit::event(event);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme scheme = LumaroStyle::colorScheme(this);
        QPainterPath field;
        // Insetting by half a pixel puts the 1-pixel hairline on whole pixels, so it stays sharp
        // instead of spreading over two.
        field.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.fillPath(field, LumaroStyle::elevatedSurface(scheme));
        p.strokePath(field, QPen(LumaroStyle::hairline(scheme), 1));
        // Inside the text's inset, so the ring covers none of the text.
        if (hasFocus())
            LumaroStyle::paintFocusRing(p, field, this);
        return true;
    }
};

} // namespace

CaptionAddCaptionsSheet::CaptionAddCaptionsSheet(
    LumaroLanguage language, bool requiresReplacementConfirmation, Actions actions, QWidget* parent)
    : QDialog(parent)
    , m_requiresConfirmation(requiresReplacementConfirmation)
    , m_actions(std::move(actions))
{
    setWindowModality(Qt::WindowModal);
    // 620 holds the column's 20-pixel margins on either side of the 560-wide text area.
    setFixedWidth(620);
    // A window of its own, dark like the editor it belongs to.
    setPalette(LumaroStyle::palette(ColorScheme::dark));

    m_title = new QLabel(this);
    m_title->setFont(LumaroStyle::font(TextStyle::headline));
    m_importText = new LumaroGlassButton(QString(), this);
    m_importCaptions = new LumaroGlassButton(QString(), this);
    m_importText->setLeadingSymbol(QStringLiteral("doc.text"));
    m_importCaptions->setLeadingSymbol(QStringLiteral("captions.bubble"));
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(m_title);
    header->addStretch(1);
    header->addWidget(m_importText);
    header->addWidget(m_importCaptions);

    m_pasteLabel = new QLabel(this);
    m_pasteLabel->setFont(LumaroStyle::font(TextStyle::subheadline, QFont::DemiBold));
    QPalette secondary = m_pasteLabel->palette();
    secondary.setColor(QPalette::WindowText, LumaroStyle::secondaryText(ColorScheme::dark));
    m_pasteLabel->setPalette(secondary);
    m_editor = new PasteTextInput(this);
    m_editor->setFont(LumaroStyle::font(TextStyle::body));
    m_editor->setFixedSize(560, 300);

    m_cancel = new LumaroButton(QString(), LumaroButtonVariant::secondary, 104, this);
    m_import = new LumaroButton(QString(), LumaroButtonVariant::primary, 104, this);
    // Import starts disabled because the text area starts empty; the textChanged handler below is
    // what enables it.
    m_import->setEnabled(false);
    auto* footer = new QHBoxLayout;
    footer->setSpacing(12);
    footer->addStretch(1);
    footer->addWidget(m_cancel);
    footer->addWidget(m_import);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    column->addLayout(header);
    column->addWidget(m_pasteLabel);
    column->addWidget(m_editor);
    column->addLayout(footer);

    // The confirmation is a child overlay kept at the sheet's full rect. Cancel drops the pending
    // action. Confirm copies the action, clears m_pending and dismisses before running the copy,
    // so pendingConfirmationAction() is already empty while the callback runs.
    m_confirmation = new LumaroConfirmationDialog(
        QString(), QString(), QString(), QString(),
        [this] {
            m_pending.reset();
            m_confirmation->dismiss(false);
        },
        [this] {
            const auto action = m_pending;
            m_pending.reset();
            m_confirmation->dismiss(false);
            if (action)
                run(*action);
        },
        this);
    // Stays hidden until ask() presents it.
    m_confirmation->hide();

    // Whitespace-only text leaves Import disabled, which matches the check in triggerImport.
    connect(m_editor, &QPlainTextEdit::textChanged, this,
        [this] { m_import->setEnabled(!trimmed(m_editor->toPlainText()).isEmpty()); });
    connect(m_cancel, &QAbstractButton::clicked, this, &CaptionAddCaptionsSheet::reject);
    connect(m_import, &QAbstractButton::clicked, this, &CaptionAddCaptionsSheet::triggerImport);
    connect(m_importText, &QAbstractButton::clicked, this, &CaptionAddCaptionsSheet::triggerImportTextFile);
    connect(m_importCaptions, &QAbstractButton::clicked, this, &CaptionAddCaptionsSheet::triggerImportTimedCaptions);
    // This has to come after the confirmation is built, because setLanguage also sets that
    // dialog's texts.
    setLanguage(language);
    // Typing and pasting go to the text area from the start, not to the first button (where a space or Return would
    // start a file import).
    m_editor->setFocus(Qt::OtherFocusReason);
}

void CaptionAddCaptionsSheet::setLanguage(LumaroLanguage language)
{
    const auto text = [language](const char* english) { return localized(language, english); };
    setWindowTitle(text("Add Captions"));
    m_title->setText(text("Add Captions"));
    m_importText->setText(text("Import Text"));
    m_importCaptions->setText(text("Import Captions"));
    m_pasteLabel->setText(text("Paste Text"));
    // The box is named by its label, in the language it reads in.
    m_editor->setAccessibleName(QString());
    labelField(m_pasteLabel, m_editor);
    m_cancel->setText(text("Cancel"));
    m_import->setText(text("Import"));
    m_confirmation->setTexts(text("Replace all caption segments?"),
        text("Importing captions will replace every segment in this draft. You can undo this change before saving."),
        text("Cancel"), text("Replace All"));
}

void CaptionAddCaptionsSheet::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Keeps the overlay covering the whole sheet as the sheet resizes.
    m_confirmation->setGeometry(rect());
}

void CaptionAddCaptionsSheet::keyPressEvent(QKeyEvent* event)
{
    // Return is the sheet's default action wherever the text area does not take it.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        // A plain Return or Enter is consumed even when Import is disabled, so it never reaches
        // QDialog's default-button handling. With any modifier held, the key goes on to QDialog.
        if (m_import->isEnabled())
            triggerImport();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CaptionAddCaptionsSheet::reject()
{
    // The cancel callback runs before the dialog closes, both for the Cancel button and for
    // anything else that calls reject(), such as Escape.
    if (m_actions.onCancel)
        m_actions.onCancel();
    QDialog::reject();
}

void CaptionAddCaptionsSheet::ask(CaptionImportConfirmationAction action)
{
    // Without the requirement, an action runs at once and m_pending is never set.
    if (!m_requiresConfirmation) {
        run(action);
        return;
    }
    // Asking again while the confirmation is showing replaces the waiting action with the new one.
    m_pending = action;
    m_confirmation->setGeometry(rect());
    m_confirmation->raise();
    m_confirmation->present(false);
}

void CaptionAddCaptionsSheet::run(CaptionImportConfirmationAction action)
{
    switch (action) {
    // The text is read when the action runs, not when it was asked for.
    case CaptionImportConfirmationAction::pastedText:
        // Each case calls its callback only when one is set; an unset callback makes that import
        // do nothing.
        if (m_actions.onImport)
            m_actions.onImport(m_editor->toPlainText());
        break;
    case CaptionImportConfirmationAction::textFile:
        if (m_actions.onImportTextFile)
            m_actions.onImportTextFile();
        break;
    case CaptionImportConfirmationAction::timedCaptions:
        if (m_actions.onImportTimedCaptions)
            m_actions.onImportTimedCaptions();
        break;
    }
}

void CaptionAddCaptionsSheet::triggerImport()
{
    // Direct calls get the same guard as the button, so whitespace-only text never reaches ask().
    if (trimmed(m_editor->toPlainText()).isEmpty())
        return;
    ask(CaptionImportConfirmationAction::pastedText);
}

void CaptionAddCaptionsSheet::triggerImportTextFile()
{
    ask(CaptionImportConfirmationAction::textFile);
}

void CaptionAddCaptionsSheet::triggerImportTimedCaptions()
{
    ask(CaptionImportConfirmationAction::timedCaptions);
}

} // namespace lumaro
