#include "ui/editor/CaptionAddCaptionsSheet.h"

#include "support/Text.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/ConfirmationDialog.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/l10n/LumaroLocalization.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace lumaro {

CaptionAddCaptionsSheet::CaptionAddCaptionsSheet(
    LumaroLanguage language, bool requiresReplacementConfirmation, Actions actions, QWidget* parent)
    : QDialog(parent)
    , m_requiresConfirmation(requiresReplacementConfirmation)
    , m_actions(std::move(actions))
{
    const auto text = [language](const char* english) { return localized(language, english); };
    setWindowModality(Qt::WindowModal);
    setWindowTitle(text("Add Captions"));
    setFixedWidth(620);

    auto* title = new QLabel(text("Add Captions"), this);
    title->setFont(LumaroStyle::font(TextStyle::headline));
    m_importText = new LumaroGlassButton(text("Import Text"), this);
    m_importCaptions = new LumaroGlassButton(text("Import Captions"), this);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(m_importText);
    header->addWidget(m_importCaptions);

    auto* pasteLabel = new QLabel(text("Paste Text"), this);
    pasteLabel->setFont(LumaroStyle::font(TextStyle::subheadline, QFont::DemiBold));
    m_editor = new QPlainTextEdit(this);
    m_editor->setFont(LumaroStyle::font(TextStyle::body));
    m_editor->setFixedSize(560, 300);

    m_cancel = new LumaroButton(text("Cancel"), LumaroButtonVariant::secondary, 104, this);
    m_import = new LumaroButton(text("Import"), LumaroButtonVariant::primary, 104, this);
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
    column->addWidget(pasteLabel);
    column->addWidget(m_editor);
    column->addLayout(footer);

    m_confirmation = new LumaroConfirmationDialog(
        text("Replace all caption segments?"),
        text("Importing captions will replace every segment in this draft. You can undo this change before saving."),
        text("Cancel"), text("Replace All"),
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
    m_confirmation->hide();

    connect(m_editor, &QPlainTextEdit::textChanged, this,
        [this] { m_import->setEnabled(!trimmed(m_editor->toPlainText()).isEmpty()); });
    connect(m_cancel, &QAbstractButton::clicked, this, &CaptionAddCaptionsSheet::reject);
    connect(m_import, &QAbstractButton::clicked, this, &CaptionAddCaptionsSheet::triggerImport);
    connect(m_importText, &QAbstractButton::clicked, this, &CaptionAddCaptionsSheet::triggerImportTextFile);
    connect(m_importCaptions, &QAbstractButton::clicked, this, &CaptionAddCaptionsSheet::triggerImportTimedCaptions);
}

void CaptionAddCaptionsSheet::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    m_confirmation->setGeometry(rect());
}

void CaptionAddCaptionsSheet::reject()
{
    if (m_actions.onCancel)
        m_actions.onCancel();
    QDialog::reject();
}

void CaptionAddCaptionsSheet::ask(CaptionImportConfirmationAction action)
{
    if (!m_requiresConfirmation) {
        run(action);
        return;
    }
    m_pending = action;
    m_confirmation->setGeometry(rect());
    m_confirmation->raise();
    m_confirmation->present(false);
}

void CaptionAddCaptionsSheet::run(CaptionImportConfirmationAction action)
{
    switch (action) {
    case CaptionImportConfirmationAction::pastedText:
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
