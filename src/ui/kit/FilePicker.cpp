#include "ui/kit/FilePicker.h"

#include "ui/kit/ProjectArtwork.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

#include <memory>

namespace lumaro {

namespace {
FilePicker* installedPicker = nullptr;
} // namespace

FilePicker& FilePicker::current()
{
    static DialogFilePicker dialogPicker;
    return installedPicker ? *installedPicker : dialogPicker;
}

void FilePicker::setCurrent(FilePicker* picker)
{
    installedPicker = picker;
}

QStringList caseInsensitivePatterns(const QStringList& patterns)
{
    QStringList result;
    for (const QString& pattern : patterns) {
        for (const QString& variant : { pattern.toLower(), pattern.toUpper() }) {
            if (!result.contains(variant))
                result << variant;
        }
    }
    return result;
}

void DialogFilePicker::pickFile(QWidget* parent, const Request& request, Completion done)
{
    auto* dialog = new QFileDialog(parent, request.title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    if (!request.patterns.isEmpty())
        dialog->setNameFilter(fileDialogNameFilter(request.title, caseInsensitivePatterns(request.patterns)));

    // Either signal may come first; the shared flag keeps `done` to one call.
    auto finished = std::make_shared<bool>(false);
    auto complete = [finished, done](std::optional<QString> path) {
        if (*finished)
            return;
        *finished = true;
        if (done)
            done(std::move(path));
    };
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
        [complete](const QString& path) { complete(QFileInfo(path).absoluteFilePath()); });
    QObject::connect(dialog, &QFileDialog::rejected, dialog, [complete] { complete(std::nullopt); });
    // A name typed and taken by Return can leave the name completer's list on screen (and the application in its
    // popup mode, deaf to the activation of the window below): it goes with the panel.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog] {
        for (QCompleter* completer : dialog->findChildren<QCompleter*>())
            if (completer->popup() && completer->popup()->isVisible())
                completer->popup()->hide();
    });
    dialog->open();
}

} // namespace lumaro
