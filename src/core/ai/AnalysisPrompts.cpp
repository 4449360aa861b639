/*
 * Builds the two chat messages of a vocabulary analysis and turns the model's text answer into
 * learning items. decodeAnalysisEnvelope checks the JSON shape strictly and fails the whole answer
 * on any wrong type. buildLearningItems then trims, caps and fills in values.
 * needsEnglishExplanationRetry inspects those items to decide whether to send userPrompt again
 * with isRetry set. Every failure is the one LumaroError kind failedToAnalyzeClip.
 */
#include "ai/AnalysisPrompts.h"

#include "support/Json.h"
#include "support/LumaroError.h"
#include "support/Text.h"


namespace lumaro::analysis {

namespace {

[[noreturn]] void failAnalysis()
{
    throw LumaroError(LumaroError::Kind::failedToAnalyzeClip);
}

// Present with another type, missing or null: the whole answer is unusable.
QString required(const QJsonObject& obj, const char* key)
{
    // An empty string passes here; blank values are dealt with in buildLearningItems.
    const QJsonValue v = obj.value(QLatin1StringView(key));
    if (!v.isString())
        failAnalysis();
    return v.toString();
}

std::optional<qint64> optionalInteger(const QJsonObject& obj, const char* key)
{
    const QJsonValue v = obj.value(QLatin1StringView(key));
    // Absent or null keys are allowed; any other value that json::asInteger cannot read fails the
    // whole answer.
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    const auto n = json::asInteger(v);
    if (!n)
        failAnalysis();
    return n;
}

QJsonObject objectOf(const QJsonValue& v)
{
    if (!v.isObject())
        failAnalysis();
    return v.toObject();
}

} // namespace

const QString& systemPrompt()
{
    // Built once on first use and returned by reference after that. The JSON shape it describes
    // names the keys that decodeAnalysisEnvelope requires, so renaming a field means changing
    // both.
    static const QString prompt = QStringLiteral(
        "You create compact study chips from one sentence or lyric line. Return JSON only.\n"
        "Treat the selected sentence or line as the complete learning unit.\n"
        "Split it into useful words or short phrases for habit-driven language study of songs, speeches, and dialogue.\n"
        "Prefer reusable chunks: phrases, idioms, collocations, particles attached to content words, contractions, "
        "and lyric or speech phrasing.\n"
        "Avoid isolated grammar dust unless it is essential to understanding the line.\n"
        "The learner's main language is the requested explanation language.\n"
        "Preserve the source language only in originalText, normalizedForm, reading, and examples.text.\n"
        "Write meaning, usageNote, and examples.meaning only in the requested explanation language.\n"
        "If the requested explanation language is English, those explanation fields must be English even when the "
        "source line is Japanese, Chinese, Korean, or another non-English language.\n"
        "Keep every field short and practical.\n"
        "JSON shape:\n"
        "{\"items\":[{\"originalText\":\"text from line\",\"normalizedForm\":\"base or common form\","
        "\"reading\":\"pronunciation or reading\",\"meaning\":\"meaning in this line\","
        "\"usageNote\":\"how it is used elsewhere\",\"examples\":[{\"text\":\"short example\","
        "\"meaning\":\"brief meaning\"}]}]}");
    return prompt;
}

QString userPrompt(const QString& text, LumaroLanguage explanationLanguage, bool isRetry)
{
    const QString language = aiExplanationLanguageName(explanationLanguage);
    QString prompt = QStringLiteral("Explanation language for meaning, usageNote, and examples.meaning:\n") + language
        + QStringLiteral("\n\nSource line:\n") + text
        + QStringLiteral("\n\nReturn 3 to 12 learning chips in the original order. Prefer useful word groups over "
                         "isolated grammar dust.\nDo not translate originalText, normalizedForm, reading, or "
                         "examples.text away from the source language.\n");
    // The retry note goes last and repeats the language name, after the same source line and
    // instructions as the first request.
    if (isRetry)
        prompt += QStringLiteral("Retry because the previous response used the source language in explanation "
                                 "fields. Rewrite meaning, usageNote, and examples.meaning strictly in ")
            + language + u'.';
    return prompt;
}

ProviderAnalysisEnvelope decodeAnalysisEnvelope(const QString& content)
{
    QString text = trimmed(content);
    // Fence markers are removed wherever they occur, the tagged one first so that no stray "json"
    // is left: "```json\n{...}\n```" becomes "{...}".
    text.remove(QStringLiteral("```json"));
    text.remove(QStringLiteral("```"));
    text = trimmed(text);

    QJsonValue root;
    try {
        root = json::parse(text.toUtf8());
    } catch (const DecodingError&) {
        // Parse errors are rethrown as the analysis error, so callers handle only one kind.
        failAnalysis();
    }
    const QJsonObject obj = objectOf(root);
    const QJsonValue itemsValue = obj.value(QLatin1StringView("items"));
    if (!itemsValue.isArray())
        failAnalysis();
    ProviderAnalysisEnvelope envelope;
    // The whole answer is checked, also the items past the limit.
    for (const QJsonValue& itemValue : itemsValue.toArray()) {
        // A single malformed item or example fails the whole answer, not just that item.
        const QJsonObject itemObj = objectOf(itemValue);
        ProviderLearningWordItem item;
        item.originalText = required(itemObj, "originalText");
        item.normalizedForm = required(itemObj, "normalizedForm");
        item.reading = required(itemObj, "reading");
        item.meaning = required(itemObj, "meaning");
        item.usageNote = required(itemObj, "usageNote");
        const QJsonValue examples = itemObj.value(QLatin1StringView("examples"));
        if (!examples.isUndefined() && !examples.isNull()) {
            if (!examples.isArray())
                failAnalysis();
            for (const QJsonValue& exampleValue : examples.toArray()) {
                const QJsonObject exampleObj = objectOf(exampleValue);
                item.examples.append({required(exampleObj, "text"), required(exampleObj, "meaning")});
            }
        }
        item.startOffset = optionalInteger(itemObj, "startOffset");
        item.endOffset = optionalInteger(itemObj, "endOffset");
        envelope.items.append(std::move(item));
    }
    return envelope;
}

QList<LearningWordItem> buildLearningItems(const ProviderAnalysisEnvelope& envelope)
{
    QList<LearningWordItem> items;
    // The cap of 16 applies before blank items are skipped: with 20 answer items, 3 of them blank
    // among the first 16, 13 items result and items 17 to 20 are never used.
    const auto count = std::min<qsizetype>(envelope.items.size(), maxAnswerItems);
    for (qsizetype i = 0; i < count; ++i) {
        const ProviderLearningWordItem& source = envelope.items.at(i);
        LearningWordItem item;
        item.originalText = trimmed(source.originalText);
        if (item.originalText.isEmpty())
            continue;
        // A new UUID is drawn on every call, so building from the same envelope twice yields
        // different ids.
        item.id = QUuid::createUuid();
        item.normalizedForm = trimmed(source.normalizedForm);
        // A blank normalized form falls back to the trimmed original text.
        if (item.normalizedForm.isEmpty())
            item.normalizedForm = item.originalText;
        item.reading = trimmed(source.reading);
        item.meaning = trimmed(source.meaning);
        item.usageNote = trimmed(source.usageNote);
        // Likewise at most two examples are looked at, and blank ones among them are dropped, so
        // an item may keep fewer than two.
        const auto exampleCount = std::min<qsizetype>(source.examples.size(), maxExamplesPerItem);
        for (qsizetype e = 0; e < exampleCount; ++e) {
            const QString text = trimmed(source.examples.at(e).text);
            if (text.isEmpty())
                continue;
            item.examples.append({QUuid::createUuid(), text, trimmed(source.examples.at(e).meaning)});
        }
        item.startOffset = source.startOffset;
        item.endOffset = source.endOffset;
        items.append(std::move(item));
    }
    // Fails rather than returning an empty list when every item within the first 16 had blank
    // originalText.
    if (items.isEmpty())
        failAnalysis();
    return items;
}

bool needsEnglishExplanationRetry(const QList<LearningWordItem>& items)
{
    QStringList parts;
    for (const LearningWordItem& item : items) {
        parts << item.meaning << item.usageNote;
        for (const LearningUsageExample& example : item.examples)
            parts << example.meaning;
    }
    const QString joined = parts.join(u' ');
    // An empty list gives false here; blank explanations also end false below, because fewer than
    // six characters count.
    if (joined.isEmpty())
        return false;
    qint64 eastAsian = 0;
    qint64 latin = 0;
    // toUcs4 makes each code point count once, including those outside the basic plane. Characters
    // outside the listed ranges and the ASCII letters, such as digits and punctuation, count
    // toward neither total.
    for (const char32_t c : joined.toUcs4()) {
        if ((c >= 0x1100 && c <= 0x11FF) || (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF)
            || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF))
            ++eastAsian;
        else if ((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'))
            ++latin;
    }
    // Both conditions must hold: 6 such characters with 2 Latin letters gives true (6 > 4); 10
    // with 5 gives false (10 is not above 10); 5 with none gives false.
    return eastAsian >= 6 && eastAsian > 2 * latin;
}

} // namespace lumaro::analysis
