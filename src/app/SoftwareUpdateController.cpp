/*
 * Decides from the build's settings whether an update check exists and, when asked, fetches the
 * JSON feed, compares its version with the running application's and answers the learner in
 * message boxes. The constructor validates the configuration once and keeps only the feed URL.
 * Each check makes its own network manager, which the finished handler deletes later together with
 * the reply. A network failure, a final address off https and an unparsable feed all show the same
 * warning.
 */
#include "app/SoftwareUpdateController.h"

#include "support/Text.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QVersionNumber>

#ifndef LUMARO_UPDATE_FEED_URL
// Empty by default, so hasUpdateConfiguration is false and no updater exists.
#define LUMARO_UPDATE_FEED_URL ""
#endif
#ifndef LUMARO_UPDATE_PUBLIC_KEY
#define LUMARO_UPDATE_PUBLIC_KEY ""
#endif

namespace lumaro {

SoftwareUpdateController::Configuration SoftwareUpdateController::builtInConfiguration()
{
    return { QStringLiteral(LUMARO_UPDATE_FEED_URL), QStringLiteral(LUMARO_UPDATE_PUBLIC_KEY) };
}

bool SoftwareUpdateController::hasUpdateConfiguration(const std::optional<Configuration>& configuration)
{
    if (!configuration)
        return false;
    const QUrl feed(configuration->feedURL, QUrl::StrictMode);
    if (configuration->feedURL.isEmpty() || !feed.isValid() || feed.scheme() != QLatin1String("https")
        || feed.host().isEmpty())
        return false;
    return !trimmed(configuration->publicKey).isEmpty();
}

std::optional<SoftwareUpdateController::FeedEntry> SoftwareUpdateController::parseFeed(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QString version = object.value(QStringLiteral("version")).toString();
    const QUrl page(object.value(QStringLiteral("url")).toString(), QUrl::StrictMode);
    // The version must parse as dotted numbers and the page must be https, so openUrl below only
    // opens https pages.
    if (QVersionNumber::fromString(version).isNull() || !page.isValid() || page.scheme() != QLatin1String("https"))
        return std::nullopt;
    return FeedEntry { version, page };
}

bool SoftwareUpdateController::isNewer(const QString& candidate, const QString& current)
{
    return QVersionNumber::compare(QVersionNumber::fromString(candidate), QVersionNumber::fromString(current)) > 0;
}

SoftwareUpdateController::SoftwareUpdateController(std::optional<Configuration> configuration, QObject* parent)
    : QObject(parent)
    , m_hasUpdater(hasUpdateConfiguration(configuration))
{
    // Dereferencing is sound here: a true hasUpdateConfiguration implies the optional holds a
    // value.
    if (m_hasUpdater)
        m_feed = QUrl(configuration->feedURL);
}

void SoftwareUpdateController::checkForUpdates(QWidget* parent)
{
    if (!m_hasUpdater)
        return;
    auto* network = new QNetworkAccessManager(this);
    QNetworkRequest request(m_feed);
    // Redirects may not drop from https to http; the scheme test on reply->url() below checks the
    // final address again.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(30000);
    QNetworkReply* reply = network->get(request);
    // A parent widget destroyed during the request turns null, and the message boxes then open
    // without a parent.
    QPointer<QWidget> owner(parent);
    connect(reply, &QNetworkReply::finished, this, [reply, network, owner] {
        // Deferred deletion keeps the reply readable for the rest of this handler.
        reply->deleteLater();
        network->deleteLater();
        // Only the first 1 << 20 bytes (1 MiB) of the body reach the parser.
        const auto entry = reply->error() == QNetworkReply::NoError && reply->url().scheme() == QLatin1String("https")
            ? parseFeed(reply->read(1 << 20))
            : std::nullopt;
        if (!entry) {
            QMessageBox::warning(owner, QStringLiteral("Lumaro"), QStringLiteral("Couldn’t check for updates."));
            return;
        }
        // An equal or older feed version counts as up to date.
        if (!isNewer(entry->version, QCoreApplication::applicationVersion())) {
            QMessageBox::information(owner, QStringLiteral("Lumaro"), QStringLiteral("Lumaro is up to date."));
            return;
        }
        const auto answer = QMessageBox::question(owner, QStringLiteral("Lumaro"),
            QStringLiteral("Lumaro %1 is available. Open its page?").arg(entry->version));
        if (answer == QMessageBox::Yes)
            QDesktopServices::openUrl(entry->page);
    });
}

} // namespace lumaro
