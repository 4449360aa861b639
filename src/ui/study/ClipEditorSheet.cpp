/*
 * Builds the clip sheet's dialog and moves values between its fields and a private draft. The time
 * fields commit on editingFinished through commitTime, which writes the parsed value into the
 * draft member and rewrites the field. The status picker writes the draft at once, but the three
 * text editors are read only in save. save commits both times, copies the texts, normalizes, calls
 * onSave if it is set and accepts; Cancel and the close button reject.
 */
#include "ui/study/ClipEditorSheet.h"

#include "model/ProjectEnums.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/KeyboardAccess.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/l10n/LumaroLocalization.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace lumaro {

namespace {

QPlainTextEdit* makeEditor(const QString& text, int height, QWidget* parent)
{
    auto* editor = new QPlainTextEdit(parent);
    editor->setPlainText(text);
    editor->setFixedHeight(height);
    editor->setTabChangesFocus(true);
    editor->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid %1; border-radius: 6px; }")
                              .arg(LumaroStyle::hairline(LumaroStyle::colorScheme(parent)).name(QColor::HexArgb)));
    return editor;
}

QLabel* makeCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(LumaroStyle::font(TextStyle::caption, QFont::Medium));
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

ClipEditorSheet::ClipEditorSheet(const ClipEditorDraft& draft, LumaroLanguage language,
    std::function<void(const ClipEditorDraft&)> onSave, QWidget* parent)
    : QDialog(parent)
    , m_draft(draft)
    , m_onSave(std::move(onSave))
{
    // Window-modal blocks only the parent window; WA_DeleteOnClose makes the dialog delete itself
    // once closed, so a caller must not keep a raw pointer past that.
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(sheetWidth);
    setWindowTitle(draft.title());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(draft.title(), this);
    title->setFont(LumaroStyle::font(TextStyle::title2, QFont::DemiBold));
    header->addWidget(title);
    header->addStretch(1);
    m_close = new LumaroCloseButton(localized(language, "Close"), 30, 13, this);
    connect(m_close, &QAbstractButton::clicked, this, &QDialog::reject);
    header->addWidget(m_close);
    column->addLayout(header);

    // Times show two decimals in the learner's locale; a typed text that is not a finite number
    // leaves the time as it was.
    const QLocale locale;
    auto* timing = new QHBoxLayout;
    timing->setSpacing(12);
    // Each time row is a caption and a 90-pixel field, paired by labelField; the lambda returns
    // the field so the caller can connect it.
    auto timeField = [&](const QString& label, double value) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        auto* caption = new QLabel(label, this);
        row->addWidget(caption);
        auto* field = new QLineEdit(ClipEditorDraft::timeText(value, locale), this);
        labelField(caption, field);
        field->setFixedWidth(90);
        row->addWidget(field);
        timing->addLayout(row);
        return field;
    };
    m_start = timeField(QStringLiteral("Start"), draft.startTime);
    m_end = timeField(QStringLiteral("End"), draft.endTime);
    connect(m_start, &QLineEdit::editingFinished, this, [this] { commitTime(m_start, &ClipEditorDraft::startTime); });
    connect(m_end, &QLineEdit::editingFinished, this, [this] { commitTime(m_end, &ClipEditorDraft::endTime); });
    timing->addSpacing(12);
    auto* statusLabel = new QLabel(QStringLiteral("Status"), this);
    timing->addWidget(statusLabel);
    m_status = new QComboBox(this);
    labelField(statusLabel, m_status);
    // Each item carries its status as int data, so the first index is found with findData and the
    // change handler casts currentData back.
    for (const ClipStatus status : allCases<ClipStatus>())
        m_status->addItem(displayName(status), int(status));
    m_status->setCurrentIndex(m_status->findData(int(draft.status)));
    connect(m_status, &QComboBox::currentIndexChanged, this,
        [this] { m_draft.status = ClipStatus(m_status->currentData().toInt()); });
    timing->addWidget(m_status);
    timing->addStretch(1);
    column->addLayout(timing);

    // The three text blocks differ only in caption key and editor height: 90 pixels for the
    // original text, 66 for translation and note.
    auto block = [&](const char* label, const QString& text, int height) {
        auto* box = new QVBoxLayout;
        box->setSpacing(6);
        QLabel* caption = makeCaption(localized(language, label), this);
        box->addWidget(caption);
        auto* editor = makeEditor(text, height, this);
        labelField(caption, editor);
        box->addWidget(editor);
        column->addLayout(box);
        return editor;
    };
    m_text = block("Original text", draft.text, 90);
    m_translation = block("Translation", draft.translation, 66);
    m_note = block("Note", draft.note, 66);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    m_cancel = new LumaroButton(localized(language, "Cancel"), LumaroButtonVariant::secondary, 104, this);
    m_save = new LumaroButton(localized(language, "Save"), LumaroButtonVariant::primary, 104, this);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_save, &QAbstractButton::clicked, this, &ClipEditorSheet::save);
}

void ClipEditorSheet::keyPressEvent(QKeyEvent* event)
{
    // Return saves, as the default action; the multi-line editors keep their own Return.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !qobject_cast<QPlainTextEdit*>(focusWidget())) {
        save();
        return;
    }
    QDialog::keyPressEvent(event);
}

// A member pointer lets one routine serve both fields. Example: the field reads "abc" while the
// draft's start is 1.5, so parsing fails, the draft keeps 1.5 and the field is reset to 1.50.
void ClipEditorSheet::commitTime(QLineEdit* field, double ClipEditorDraft::*member)
{
    const QLocale locale;
    if (const auto value = ClipEditorDraft::parseTimeText(field->text(), locale))
        m_draft.*member = *value;
    // Rewriting even after a good parse shows the value in the standard form, e.g. a typed 2 shows
    // as 2.00.
    field->setText(ClipEditorDraft::timeText(m_draft.*member, locale));
}

void ClipEditorSheet::save()
{
    // Both times are committed again, so typed text counts even if the field's editingFinished has
    // not run.
    commitTime(m_start, &ClipEditorDraft::startTime);
    commitTime(m_end, &ClipEditorDraft::endTime);
    m_draft.text = m_text->toPlainText();
    m_draft.translation = m_translation->toPlainText();
    m_draft.note = m_note->toPlainText();
    // Normalizing after the texts are copied makes trimming and the 0.05-second minimum apply to
    // what onSave receives; m_draft keeps the tidied values.
    m_draft.normalize();
    if (m_onSave)
        m_onSave(m_draft);
    accept();
}

void ClipEditorSheet::paintEvent(QPaintEvent*)
{
    // Fills the whole dialog with the style's canvas colour for the current scheme; the child
    // widgets draw themselves over it.
    QPainter painter(this);
    painter.fillRect(rect(), LumaroStyle::canvas(LumaroStyle::colorScheme(this)));
}

} // namespace lumaro
