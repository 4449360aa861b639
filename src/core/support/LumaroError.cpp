/*
 * Builds, compares and describes the application's errors. Only aiProviderRequestFailed carries
 * data, a status code and a message, and this factory is what sets them. Equality and the message
 * text look at those fields only for that kind. Every other kind maps to one fixed English
 * sentence.
 */
#include "support/LumaroError.h"

#include "support/Text.h"

namespace lumaro {

LumaroError LumaroError::aiProviderRequestFailed(int statusCode, QString message)
{
    // The constructor leaves status 0 and an empty message; the two fields are filled in after it.
    LumaroError e(Kind::aiProviderRequestFailed);
    e.m_statusCode = statusCode;
    e.m_message = std::move(message);
    return e;
}

bool LumaroError::operator==(const LumaroError& other) const
{
    if (m_kind != other.m_kind)
        return false;
    // For every other kind, the kind alone decides equality.
    if (m_kind != Kind::aiProviderRequestFailed)
        return true;
    return m_statusCode == other.m_statusCode && m_message == other.m_message;
}

QString LumaroError::description() const
{
    switch (m_kind) {
    case Kind::unsupportedMediaFile:
        return QStringLiteral("This media format is not supported. Use MP3, M4A, WAV, MP4, MOV, or WebM.");
    case Kind::unsupportedCaptionFile:
        return QStringLiteral("This caption format is not supported. Use LRC, SRT, or VTT.");
    case Kind::unsupportedPhotoFile:
        return QStringLiteral("This image format is not supported.");
    case Kind::invalidCaptionTimestamps:
        return QStringLiteral("Some caption timestamps are invalid.");
    case Kind::emptyCaptionFile:
        return QStringLiteral("The caption file is empty.");
    case Kind::captionFileTooLarge:
        return QStringLiteral("The caption file is too large.");
    case Kind::failedToCopyImportedFile:
        return QStringLiteral("Couldn’t copy the imported file.");
    case Kind::failedToReadCaptionFile:
        return QStringLiteral("Couldn’t read the caption file.");
    case Kind::failedToProcessClips:
        return QStringLiteral("Couldn’t process clips.");
    case Kind::failedToExportData:
        return QStringLiteral("Couldn’t export local data.");
    case Kind::failedToImportData:
        return QStringLiteral("Couldn’t import local data.");
    case Kind::noAIProviderConfigured:
        return QStringLiteral("Set up a vocabulary analysis provider in Settings first.");
    case Kind::noAITTSProviderConfigured:
        return QStringLiteral("Set up a text-to-speech provider in Settings first.");
    case Kind::tooManyAITTSProviders:
        return QStringLiteral("You can add up to 5 text-to-speech providers.");
    case Kind::missingAIProviderAPIKey:
        return QStringLiteral("The selected AI provider needs an API key.");
    case Kind::failedToAnalyzeClip:
        return QStringLiteral("Couldn’t generate vocabulary analysis.");
    case Kind::failedToGenerateSpeech:
        return QStringLiteral("Couldn’t generate speech audio.");
    case Kind::aiProviderRequestFailed: {
        // For example, status 429 with message "rate limited" gives "AI provider request failed
        // (HTTP 429): rate limited". A message that trims to nothing gives "AI provider request
        // failed (HTTP 429)." instead.
        const QString head = QStringLiteral("AI provider request failed (HTTP ") + QString::number(m_statusCode);
        const QString text = trimmed(m_message);
        if (text.isEmpty())
            return head + QStringLiteral(").");
        return head + QStringLiteral("): ") + text;
    }
    }
    // Reached only when m_kind holds a value outside the enumeration, and then the description is
    // empty text.
    return {};
}

} // namespace lumaro
