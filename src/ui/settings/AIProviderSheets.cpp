/*
 * Builds the two window-modal sheets of the AI provider settings. The editor keeps its own copy of
 * the draft: every field and toggle writes into that copy and calls `refresh()`, which enables
 * Save and shows the last save message. `saveAndDismiss()` trims the draft and passes it to the
 * save handler, and the sheet closes only when no message comes back. Every way of closing ends in
 * `done()`, which empties the typed API key. The delete confirmation sends its single result
 * through `done()` to exactly one of its two callbacks.
 */
#include "ui/settings/AIProviderSheets.h"

#include "ui/kit/Buttons.h"
#include "ui/kit/KeyboardAccess.h"
#include "ui/kit/LineBreaks.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/l10n/LumaroLocalization.h"
#include "ui/settings/AIProviderSettingsText.h"
#include "ui/settings/SettingsControls.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace lumaro {

namespace {

// A line edit whose placeholder is the given text, in the body font, at least 26 px high.
QLineEdit* textField(const QString& placeholder, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setFont(LumaroStyle::font(TextStyle::body));
    field->setMinimumHeight(26);
    return field;
}

// Both sheets paint only this canvas colour of their widget's colour scheme over their whole area.
void fillCanvas(QWidget* widget)
{
    QPainter painter(widget);
    painter.fillRect(widget->rect(), LumaroStyle::canvas(LumaroStyle::colorScheme(widget)));
}

} // namespace

// ---- Editor ----

AIProviderEditorSheet::AIProviderEditorSheet(const AIProviderEditorDraft& draft, LumaroLanguage language,
    SaveHandler onSave, ColorScheme scheme, QWidget* parent)
    : QDialog(parent)
    , m_draft(draft)
    , m_language(language)
    , m_onSave(std::move(onSave))
{
    // Window modality blocks input to the parent window only, not to the whole application.
    setWindowModality(Qt::WindowModal);
    setWindowTitle(m_draft.editorTitle(m_language));
    // A sheet is a window of its own: it does not take the panel's palette by itself.
    setPalette(LumaroStyle::palette(scheme));
    // `build()` must run before `refresh()`, which reads the Save button and the error label that
    // `build()` creates.
    build(scheme);
    refresh();
}

AIProviderEditorSheet::~AIProviderEditorSheet()
{
    // The key is also emptied here, for a sheet that is destroyed without going through `done()`.
    dropTypedKey();
}

