#pragma once

#include "model/ClipLearningAnalysis.h"
#include "support/LumaroLanguage.h"

#include <QList>
#include <QString>
#include <optional>

// The content side of a vocabulary analysis: the prompts, the reading of the model's answer into
// learning items, and the check for explanations in the wrong script.
namespace lumaro::analysis {

inline constexpr int maxAnswerItems = 16;
inline constexpr int maxExamplesPerItem = 2;

struct ProviderUsageExample {
    QString text;
    QString meaning;
};

struct ProviderLearningWordItem {
    QString originalText;
    QString normalizedForm;
    QString reading;
    QString meaning;
    QString usageNote;
    QList<ProviderUsageExample> examples; // missing or null: none
    std::optional<qint64> startOffset;
    std::optional<qint64> endOffset;
};

struct ProviderAnalysisEnvelope {
    QList<ProviderLearningWordItem> items;
};

// The fixed system message: 12 lines, 1,213 bytes.
const QString& systemPrompt();
QString userPrompt(const QString& text, LumaroLanguage explanationLanguage, bool isRetry);

// Strips code fences and white space, then decodes the whole text; throws failedToAnalyzeClip.
ProviderAnalysisEnvelope decodeAnalysisEnvelope(const QString& content);
// Trimmed items from the first 16 answer items; throws failedToAnalyzeClip when none is usable.
QList<LearningWordItem> buildLearningItems(const ProviderAnalysisEnvelope& envelope);
// Explanations mostly in Chinese, Japanese or Korean script.
bool needsEnglishExplanationRetry(const QList<LearningWordItem>& items);

} // namespace lumaro::analysis
