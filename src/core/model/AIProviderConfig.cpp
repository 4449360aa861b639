/*
 * Supplies per-purpose labels and defaults, plus one provider record with its normalising
 * accessors and JSON form. Each free function chooses between two values: one for textToSpeech and
 * the other for any other purpose. The constructor and fromJson both leave ttsLanguages empty
 * unless the purpose is textToSpeech, and normalise it in that case. The accessors trim the stored
 * text without changing it, and toJson and fromJson share the same keys, with dates encoded by the
 * RecordCoding passed in.
 */
#include "model/AIProviderConfig.h"

#include "support/Json.h"
#include "support/Text.h"
#include "support/Uuid.h"

#include <QJsonArray>

namespace lumaro {

QString displayName(AIProviderPurpose purpose)
{
    return purpose == AIProviderPurpose::textToSpeech ? QStringLiteral("Text-to-speech")
                                                      : QStringLiteral("Vocabulary analysis");
}

QString defaultProviderName(AIProviderPurpose purpose)
{
    return purpose == AIProviderPurpose::textToSpeech ? QStringLiteral("Alibaba Bailian TTS")
                                                      : QStringLiteral("Vocabulary Analysis AI");
}

QString defaultBaseURL(AIProviderPurpose purpose)
{
    return purpose == AIProviderPurpose::textToSpeech
        ? QStringLiteral("https://dashscope.aliyuncs.com/api/v1/services/aigc/multimodal-generation/generation")
        : QStringLiteral("https://api.openai.com");
}

QString defaultModel(AIProviderPurpose purpose)
{
    return purpose == AIProviderPurpose::textToSpeech ? QStringLiteral("qwen3-tts-flash")
                                                      : QStringLiteral("gpt-4o-mini");
}

QString defaultVoice(AIProviderPurpose purpose)
{
    return purpose == AIProviderPurpose::textToSpeech ? QStringLiteral("Cherry") : QString();
}

AIProviderConfig::AIProviderConfig(QUuid id, QString name, QString baseURL, QString model, AIProviderPurpose purpose,
                                   std::optional<QString> voice, QList<TextToSpeechLanguage> ttsLanguages,
                                   QString apiKeyKeychainID, qint64 credentialStorageVersion, bool isDefault,
                                   QDateTime createdAt, QDateTime updatedAt)
    : id(id)
    , name(std::move(name))
    , baseURL(std::move(baseURL))
    , model(std::move(model))
    , purpose(purpose)
    , voice(std::move(voice))
    , ttsLanguages(purpose == AIProviderPurpose::textToSpeech ? normalizedTTSLanguages(ttsLanguages)
                                                              : QList<TextToSpeechLanguage>())
    , apiKeyKeychainID(std::move(apiKeyKeychainID))
    , credentialStorageVersion(credentialStorageVersion)
    , isDefault(isDefault)
    , createdAt(std::move(createdAt))
    , updatedAt(std::move(updatedAt))
{
}

QList<TextToSpeechLanguage> AIProviderConfig::normalizedTTSLanguages(const QList<TextToSpeechLanguage>& languages)
{
    QList<TextToSpeechLanguage> out;
    // Walks the enum's cases rather than the input, so the result follows allCases order and holds
    // each case at most once: if a comes before b there, [b, a, b] becomes [a, b]. Input values
    // that are not among allCases are dropped.
    for (TextToSpeechLanguage l : allCases<TextToSpeechLanguage>())
        if (languages.contains(l))
            out.append(l);
    return out;
}

QString AIProviderConfig::displayName() const
{
    // A name made only of white space counts as blank.
    const QString t = trimmed(name);
    return t.isEmpty() ? defaultProviderName(purpose) : t;
}

QString AIProviderConfig::normalizedBaseURL() const
{
    return trimmed(baseURL);
}

QString AIProviderConfig::normalizedModel() const
{
    return trimmed(model);
}

QString AIProviderConfig::normalizedVoice() const
{
    // An absent voice and a blank one are treated alike; the fallback is the same literal that
    // defaultVoice returns for textToSpeech.
    const QString t = trimmed(voice.value_or(QString()));
    if (!t.isEmpty())
        return t;
    return purpose == AIProviderPurpose::textToSpeech ? QStringLiteral("Cherry") : QString();
}

QJsonObject AIProviderConfig::toJson(const RecordCoding& coding) const
{
    QJsonObject o;
    o.insert(QLatin1StringView("id"), uuidText(id));
    o.insert(QLatin1StringView("name"), name);
    o.insert(QLatin1StringView("baseURL"), baseURL);
    o.insert(QLatin1StringView("model"), model);
    o.insert(QLatin1StringView("purpose"), rawValue(purpose));
    // The key is left out when voice is absent, so fromJson reads it back as absent, while an
    // empty string is written and kept as empty.
    if (voice)
        o.insert(QLatin1StringView("voice"), *voice);
    QJsonArray langs;
    for (TextToSpeechLanguage l : ttsLanguages)
        langs.append(rawValue(l));
    // Written for every purpose, as an empty array for wordClips.
    o.insert(QLatin1StringView("ttsLanguages"), langs);
    o.insert(QLatin1StringView("apiKeyKeychainID"), apiKeyKeychainID);
    o.insert(QLatin1StringView("credentialStorageVersion"), credentialStorageVersion);
    o.insert(QLatin1StringView("isDefault"), isDefault);
    o.insert(QLatin1StringView("createdAt"), json::encodeDate(createdAt, coding.dates));
    o.insert(QLatin1StringView("updatedAt"), json::encodeDate(updatedAt, coding.dates));
    return o;
}

AIProviderConfig AIProviderConfig::fromJson(const QJsonObject& obj, const RecordCoding& coding)
{
    using namespace json;
    // Built field by field rather than through the constructor, so ttsLanguages is normalised only
    // in the branch below and otherwise stays empty.
    AIProviderConfig c;
    c.id = requireUuid(obj, QLatin1StringView("id"));
    c.name = requireString(obj, QLatin1StringView("name"));
    c.baseURL = requireString(obj, QLatin1StringView("baseURL"));
    c.model = requireString(obj, QLatin1StringView("model"));
    // A missing purpose is read as wordClips.
    c.purpose = enumOr(obj, QLatin1StringView("purpose"), AIProviderPurpose::wordClips);
    c.voice = optionalString(obj, QLatin1StringView("voice"));
    QList<TextToSpeechLanguage> langs;
    const QJsonArray array = arrayOr(obj, QLatin1StringView("ttsLanguages"));
    // Every entry is decoded whatever the purpose; only textToSpeech keeps the result.
    for (const QJsonValue& v : array)
        langs.append(enumFromValue<TextToSpeechLanguage>(v, QLatin1StringView("ttsLanguages")));
    if (c.purpose == AIProviderPurpose::textToSpeech)
        c.ttsLanguages = normalizedTTSLanguages(langs);
    c.apiKeyKeychainID = requireString(obj, QLatin1StringView("apiKeyKeychainID"));
    // Records without the key read as version 0, which is below currentCredentialStorageVersion.
    c.credentialStorageVersion = intOr(obj, QLatin1StringView("credentialStorageVersion"), 0);
    c.isDefault = requireBool(obj, QLatin1StringView("isDefault"));
    c.createdAt = requireDate(obj, QLatin1StringView("createdAt"), coding.dates);
    c.updatedAt = requireDate(obj, QLatin1StringView("updatedAt"), coding.dates);
    return c;
}

} // namespace lumaro
