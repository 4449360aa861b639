#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <optional>

class QWidget;

namespace lumaro {

class ProjectStore;

// Renders one screen off screen to a PNG of exactly width × height and ends the run. With the
// "study" fixture it shows a throw-away sample that lives wholly in its own temporary folder:
// the learner's projects, settings, playback selection and credentials are never touched.
class SnapshotMode {
public:
    static constexpr int defaultWidth = 1260;
    static constexpr int defaultHeight = 760;
    // Larger sizes count as unreadable and take the default.
    static constexpr int maximumSide = 8192;

    struct Request {
        QString path;
        int width = defaultWidth;
        int height = defaultHeight;
        QString view;
        bool studyFixture = false;
        QString aiState = QStringLiteral("cached");
    };

    // None when LUMARO_SNAPSHOT_PATH is unset or empty: the application starts normally.
    static std::optional<Request> fromEnvironment(const QProcessEnvironment& environment);
    // A decimal number; missing, unreadable, non-finite or absurd gives `fallback`, below 1 gives 1.
    static int dimension(const QString& text, int fallback);

    // Renders and writes; the exit status: 0 after the PNG is written, 1 after any failure
    // (its message on standard error, no file written).
    static int run(const Request& request);
};

} // namespace lumaro
