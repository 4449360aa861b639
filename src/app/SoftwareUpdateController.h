#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>

class QWidget;

namespace lumaro {

// The update check. The build declares a feed address and a public key (LUMARO_UPDATE_FEED_URL,
// LUMARO_UPDATE_PUBLIC_KEY); without both there is no updater and the menu item stays disabled.
// With them, a check fetches the feed over https and tells the learner when a newer version
// exists, with its page. Nothing is downloaded or run.
class SoftwareUpdateController : public QObject {
    Q_OBJECT
public:
    struct Configuration {
        QString feedURL;
        QString publicKey;
    };
    // What the build declares.
    static Configuration builtInConfiguration();
    // A feed that parses as an absolute https URL and a key not blank after trimming.
    static bool hasUpdateConfiguration(const std::optional<Configuration>& configuration);

    // The feed's answer: {"version": "1.2.0", "url": "https://…"}.
    struct FeedEntry {
        QString version;
        QUrl page;
    };
    static std::optional<FeedEntry> parseFeed(const QByteArray& body);
    // Dotted numbers compared part by part; missing parts count as 0.
    static bool isNewer(const QString& candidate, const QString& current);

    explicit SoftwareUpdateController(
        std::optional<Configuration> configuration = builtInConfiguration(), QObject* parent = nullptr);

    bool hasUpdater() const { return m_hasUpdater; }
    void checkForUpdates(QWidget* parent);

private:
    bool m_hasUpdater = false;
    QUrl m_feed;
};

} // namespace lumaro
