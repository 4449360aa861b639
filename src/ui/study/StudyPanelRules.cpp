/*
 * Turns the study panel's inputs into plain decisions: whether an analysis is shown, which status
 * and single action the analysis row offers, the error line, layout insets and heights, and the
 * texts of the chips and insight panels. Every function is static and reads only its arguments, so
 * the panel can work them out again on any rebuild. learningStatusAction is the hub: it calls
 * needsNewKey, currentAPIProviderText and shouldShowRegenerateAction, and its branch order decides
 * which state wins when several hold at once.
 */
#include "ui/study/StudyPanelRules.h"

#include "captions/TimecodeFormatter.h"
#include "support/RawEnum.h"
#include "ui/l10n/LocalizedNames.h"
#include "ui/l10n/LumaroLocalization.h"

#include <algorithm>
#include <cmath>

namespace lumaro {

namespace {

// True only when a provider is set and its credential storage version is older than the current
// one; having no provider never counts as needing a key.
bool needsNewKey(const std::optional<AIProviderConfig>& provider)
{
    return provider && provider->credentialStorageVersion < AIProviderConfig::currentCredentialStorageVersion;
}

} // namespace

std::optional<ClipLearningAnalysis> StudyPanelRules::activeLearningAnalysis(const ClipEntry& clip, const Inputs& inputs)
{
    // The full version has no analysis of its own, and with no default provider there is none to
    // look up; otherwise the clip's analysis for that provider and language is used.
    if (inputs.isFullVersionSelected || !inputs.defaultAIProvider)
        return std::nullopt;
    return clip.learningAnalysis(*inputs.defaultAIProvider, inputs.language);
}

bool StudyPanelRules::hasLearningGenerationError(const Inputs& inputs)
{
    // An error made only of whitespace counts as no error.
    return !inputs.learningGenerationError.trimmed().isEmpty();
}

std::optional<QString> StudyPanelRules::currentAPIProviderText(const Inputs& inputs)
{
    if (!inputs.defaultAIProvider)
        return std::nullopt;
    return format(inputs.language, "Current API: %@", { inputs.defaultAIProvider->displayName() });
}

bool StudyPanelRules::shouldShowRegenerateAction(
    const std::optional<ClipLearningAnalysis>& analysis, const Inputs& inputs)
{
    // A running request or an outdated key hides Regenerate, even when an analysis exists.
    if (inputs.isGeneratingLearning || needsNewKey(inputs.defaultAIProvider))
        return false;
    if (analysis)
        return true;
    // With no analysis, Regenerate appears only as a retry after an error with a provider set, and
    // the action picked below is then generate.
    return inputs.defaultAIProvider && hasLearningGenerationError(inputs);
}

LearningStatus StudyPanelRules::learningStatusAction(
    const std::optional<ClipLearningAnalysis>& analysis, const Inputs& inputs)
{
    const LumaroLanguage lang = inputs.language;
    LearningStatus status;
    // The branches run in order, and the first one that holds wins. A running request comes before
    // an outdated key, so generating with an old key shows Cancel and not Update API Key.
    if (!inputs.defaultAIProvider && !analysis) {
        status.rule = LearningStatus::Rule::notSetUp;
        status.label = localized(lang, "Vocabulary analysis is not set up yet.");
        status.symbol = QStringLiteral("sparkles");
        status.buttonTitle = localized(lang, "Set up AI…");
        status.action = LearningStatus::Action::openSettings;
    } else if (inputs.isGeneratingLearning) {
        status.rule = LearningStatus::Rule::working;
        status.showsProgress = true;
        status.label = localized(lang, analysis ? "Regenerating…" : "Generating vocabulary analysis…");
        status.buttonTitle = localized(lang, "Cancel");
        status.action = LearningStatus::Action::cancel;
    } else if (needsNewKey(inputs.defaultAIProvider)) {
        status.rule = LearningStatus::Rule::keyToUpdate;
        status.label = currentAPIProviderText(inputs).value_or(QString());
        status.symbol = status.label.isEmpty() ? QString() : QStringLiteral("key");
        status.buttonTitle = localized(lang, "Update API Key");
        status.action = LearningStatus::Action::openSettings;
    } else if (shouldShowRegenerateAction(analysis, inputs)) {
        status.rule = LearningStatus::Rule::regenerate;
        status.buttonTitle = localized(lang, "Regenerate");
        status.action = analysis ? LearningStatus::Action::regenerate : LearningStatus::Action::generate;
    } else {
        status.rule = LearningStatus::Rule::generate;
        status.buttonTitle = localized(lang, "Generate vocabulary");
        status.action = LearningStatus::Action::generate;
    }
    return status;
}

std::optional<QString> StudyPanelRules::learningErrorLine(const Inputs& inputs)
{
    // While a request runs, the line stays hidden even if an earlier error is still kept.
    if (!hasLearningGenerationError(inputs) || inputs.isGeneratingLearning)
        return std::nullopt;
    return inputs.learningGenerationError.trimmed();
}

double StudyPanelRules::contentTopInset(bool isFullVersionSelected, double headerPanelHeight)
{
    // For example, an 80-point header gives 80 + 16 + 12 = 108; the full version always gives 12.
    return isFullVersionSelected ? 12.0 : headerPanelHeight + 16.0 + 12.0;
}

double StudyPanelRules::updatedHeight(double current, std::optional<double> measured)
{
    // For example, with current 100, a measurement of 100.4 keeps 100, while 101 replaces it.
    if (measured && std::abs(*measured - current) > 0.5)
        return *measured;
    return current;
}

double StudyPanelRules::fullVersionMinimumHeight(double availableHeight)
{
    // For example, 600 available gives 600 - 12 - 88 = 500; the result never drops below 360.
    return std::max(360.0, availableHeight - contentTopInset(true, 0) - 88.0);
}

QString StudyPanelRules::positionChip(int clipPosition, int clipCount, LumaroLanguage language)
{
    // The position is clamped to at least 1, so position 0 of 5 reads "Clip 1 of 5".
    return format(language, "Clip %d of %d", { qint64(std::max(clipPosition, 1)), qint64(clipCount) });
}

QString StudyPanelRules::timeChip(const ClipEntry& clip)
{
    return TimecodeFormatter::string(clip.startTime) + QStringLiteral(" - ") + TimecodeFormatter::string(clip.endTime);
}

QStringList StudyPanelRules::projectChips(const ClipProject& project, LumaroLanguage language)
{
    return { localizedDisplayName(project.processStatus, language),
        project.mediaFileType ? localizedDisplayName(*project.mediaFileType, language)
                              : localized(language, "Media needed"),
        project.captionFileType ? rawValue(*project.captionFileType).toUpper()
                                : localized(language, "Captions needed") };
}

QString StudyPanelRules::headword(const LearningWordItem& item)
{
    // Falls back to the text as written when there is no normalized form.
    return item.normalizedForm.isEmpty() ? item.originalText : item.normalizedForm;
}

QString StudyPanelRules::exampleLine(const LearningUsageExample& example)
{
    // When there is no meaning, only the example text is shown.
    return example.meaning.isEmpty() ? example.text : QString(example.text + QStringLiteral(" - ") + example.meaning);
}

QString StudyPanelRules::pronounceTip(const std::optional<AIProviderConfig>& provider, LumaroLanguage language)
{
    if (!provider)
        return localized(language, "Pronounce with system voice");
    return format(language, "Pronounce with %@", { provider->displayName() });
}

} // namespace lumaro
