#pragma once

#include "model/AIProviderConfig.h"
#include "model/ClipEntry.h"
#include "model/ClipLearningAnalysis.h"
#include "model/ClipProject.h"
#include "support/LumaroLanguage.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace lumaro {

// What the study panel shows about the selected clip's vocabulary analysis, and its one action.
struct LearningStatus {
    enum class Rule { notSetUp, working, keyToUpdate, regenerate, generate };
    enum class Action { openSettings, cancel, generate, regenerate };

    Rule rule = Rule::generate;
    // Label beside the button (localized), with its symbol; empty when there is none.
    QString label;
    QString symbol;
    bool showsProgress = false;
    QString buttonTitle; // localized
    Action action = Action::generate;
};

// The panel's decisions, from its inputs alone.
struct StudyPanelRules {
    struct Inputs {
        bool isFullVersionSelected = false;
        std::optional<AIProviderConfig> defaultAIProvider;
        bool isGeneratingLearning = false;
        QString learningGenerationError;
        LumaroLanguage language = LumaroLanguage::english;
    };

    static std::optional<ClipLearningAnalysis> activeLearningAnalysis(const ClipEntry& clip, const Inputs& inputs);
    static bool hasLearningGenerationError(const Inputs& inputs);
    static std::optional<QString> currentAPIProviderText(const Inputs& inputs);
    static bool shouldShowRegenerateAction(const std::optional<ClipLearningAnalysis>& analysis, const Inputs& inputs);
    static LearningStatus learningStatusAction(
        const std::optional<ClipLearningAnalysis>& analysis, const Inputs& inputs);
    // The trimmed error, when the line is shown (an error and no running request).
    static std::optional<QString> learningErrorLine(const Inputs& inputs);

    // Scroll content starts below the header panel (none for the full version).
    static double contentTopInset(bool isFullVersionSelected, double headerPanelHeight);
    // A measured height replaces the kept one only when it differs by more than half a point.
    static double updatedHeight(double current, std::optional<double> measured);
    static double fullVersionMinimumHeight(double availableHeight);

    static QString positionChip(int clipPosition, int clipCount, LumaroLanguage language);
    static QString timeChip(const ClipEntry& clip);
    // Status, media kind or "Media needed", caption type or "Captions needed".
    static QStringList projectChips(const ClipProject& project, LumaroLanguage language);
    // Trimmed translation and note, each empty when blank.
    static QString trimmedTranslation(const ClipEntry& clip) { return clip.translation.trimmed(); }
    static QString trimmedNote(const ClipEntry& clip) { return clip.note.trimmed(); }

    // Insight panels.
    static QString headword(const LearningWordItem& item);
    static QString exampleLine(const LearningUsageExample& example);
    static QString pronounceTip(const std::optional<AIProviderConfig>& provider, LumaroLanguage language);
};

} // namespace lumaro