void AIProviderEditorSheet::build(ColorScheme scheme)
{
    const QColor secondary = LumaroStyle::secondaryText(scheme);
    setFixedWidth(sheetWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(16);
    // With a fixed width and a fixed-size layout, the sheet's height follows its content, such as
    // a shown or hidden error label.
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_title = settingsLabel(
        m_draft.editorTitle(m_language), TextStyle::title2, QFont::DemiBold, LumaroStyle::primaryText(scheme), this);
    header->addWidget(m_title);
    header->addStretch(1);
    m_close = new LumaroCloseButton(localized(m_language, "Close"), 30, 13, this);
    connect(m_close, &QAbstractButton::clicked, this, &QDialog::reject);
    header->addWidget(m_close);
    column->addLayout(header);

    auto* form = new QVBoxLayout;
    form->setSpacing(12);
    // Each form row is a label of fixed width 112 followed by its field, which takes the rest of
    // the row, so all fields start at the same x.
    auto labeledField = [&](const char* key, QWidget* content) {
        auto* row = new QHBoxLayout;
        row->setSpacing(14);
        QLabel* label = settingsLabel(localized(m_language, key), TextStyle::callout, QFont::DemiBold, secondary, this);
        label->setFixedWidth(labelWidth);
        labelField(label, content);
        row->addWidget(label);
        row->addWidget(content, 1);
        form->addLayout(row);
    };

    m_name = textField(localized(m_language, "Name"), this);
    // `textEdited` fires only for the user's edits, not for `setText`, so `showDraftTexts()`
    // filling the fields does not write back into the draft.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_draft.name = text;
        refresh();
    });
    labeledField("Name", m_name);

    m_baseURL = textField(localized(m_language, "Base URL"), this);
    connect(m_baseURL, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_draft.baseURL = text;
        refresh();
    });
    labeledField("Base URL", m_baseURL);

    m_model = textField(localized(m_language, "Model"), this);
    connect(m_model, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_draft.model = text;
        refresh();
    });
    labeledField("Model", m_model);

    // The voice field and the language toggles exist only for speech providers; otherwise
    // `m_voice` stays null and the toggle map stays empty.
    if (m_draft.purpose == AIProviderPurpose::textToSpeech) {
        m_voice = textField(localized(m_language, "Voice"), this);
        connect(m_voice, &QLineEdit::textEdited, this, [this](const QString& text) {
            m_draft.voice = text;
            refresh();
        });
        labeledField("Voice", m_voice);

        auto* languages = new QWidget(this);
        auto* toggles = new QHBoxLayout(languages);
        toggles->setContentsMargins(0, 0, 0, 0);
        toggles->setSpacing(14);
        // One toggle per speech language. Unlike `textEdited`, `toggled` also fires on
        // `setChecked`, which is why `showDraftTexts()` blocks its signals.
        for (const TextToSpeechLanguage tts : allCases<TextToSpeechLanguage>()) {
            auto* toggle = new LumaroCheckboxToggle(ttsLanguageTitle(tts, m_language), languages);
            connect(toggle, &QAbstractButton::toggled, this, [this, tts](bool on) {
                m_draft.setTTSLanguage(tts, on);
                refresh();
            });
            m_ttsToggles.insert(tts, toggle);
            toggles->addWidget(toggle);
        }
        toggles->addStretch(1);
        labeledField("TTS languages", languages);
    }

    m_apiKey = textField(m_draft.apiKeyPrompt(m_language), this);
    m_apiKey->setEchoMode(QLineEdit::Password);
    // A password field offers no copy or drag of what it holds; keep input methods out of it too.
    m_apiKey->setAttribute(Qt::WA_InputMethodEnabled, false);
    connect(m_apiKey, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_draft.apiKey = text;
        refresh();
    });
    labeledField("API key", m_apiKey);

    auto* defaultRow = new QHBoxLayout;
    defaultRow->setSpacing(0);
    // In line with the fields: no spacing is laid next to a spacer.
    defaultRow->addSpacing(labelWidth + 14);
    m_default = new LumaroCheckboxToggle(m_draft.defaultProviderTitle(m_language), this);
    connect(m_default, &QAbstractButton::toggled, this, [this](bool on) {
        m_draft.isDefault = on;
        refresh();
    });
    defaultRow->addWidget(m_default);
    defaultRow->addStretch(1);
    form->addLayout(defaultRow);
    column->addLayout(form);

    QLabel* description
        = settingsLabel(m_draft.descriptionText(m_language), TextStyle::caption, QFont::Normal, secondary, this);
    description->setWordWrap(true);
    setWrappedText(description, description->text());
    // 640 - 44 = 596, the width left inside the 22 px margins on each side.
    description->setFixedWidth(sheetWidth - 44);
    column->addWidget(description);

    m_error = settingsLabel(QString(), TextStyle::caption, QFont::Normal, LumaroStyle::danger(scheme), this);
    m_error->setWordWrap(true);
    m_error->setFixedWidth(sheetWidth - 44);
    m_error->hide();
    column->addWidget(m_error);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    m_cancel = new LumaroButton(localized(m_language, "Cancel"), LumaroButtonVariant::secondary, 104, this);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_cancel);
    m_save = new LumaroButton(localized(m_language, "Save"), LumaroButtonVariant::primary, 104, this);
    connect(m_save, &QAbstractButton::clicked, this, &AIProviderEditorSheet::saveAndDismiss);
    buttons->addWidget(m_save);
    column->addLayout(buttons);

    // Fields are filled only once all of them exist, and the name field takes the initial focus.
    showDraftTexts();
    m_name->setFocus();
}

void AIProviderEditorSheet::showDraftTexts()
{
    m_name->setText(m_draft.name);
    m_baseURL->setText(m_draft.baseURL);
    m_model->setText(m_draft.model);
    if (m_voice)
        m_voice->setText(m_draft.voice);
    m_apiKey->setText(m_draft.apiKey);
    for (auto it = m_ttsToggles.cbegin(); it != m_ttsToggles.cend(); ++it) {
        // The blocker keeps `setChecked` from running the toggle's handler, which would call
        // `setTTSLanguage` and `refresh` during the fill.
        const QSignalBlocker block(it.value());
        it.value()->setChecked(m_draft.hasTTSLanguage(it.key()));
    }
    const QSignalBlocker block(m_default);
    m_default->setChecked(m_draft.isDefault);
}

