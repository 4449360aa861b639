/*
 * Renders one view of the application off screen into a PNG file, for requests read from
 * environment variables. fromEnvironment() yields a Request only when an output path is set. run()
 * either builds a throwaway sample library in a fresh temporary folder or opens the default
 * storage. It then builds the settings, caption editor or main content view at a fixed size and
 * lets events settle. Finally it renders into an image and writes it through a QSaveFile. Each
 * failure writes a line to stderr and returns 1; success returns 0.
 */
#include "app/SnapshotMode.h"

#include "app/LumaroApplication.h"

#include "ai/AIProviderSettingsStore.h"
#include "ai/AIWordClipProvider.h"
#include "ai/LocalEncryptedCredentialStore.h"
#include "model/UsageTaskRecord.h"
#include "support/Error.h"
#include "media/MpvMediaPlayer.h"
#include "media/MpvVideoWidget.h"
#include "model/AIProviderConfig.h"
#include "model/ClipLearningAnalysis.h"
#include "store/ProjectStore.h"
#include "support/DefaultsKey.h"
#include "support/KeyValueStore.h"
#include "support/SignalOrDestroyed.h"
#include "support/Text.h"
#include "support/Uuid.h"
#include "ui/editor/CaptionEditorWindowView.h"
#include "ui/main/ContentView.h"
#include "ui/settings/AIProviderSheets.h"
#include "ui/settings/LanguagePopupMenu.h"
#include "ui/settings/SettingsView.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QSaveFile>
#include <QCoro/QCoroTask>
#include <cmath>
#include <cstdio>
#include <memory>

