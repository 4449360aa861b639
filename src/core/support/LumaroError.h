#pragma once

#include "support/Error.h"

#include <QString>

namespace lumaro {

// The application's error: the failures shown to the learner, each with a fixed English message.
class LumaroError : public Error {
public:
    enum class Kind {
        unsupportedMediaFile,
        unsupportedCaptionFile,
        unsupportedPhotoFile,
        invalidCaptionTimestamps,
        emptyCaptionFile,
        captionFileTooLarge,
        failedToCopyImportedFile,
        failedToReadCaptionFile,
        failedToProcessClips,
        failedToExportData,
        failedToImportData,
        noAIProviderConfigured,
        noAITTSProviderConfigured,
        tooManyAITTSProviders,
        missingAIProviderAPIKey,
        failedToAnalyzeClip,
        failedToGenerateSpeech,
        aiProviderRequestFailed, // carries statusCode and message
    };

    // Any kind; aiProviderRequestFailed built this way has status 0 and no message.
    explicit LumaroError(Kind kind) : m_kind(kind) {}
    static LumaroError aiProviderRequestFailed(int statusCode, QString message);

    Kind kind() const { return m_kind; }
    int statusCode() const { return m_statusCode; }
    const QString& message() const { return m_message; }

    QString description() const override;
    QString errorDescription() const { return description(); }

    // Same kind and, for aiProviderRequestFailed, same status and message.
    bool operator==(const LumaroError& other) const;

private:
    Kind m_kind;
    int m_statusCode = 0;
    QString m_message;
};

} // namespace lumaro
