/*
 * Checks usage task records and their token usage: status texts, reading counts from camelCase or
 * snake_case keys, rejecting non-integer counts, saturating addition, a JSON round trip of a fixed
 * record, leaving out absent optional fields, and the initialiser's handling of the system
 * language. recordJson is the baseline object, and each data-driven failure row removes or
 * replaces one of its keys before decoding. Every decoding failure is expected as a DecodingError,
 * both for a lone record and inside a list.
 */
#include "model/UsageTaskRecord.h"
#include "support/Error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <limits>

using namespace lumaro;

namespace {

// Parse errors are not reported. Invalid text gives an empty object.
QJsonObject objectFrom(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

QJsonObject recordJson()
{
    // toJson must write back exactly this key set and these texts, because recordRoundTrip
    // compares the two objects. canceledAt is absent because the record finished.
    return objectFrom(R"({
        "id": "0A1B2C3D-0000-4000-8000-000000000001",
        "projectID": "0A1B2C3D-0000-4000-8000-000000000002",
        "projectNameSnapshot": "Project",
        "clipID": "0A1B2C3D-0000-4000-8000-000000000003",
        "clipTextSnapshot": "Hello",
        "providerID": "0A1B2C3D-0000-4000-8000-000000000004",
        "providerName": "AI",
        "model": "gpt-4o-mini",
        "explanationLanguage": "system",
        "status": "finished",
        "tokenUsage": {"promptTokens": 12, "completionTokens": 30, "totalTokens": 42},
        "learningItems": [{"id": "0A1B2C3D-0000-4000-8000-000000000005", "word": "hello", "pronunciation": "həˈləʊ"}],
        "createdAt": "2024-05-01T08:30:00Z",
        "updatedAt": "2024-05-01T08:30:05Z",
        "finishedAt": "2024-05-01T08:30:05Z"
    })");
}

// Used as the ceiling that saturating addition clamps to.
constexpr qint64 kMax = std::numeric_limits<qint64>::max();

} // namespace

class TestUsageRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void statusTexts()
    {
        // The expected list fixes the case order. The canceled raw text uses the single-l
        // spelling, so "cancelled" is rejected below.
        QCOMPARE(allCases<UsageTaskStatus>(),
                 (QList{UsageTaskStatus::progressing, UsageTaskStatus::finished, UsageTaskStatus::canceled}));
        QCOMPARE(displayName(UsageTaskStatus::progressing), QStringLiteral("In Progress"));
        QCOMPARE(displayName(UsageTaskStatus::canceled), QStringLiteral("Canceled"));
        QVERIFY(!fromRaw<UsageTaskStatus>(u"cancelled"));
    }

    void tokenUsageReading_data()
    {
        QTest::addColumn<QByteArray>("json");
        // -1 marks an absent count. No row expects a negative count, so the sentinel cannot clash
        // with a real value.
        QTest::addColumn<qint64>("prompt"); // -1 absent
        QTest::addColumn<qint64>("completion");
        QTest::addColumn<qint64>("total");
        QTest::newRow("snake case") << QByteArray(R"({"prompt_tokens":12,"completion_tokens":30,"total_tokens":42})")
                                    << 12LL << 30LL << 42LL;
        // When both spellings are present, the camelCase value wins and the snake_case value is
        // ignored.
        QTest::newRow("camel wins") << QByteArray(R"({"promptTokens":5,"prompt_tokens":9})") << 5LL << -1LL << -1LL;
        // A null camelCase value counts as absent, so the snake_case value 9 is read instead.
        QTest::newRow("null camel") << QByteArray(R"({"promptTokens":null,"prompt_tokens":9})") << 9LL << -1LL << -1LL;
        QTest::newRow("none") << QByteArray(R"({"other":1})") << -1LL << -1LL << -1LL;
    }
    void tokenUsageReading()
    {
        QFETCH(QByteArray, json);
        QFETCH(qint64, prompt);
        QFETCH(qint64, completion);
        QFETCH(qint64, total);
        const auto u = AITokenUsage::fromJson(QJsonDocument::fromJson(json).object());
        QCOMPARE(u.promptTokens.value_or(-1), prompt);
        QCOMPARE(u.completionTokens.value_or(-1), completion);
        QCOMPARE(u.totalTokens.value_or(-1), total);
        // hasTokenCount is true when at least one of the three counts is present.
        QCOMPARE(u.hasTokenCount(), prompt >= 0 || completion >= 0 || total >= 0);
        // Written back in camel case only, present counts only.
        const QJsonObject back = u.toJson();
        for (const QString& k : back.keys())
            QVERIFY(!k.contains(u'_'));
        // Only present counts are written. The snake case row writes three keys and the "none" row
        // writes none.
        QCOMPARE(back.size(), int(prompt >= 0) + int(completion >= 0) + int(total >= 0));
    }

    void tokenUsageFailures()
    {
        // A present non-integer value fails; the other key is not tried.
        QVERIFY_THROWS_EXCEPTION(DecodingError, AITokenUsage::fromJson(objectFrom(R"({"promptTokens":"5","prompt_tokens":9})")));
        // A fractional number is not an integer and fails too, under the snake_case key as well.
        QVERIFY_THROWS_EXCEPTION(DecodingError, AITokenUsage::fromJson(objectFrom(R"({"total_tokens":1.5})")));
    }

    void adding()
    {
        const AITokenUsage a{10, std::nullopt, std::nullopt};
        const AITokenUsage b{5, 7, 12};
        // A count absent on one side takes the other side's value: 10 + 5 = 15 for prompts, while
        // the absent completion and total counts take 7 and 12.
        QCOMPARE(a.adding(b), (AITokenUsage{15, 7, 12}));
        // Adding no usage returns the value unchanged.
        QCOMPARE(a.adding(std::nullopt), a);
        QCOMPARE(b.adding(b), (AITokenUsage{10, 14, 24}));
        // Counts absent on both sides stay absent.
        QCOMPARE(AITokenUsage{}.adding(AITokenUsage{}), AITokenUsage{});
        // Sums saturate instead of overflowing.
        const AITokenUsage huge{kMax - 1, kMax, std::numeric_limits<qint64>::min()};
        // The sums clamp instead of wrapping: (kMax - 1) + 5 and kMax + 1 both give kMax, and the
        // minimum plus -1 stays at the minimum.
        QCOMPARE(huge.adding(AITokenUsage{5, 1, -1}),
                 (AITokenUsage{kMax, kMax, std::numeric_limits<qint64>::min()}));
    }

    void recordRoundTrip()
    {
        const auto r = UsageTaskRecord::fromJson(recordJson());
        // Decoding keeps "system" as stored, unlike the initialiser, which turns it into English.
        QCOMPARE(r.explanationLanguage, LumaroLanguage::system); // kept as stored
        QCOMPARE(r.status, UsageTaskStatus::finished);
        QCOMPARE(r.tokenUsage, (AITokenUsage{12, 30, 42}));
        QCOMPARE(r.learningItems.size(), 1);
        QVERIFY(r.finishedAt);
        QVERIFY(!r.canceledAt);
        // toJson reproduces the input object exactly, including key names and date texts.
        QCOMPARE(r.toJson(), recordJson());
        // A list round trip keeps both records, equal and in order.
        QCOMPARE(usageRecordsFromJson(usageRecordsToJson({r, r})), (QList{r, r}));
    }

    void recordWithoutUsage()
    {
        QJsonObject o = recordJson();
        o.remove("tokenUsage");
        o.remove("finishedAt");
        // An explicit null canceledAt reads as absent and is not written back.
        o["canceledAt"] = QJsonValue::Null;
        const auto r = UsageTaskRecord::fromJson(o);
        QVERIFY(!r.tokenUsage);
        QVERIFY(!r.finishedAt);
        QVERIFY(!r.canceledAt);
        const QJsonObject back = r.toJson();
        QVERIFY(!back.contains("tokenUsage"));
        QVERIFY(!back.contains("finishedAt"));
        QVERIFY(!back.contains("canceledAt"));
        // An empty usage is written as an empty object.
        auto withEmpty = r;
        withEmpty.tokenUsage = AITokenUsage{};
        // An empty usage is not the same as no usage: the key is written, holding {}.
        QCOMPARE(withEmpty.toJson()["tokenUsage"].toObject(), QJsonObject());
    }

    void initialiserStoresSystemAsEnglish()
    {
        // Every other field is left empty, since only the language argument matters here.
        const UsageTaskRecord r({}, {}, "", {}, "", {}, "", "", LumaroLanguage::system, UsageTaskStatus::progressing,
                                std::nullopt, {}, {}, {}, std::nullopt, std::nullopt);
        QCOMPARE(r.explanationLanguage, LumaroLanguage::english);
    }

    void recordDecodingFailures_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        // Each required key is removed in turn. tokenUsage, finishedAt and canceledAt are
        // optional, so they are not listed.
        for (const char* k : {"id", "projectID", "projectNameSnapshot", "clipID", "clipTextSnapshot", "providerID",
                              "providerName", "model", "explanationLanguage", "status", "learningItems", "createdAt",
                              "updatedAt"})
            QTest::addRow("missing %s", k) << QString::fromLatin1(k) << QJsonValue(QJsonValue::Undefined);
        // The double-l spelling is not a raw status text.
        QTest::newRow("british spelling") << "status" << QJsonValue("cancelled");
        // A language name that is not one of the language cases fails.
        QTest::newRow("language") << "explanationLanguage" << QJsonValue("german");
        // tokenUsage must be an object, not an array.
        QTest::newRow("usage list") << "tokenUsage" << QJsonValue(QJsonArray());
        // A count given as text fails inside a record just as it does in AITokenUsage::fromJson.
        QTest::newRow("usage count text") << "tokenUsage" << QJsonValue(QJsonObject{{"totalTokens", "1"}});
        // A learning item without its word fails the whole record.
        QTest::newRow("item without word") << "learningItems"
                                           << QJsonValue(QJsonArray{QJsonObject{{"id", "0A1B2C3D-0000-4000-8000-000000000005"},
                                                                                {"pronunciation", ""}}});
        // Present date text that cannot be parsed fails, even for an optional field.
        QTest::newRow("finished date") << "finishedAt" << QJsonValue("soon");
    }
    void recordDecodingFailures()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QJsonObject o = recordJson();
        if (value.isUndefined())
            o.remove(key);
        else
            o[key] = value;
        QVERIFY_THROWS_EXCEPTION(DecodingError, UsageTaskRecord::fromJson(o));
        // One bad element fails the whole list even after a good one, so no partial list is
        // returned.
        QVERIFY_THROWS_EXCEPTION(DecodingError, usageRecordsFromJson(QJsonArray{recordJson(), o}));
    }
};

// Runs without a GUI application object. The .moc include supplies the Q_OBJECT code.
QTEST_GUILESS_MAIN(TestUsageRecords)
#include "tst_usage_records.moc"