namespace lumaro {

namespace {

// The sample's analysis service: a request stays in flight, as it is at the moment the picture
// shows ("generating", and a stale analysis being renewed). Nothing leaves the machine.
class InFlightWordClipProvider : public AIWordClipProvider {
public:
    // Never produces a result: it waits until the application is about to quit or is destroyed,
    // then throws CancellationError, so any requested analysis stays pending for the whole run.
    QCoro::Task<WordClipAnalysisResult> analyzeClip(WordClipAnalysisRequest, CancellationToken) override
    {
        // Generating until the application goes; then the wait ends so that nothing is left behind.
        co_await SignalOrDestroyed(QCoreApplication::instance(), &QCoreApplication::aboutToQuit);
        throw CancellationError();
    }
    // Succeeds at once, with no request made.
    QCoro::Task<void> testConnection(CancellationToken) override { co_return; }
};

// Flushed at once, so the message is out even when the process exits right after.
void writeError(const QString& message)
{
    const QByteArray bytes = message.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

// The sample: one project, three clips, two passes, marks, and the analysis of clip 1 as the
// AI state asks. Everything lives under `root`.
struct SampleStore {
    std::shared_ptr<KeyValueStore> aiDefaults;
    std::unique_ptr<AIProviderSettingsStore> providers;
    // Declared last so it is destroyed first: its services point at providers, which must outlive
    // it.
    std::unique_ptr<ProjectStore> store;
};

// Each word gets fresh ids and exactly one usage example.
LearningWordItem item(const char* original, const char* normalized, const char* reading, const char* meaning,
    const char* note, const char* example, const char* exampleMeaning)
{
    LearningWordItem word;
    word.id = QUuid::createUuid();
    word.originalText = QString::fromUtf8(original);
    word.normalizedForm = QString::fromUtf8(normalized);
    word.reading = QString::fromUtf8(reading);
    word.meaning = QString::fromUtf8(meaning);
    word.usageNote = QString::fromUtf8(note);
    word.examples = { LearningUsageExample {
        QUuid::createUuid(), QString::fromUtf8(example), QString::fromUtf8(exampleMeaning) } };
    return word;
}

// aiState "none" adds no providers. "generating" adds them but saves no analysis, so clip 1 shows
// a pending request. "stale" saves an analysis hashed over a sentence that differs from clip 1's
// text. Any other value saves one over clip 1's own text.
SampleStore makeSampleStore(const QString& root, const QString& aiState)
{
    SampleStore sample;
    QDir().mkpath(root);
    // The folder holds the credential store, so only its owner may read, write or enter it.
    QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A fresh uuid in the file name gives each run its own settings file.
    sample.aiDefaults = std::shared_ptr<KeyValueStore>(
        SettingsKeyValueStore::atPath(QDir(root).filePath(QStringLiteral("LumaroSnapshotAI-")
                                          + uuidText(QUuid::createUuid()) + QStringLiteral(".ini")))
            .release());
    AIProviderSettingsStore::Options options;
    options.keychain
        = std::make_shared<LocalEncryptedCredentialStore>(QDir(root).filePath(QStringLiteral("Credentials")));
    // No legacy migration, so nothing from the user's own settings is pulled into the sample.
    options.migratesLegacyDefaults = false;
    options.legacyProviderDefaultsSuiteNames = QStringList();
    sample.providers = std::make_unique<AIProviderSettingsStore>(sample.aiDefaults, options);
    std::optional<QUuid> aiProviderID;
    if (aiState != QLatin1String("none")) {
        // A failed add is swallowed; aiProviderID then stays empty and no analysis is saved below.
        try {
            // The sample provider's host is reserved and never resolves: nothing leaves the machine.
            aiProviderID = sample.providers->addProvider(QStringLiteral("Snapshot AI"),
                QStringLiteral("https://snapshot.invalid/v1"), QStringLiteral("study-chip-model"),
                AIProviderPurpose::wordClips, std::nullopt, {}, QStringLiteral("fixture-cred"), true);
        } catch (...) {
        }
        try {
            sample.providers->addProvider(QStringLiteral("Snapshot TTS"),
                defaultBaseURL(AIProviderPurpose::textToSpeech), QStringLiteral("qwen3-tts-flash"),
                AIProviderPurpose::textToSpeech, QStringLiteral("Cherry"), {}, QStringLiteral("fixture-cred"), true);
        } catch (...) {
        }
    }
    ProjectStore::Services services;
    services.aiProviderSettings = sample.providers.get();
    // Every configuration gets the in-flight provider, so no real service is ever called.
    services.aiProviderFactory = [](const AIProviderConfig&, const QString&, AIHttpSession&) {
        return std::unique_ptr<AIWordClipProvider>(new InFlightWordClipProvider);
    };
    sample.store = std::make_unique<ProjectStore>(ProjectStorage(root), services);
    ProjectStore& store = *sample.store;
    const QUuid projectID = store.createProject(QStringLiteral("Mandarin Listening"));
    const QString media = QDir(root).filePath(QStringLiteral("snapshot-media.m4a"));
    // An empty file is enough for the import to have something to add.
    QFile file(media);
    if (file.open(QIODevice::WriteOnly))
        file.close();
    store.importMedia(media, projectID);
    // The import must finish before clips are added to the project.
    store.waitForImports();
    // Clips span 0–3.6 s, 3.8–7.4 s and 7.6–11.2 s; each result is optional and checked before use
    // below.
    const auto clip1 = store.addManualClip(projectID, 0.0, 3.6,
        QStringLiteral("The early train leaves from platform five."), QStringLiteral("Early train from platform five."),
        QStringLiteral("Listen for the soft ending after platform."), ClipStatus::new_);
    const auto clip2
        = store.addManualClip(projectID, 3.8, 7.4, QStringLiteral("Please repeat the announcement after the bell."),
            QStringLiteral("Repeat the announcement after the bell."),
            QStringLiteral("Mark as difficult until the rhythm feels natural."), ClipStatus::difficult);
    const auto clip3
        = store.addManualClip(projectID, 7.6, 11.2, QStringLiteral("I will meet you near the bookstore entrance."),
            QStringLiteral("Meet near the bookstore entrance."),
            QStringLiteral("Good review phrase for location words."), ClipStatus::learned);
    if (clip1) {
        store.recordLumaro(*clip1, projectID);
        // Found only when the word-clip provider was added above.
        const auto provider = aiProviderID ? sample.providers->provider(*aiProviderID) : std::nullopt;
        if (provider && aiState != QLatin1String("generating")) {
            const QString sourceText = aiState == QLatin1String("stale")
                ? QStringLiteral("The early train left from platform five.")
                : QStringLiteral("The early train leaves from platform five.");
            const QDateTime now = QDateTime::currentDateTimeUtc();
            // Created and updated at the same instant.
            ClipLearningAnalysis analysis(QUuid::createUuid(), *clip1, clipLearningSourceHash(sourceText), provider->id,
                provider->displayName(), trimmed(provider->model), LumaroLanguage::english, 3,
                { item("early train", "early train", "ER-lee trayn", "The first train in the schedule.",
                      "Use it for transportation times or morning plans.", "I caught the early train.",
                      "I took the first morning train."),
                    item("leaves from", "leave from", "leevz frum", "Starts a trip at a place.",
                        "Often paired with a station, gate, or platform.", "The bus leaves from gate two.",
                        "The bus starts at gate two."),
                    item("platform five", "platform five", "PLAT-form fyv", "The train departure platform.",
                        "Replace the number for other station announcements.", "Meet me at platform five.",
                        "Meet at that train platform.") },
                now, now);
            store.saveAnalysis(analysis, *clip1, projectID);
        }
    }
    if (clip2) {
        store.recordLumaro(*clip2, projectID);
        store.markClip(*clip2, projectID, ClipStatus::difficult);
    }
    if (clip3)
        store.markClip(*clip3, projectID, ClipStatus::learned);
    return sample;
}

} // namespace

// Examples: "800" gives 800, "799.5" gives 800 (lround), "0.3" or "-5" gives 1, and anything above
// maximumSide or not a finite number gives the fallback.
int SnapshotMode::dimension(const QString& text, int fallback)
{
    // The whole text is the number: " 800" or "800px" is unreadable, as is "inf".
    const auto parsed = parseFiniteDouble(text);
    if (!parsed || *parsed > maximumSide)
        return fallback;
    const double value = *parsed;
    if (value < 1)
        return 1;
    return int(std::lround(value));
}

// An empty or unset path means no snapshot is wanted; a relative path is made absolute against the
// current directory.
std::optional<SnapshotMode::Request> SnapshotMode::fromEnvironment(const QProcessEnvironment& environment)
{
    const QString path = environment.value(QStringLiteral("LUMARO_SNAPSHOT_PATH"));
    if (path.isEmpty())
        return std::nullopt;
    Request request;
    request.path = QFileInfo(path).absoluteFilePath();
    request.width = dimension(environment.value(QStringLiteral("LUMARO_SNAPSHOT_WIDTH")), defaultWidth);
    request.height = dimension(environment.value(QStringLiteral("LUMARO_SNAPSHOT_HEIGHT")), defaultHeight);
    request.view = environment.value(QStringLiteral("LUMARO_SNAPSHOT_VIEW"));
    // Only the exact value "study" selects the sample library.
    request.studyFixture = environment.value(QStringLiteral("LUMARO_SNAPSHOT_FIXTURE")) == QLatin1String("study");
    const QString aiState = environment.value(QStringLiteral("LUMARO_SNAPSHOT_AI_STATE"));
    request.aiState = aiState.isEmpty() ? QStringLiteral("cached") : aiState;
    return request;
}

int SnapshotMode::run(const Request& request)
{
    std::unique_ptr<KeyValueStore> sessionDefaults;
    std::unique_ptr<ProjectStore> ownStore;
    SampleStore sample;
    ProjectStore* store = nullptr;
    // Always made: in sample mode it is read only for the language, otherwise it is the defaults
    // used.
    SettingsKeyValueStore standardDefaults;
    if (request.studyFixture) {
        const QString root
            = QDir(QDir::tempPath()).filePath(QStringLiteral("LumaroSnapshot-") + uuidText(QUuid::createUuid()));
        sample = makeSampleStore(root, request.aiState);
        store = sample.store.get();
        // The sample's playback selection stays in its folder; the language is the learner's.
        sessionDefaults = SettingsKeyValueStore::atPath(QDir(root).filePath(QStringLiteral("defaults.ini")));
        // Only the interface language is copied; the sample's other settings stay in its own file.
        if (const auto language = standardDefaults.string(DefaultsKey::appLanguage))
            sessionDefaults->setValue(DefaultsKey::appLanguage, *language);
    } else {
        // Without the sample, the views show the library at the default storage location.
        ownStore = std::make_unique<ProjectStore>(ProjectStorage());
        store = ownStore.get();
    }
    // The cast gives both branches the base type the conditional needs.
    KeyValueStore& defaults = sessionDefaults ? *sessionDefaults : static_cast<KeyValueStore&>(standardDefaults);

    LumaroApplication::applyInterfaceLanguage(currentLumaroLanguage(defaults));
    // One factory for whichever view is built; declared before the view, so it outlives it.
    MpvMediaPlayerFactory players(MpvMediaPlayer::Options { QStringLiteral("null"), QStringLiteral("null") });
    std::unique_ptr<QWidget> view;
    const bool hasProject = !store->projects().isEmpty();
    // Used only by the detail view; empty when the store has no projects.
    const std::optional<QUuid> firstProject = hasProject ? std::optional(store->projects().first().id) : std::nullopt;
    if (request.view == QLatin1String("settings")) {
        // The panel reads the language from the same defaults as the other views; not owned.
        std::shared_ptr<KeyValueStore> panelDefaults(&defaults, [](KeyValueStore*) {});
        view = std::make_unique<SettingsView>(store, panelDefaults, nullptr, std::function<void()>(), false);
    } else if (request.view == QLatin1String("caption-editor") && hasProject) {
        CaptionEditorWindowView::Environment environment;
        environment.language = currentLumaroLanguage(defaults);
        environment.mediaPlayerFactory = &players;
        view = std::make_unique<CaptionEditorWindowView>(store, store->projects().first().id, environment);
    } else {
        ContentView::Services services;
        services.store = store;
        services.defaults = &defaults;
        services.players = &players;
        services.videoSurfaces = VideoSurface::factory();
        // A detail request without a project shows the main view with nothing selected.
        const bool detail = request.view == QLatin1String("detail") && hasProject;
        view = std::make_unique<ContentView>(services, detail ? firstProject : std::nullopt);
    }
    if (!view) {
        writeError(QStringLiteral("Failed to create Lumaro snapshot hosting view.\n"));
        return 1;
    }
    // show() runs layout and show events without putting a window on screen.
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->setFixedSize(request.width, request.height);
    view->show();
    // Three rounds let posted layout, polish and first-load events run before rendering.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    // The image is null when it can't be allocated, for instance at a very large size.
    QImage image(request.width, request.height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        writeError(QStringLiteral("Failed to create Lumaro snapshot bitmap.\n"));
        return 1;
    }
    // Areas the view does not paint stay transparent in the PNG.
    image.fill(Qt::transparent);
    view->render(&image);
    // The view is destroyed before any file work; the image already holds the pixels.
    view.reset();

    const QFileInfo output(request.path);
    if (!QDir().mkpath(output.absolutePath())) {
        writeError(QStringLiteral("Failed to write Lumaro snapshot: Couldn’t create the folder %1.\n")
                       .arg(output.absolutePath()));
        return 1;
    }
    // Encoding into memory first means a failed encode leaves any existing file at the path
    // untouched.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        writeError(QStringLiteral("Failed to encode Lumaro snapshot PNG.\n"));
        return 1;
    }
    // QSaveFile replaces the file at the path only on commit, so a failed write leaves the old
    // file whole.
    QSaveFile file(request.path);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit()) {
        writeError(QStringLiteral("Failed to write Lumaro snapshot: ") + file.errorString() + QLatin1Char('\n'));
        return 1;
    }
    return 0;
}

} // namespace lumaro
