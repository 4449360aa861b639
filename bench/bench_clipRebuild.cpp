// Matching the clips of a 40,000-line project to its rebuilt captions (on the processing worker),
// and building the new clip list from the match (on the GUI thread).
#include "store/ClipRebuild.h"

#include <benchmark/benchmark.h>

using namespace lumaro;

namespace {

constexpr int kLines = 40000;

QList<ClipLine> project()
{
    QList<ClipLine> lines;
    lines.reserve(kLines);
    for (int i = 0; i < kLines; ++i)
        lines.append({ QStringLiteral("caption line %1 of the lecture").arg(i), i * 2.0, i * 2.0 + 2.9 });
    return lines;
}

// A typo fixed in one line (the usual caption-editor save).
void BM_MatchOneEdit(benchmark::State& state)
{
    const QList<ClipLine> before = project();
    QList<ClipLine> after = before;
    after[kLines / 2].text += u'!';
    for (auto _ : state)
        benchmark::DoNotOptimize(ClipRebuild::match(before, after));
}
BENCHMARK(BM_MatchOneEdit)->Unit(benchmark::kMillisecond);

// A hundred lines edited, inserted and removed across the file.
void BM_MatchHundredEdits(benchmark::State& state)
{
    const QList<ClipLine> before = project();
    QList<ClipLine> after = before;
    for (int i = 0; i < 100; ++i) {
        const int at = (i * 397) % int(after.size());
        if (i % 3 == 0)
            after[at].text += u'!';
        else if (i % 3 == 1)
            after.insert(at, { QStringLiteral("new %1").arg(i), after[at].startTime, after[at].startTime + 1 });
        else
            after.removeAt(at);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(ClipRebuild::match(before, after));
}
BENCHMARK(BM_MatchHundredEdits)->Unit(benchmark::kMillisecond);

// Another caption file altogether: no line in common, every clip matched by overlap.
void BM_MatchOtherFile(benchmark::State& state)
{
    const QList<ClipLine> before = project();
    QList<ClipLine> after = before;
    for (ClipLine& line : after) {
        line.text = QStringLiteral("other ") + line.text;
        line.startTime += 0.7;
        line.endTime += 0.7;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(ClipRebuild::match(before, after));
}
BENCHMARK(BM_MatchOtherFile)->Unit(benchmark::kMillisecond);

// The new list from the match: what the GUI thread does with the worker's result.
void BM_Rebuilt(benchmark::State& state)
{
    const QList<ClipLine> lines = project();
    QList<ClipEntry> clips;
    const QUuid projectID = QUuid::createUuid();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<qsizetype> matches;
    for (int i = 0; i < kLines; ++i) {
        ClipEntry clip;
        clip.id = QUuid::createUuid();
        clip.text = lines[i].text;
        clip.startTime = lines[i].startTime;
        clip.endTime = lines[i].endTime;
        clip.note = QStringLiteral("note");
        clips.append(clip);
        matches.append(i);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(ClipRebuild::rebuilt(clips, lines, matches, projectID, CaptionFileType::srt, now));
}
BENCHMARK(BM_Rebuilt)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
