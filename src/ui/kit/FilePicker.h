#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace lumaro {

// The open panel behind one seam, so screens can be driven in tests without a file dialog.
// A request is asynchronous: `done` gets the chosen absolute path, or nothing when the
// learner cancelled. It is called at most once, on the GUI thread.
class FilePicker {
public:
    struct Request {
        QString title;
        // Name-filter patterns from allowedTypes() ("*.mp3"); matched in either letter case.
        QStringList patterns;
    };
    using Completion = std::function<void(std::optional<QString>)>;

    virtual ~FilePicker() = default;
    virtual void pickFile(QWidget* parent, const Request& request, Completion done) = 0;

    // The picker the screens use: the Qt file dialog unless a test installed another.
    static FilePicker& current();
    // Installs `picker` (not owned; nullptr restores the file dialog).
    static void setCurrent(FilePicker* picker);
};

// Window-modal QFileDialog opened with open().
class DialogFilePicker final : public FilePicker {
public:
    void pickFile(QWidget* parent, const Request& request, Completion done) override;
};

// "*.mp3" → "*.mp3 *.MP3": the file dialog matches patterns case-sensitively on Linux.
QStringList caseInsensitivePatterns(const QStringList& patterns);

} // namespace lumaro