void AIProviderEditorSheet::refresh()
{
    // Run after every edit, so Save follows the draft as it changes. The error label shows only a
    // non-empty message.
    m_save->setEnabled(m_draft.isSaveEnabled());
    setWrappedText(m_error, m_saveErrorMessage);
    m_error->setVisible(!m_saveErrorMessage.isEmpty());
}

void AIProviderEditorSheet::saveAndDismiss()
{
    // Return reaches this method even while the Save button is disabled, so the draft is checked
    // again here.
    if (!m_draft.isSaveEnabled())
        return;
    m_draft.normalize();
    m_saveErrorMessage.clear();
    // Without a handler there is no message, and the sheet accepts.
    const std::optional<QString> message = m_onSave ? m_onSave(m_draft) : std::nullopt;
    if (message) {
        m_saveErrorMessage = *message;
        // The learner sees the trimmed values that were handed to the save and can correct them.
        showDraftTexts();
        refresh();
        return;
    }
    accept();
}

void AIProviderEditorSheet::dropTypedKey()
{
    // The key's characters are overwritten with NUL before the string is emptied, and the field is
    // cleared as well.
    m_draft.apiKey.fill(QChar(u'\0'));
    m_draft.apiKey.clear();
    if (m_apiKey)
        m_apiKey->clear();
}

void AIProviderEditorSheet::done(int result)
{
    // `accept()`, `reject()`, Escape, Cancel and the close button all end in `done()`, so the key
    // is dropped on every way of closing.
    dropTypedKey();
    QDialog::done(result);
}

void AIProviderEditorSheet::keyPressEvent(QKeyEvent* event)
{
    // Only unmodified Return and Enter are taken here. Any other key, Escape included, goes to
    // QDialog, which rejects on Escape.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        // Save is the default action; with Save disabled, Return does nothing.
        saveAndDismiss();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void AIProviderEditorSheet::paintEvent(QPaintEvent*)
{
    fillCanvas(this);
}

// ---- Delete confirmation ----

AIProviderDeleteConfirmationSheet::AIProviderDeleteConfirmationSheet(const AIProviderConfig& provider,
    LumaroLanguage language, std::function<void()> onCancel, std::function<void()> onDelete, ColorScheme scheme,
    QWidget* parent)
    : QDialog(parent)
    , m_providerID(provider.id)
    , m_onCancel(std::move(onCancel))
    , m_onDelete(std::move(onDelete))
{
    setWindowModality(Qt::WindowModal);
    setPalette(LumaroStyle::palette(scheme));
    const QString title = localized(language, "Delete API provider?");
    setWindowTitle(title);
    // 420 px wide; the message below is fixed at 420 - 44 = 376 px inside the 22 px margins.
    setFixedWidth(sheetWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(18);
    column->setSizeConstraint(QLayout::SetFixedSize);
    m_title = settingsLabel(title, TextStyle::title3, QFont::DemiBold, LumaroStyle::primaryText(scheme), this);
    column->addWidget(m_title);
    m_message = settingsLabel(
        format(language, "Delete %@? This removes this API provider and its saved API key from this device.",
            { provider.displayName() }),
        TextStyle::callout, QFont::Normal, LumaroStyle::primaryText(scheme), this);
    m_message->setWordWrap(true);
    setWrappedText(m_message, m_message->text());
    m_message->setFixedWidth(sheetWidth - 44);
    column->addWidget(m_message);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    m_cancel = new LumaroButton(localized(language, "Cancel"), LumaroButtonVariant::secondary, 104, this);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_cancel);
    m_delete = new LumaroButton(localized(language, "Delete"), LumaroButtonVariant::primary, 104, this);
    // Delete accepts the dialog, and `done()` turns that into `onDelete`.
    connect(m_delete, &QAbstractButton::clicked, this, &QDialog::accept);
    buttons->addWidget(m_delete);
    column->addLayout(buttons);
}

void AIProviderDeleteConfirmationSheet::done(int result)
{
    // `m_answered` makes the first `done()` the only one that calls back, even if `done()` runs
    // again. Accepted leads to `onDelete`; every other result, such as Cancel, Escape or closing
    // the window, leads to `onCancel`.
    if (!m_answered) {
        m_answered = true;
        const auto answer = result == QDialog::Accepted ? m_onDelete : m_onCancel;
        if (answer)
            answer();
    }
    QDialog::done(result);
}

void AIProviderDeleteConfirmationSheet::paintEvent(QPaintEvent*)
{
    fillCanvas(this);
}

} // namespace lumaro
