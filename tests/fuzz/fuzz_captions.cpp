// Caption readers, timecodes and the draft round trip on arbitrary bytes.
// The first byte chooses the road (mod 5: LRC, SRT, WebVTT, timecode, plain text); every road must end in a value
// or a LumaroError, with its invariants held. Seeds: the caption fixtures behind their road's byte, e.g.
//   for f in tests/data/captions/*.srt; do { printf '\x01'; cat "$f"; } > seeds/$(basename "$f"); done
// Instrument the library too: configure with -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address.
#include "captions/CaptionDraftFactory.h"
#include "captions/CaptionDraftValidator.h"
#include "captions/CaptionParser.h"
#include "captions/CaptionSerializer.h"
#include "captions/PlainTextCaptionSplitter.h"
#include "captions/TimecodeFormatter.h"
#include "support/LumaroError.h"

#include <QByteArray>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace lumaro;

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

void checkCues(const QList<ParsedCaption>& cues)
{
    check(!cues.isEmpty(), "a parse that succeeds has cues");
    for (const auto& cue : cues) {
        check(std::isfinite(cue.startTime) && std::isfinite(cue.endTime), "finite times");
        check(cue.startTime >= 0 && cue.startTime <= cue.endTime, "0 <= start <= end");
        check(!cue.text.isEmpty(), "cue text");
    }
}

void expectCaptionError(const LumaroError& error)
{
    check(error.kind() == LumaroError::Kind::emptyCaptionFile
            || error.kind() == LumaroError::Kind::invalidCaptionTimestamps,
        "only the caption errors");
}

void parseRoad(const QString& text, CaptionFileType type)
{
    QList<ParsedCaption> cues;
    try {
        cues = CaptionParser::parse(text, type);
    } catch (const LumaroError& error) {
        expectCaptionError(error);
        return;
    }
    checkCues(cues);
    if (type == CaptionFileType::lrc) {
        for (qsizetype i = 1; i < cues.size(); ++i)
            check(cues[i - 1].startTime <= cues[i].startTime, "LRC cues sorted");
    }
    // The editor's road: cues become a draft, which is written back as LRC when it validates.
    const auto segments = CaptionDraftFactory::segmentsFromCaptionContent(text, type);
    check(segments.size() == cues.size(), "one segment per cue");
    const bool valid = CaptionDraftValidator::issues(segments, true).isEmpty();
    QString lrc;
    try {
        lrc = CaptionSerializer::serializeLRC(segments, true);
        check(valid, "written only when valid");
    } catch (const LumaroError& error) {
        check(!valid, "a valid draft is written");
        expectCaptionError(error);
        return;
    }
    // Texts that hold brackets or word tags read back differently (LRC has no escaping).
    bool plain = true;
    for (const auto& segment : segments)
        plain = plain && !segment.text.contains(u'[') && !segment.text.contains(u'<');
    try {
        const auto again = CaptionParser::parse(lrc, CaptionFileType::lrc);
        check(!plain || again.size() == segments.size(), "written LRC reads back one cue per segment");
    } catch (const LumaroError& error) {
        check(!plain, "written LRC reads back");
        expectCaptionError(error);
    }
}

void timecodeRoad(const QString& text)
{
    const auto seconds = TimecodeFormatter::seconds(text);
    if (!seconds)
        return;
    check(std::isfinite(*seconds) && *seconds >= 0, "finite, not negative");
    const QString shown = TimecodeFormatter::string(*seconds);
    if (*seconds < 1e9) {
        const auto back = TimecodeFormatter::seconds(shown);
        check(back && std::abs(*back - *seconds) <= 0.0051, "formatted time reads back");
    }
}

void plainTextRoad(const QString& text, uint8_t selector)
{
    const QStringList lines = PlainTextCaptionSplitter::split(text);
    for (const auto& line : lines)
        check(!line.isEmpty(), "no empty lines");
    const double durations[] = { 0, 10, 0.0005, 1e-300, 7.3, -1, NAN, INFINITY };
    const std::optional<double> duration
        = (selector & 8) ? std::optional<double>() : std::optional<double>(durations[selector % 8]);
    const auto segments = CaptionDraftFactory::segmentsFromPlainText(text, duration);
    check(segments.size() == lines.size(), "one segment per line");
    check(CaptionDraftValidator::issues(segments, false).isEmpty() == !segments.isEmpty(), "plain drafts validate");
    if (!segments.isEmpty())
        CaptionSerializer::serializeLRC(segments, false); // must not throw
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t selector = data[0];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    // Strict decoding as from a file; bytes that don't decode still reach the readers with replacement characters.
    const auto decoded = CaptionParser::decodeText(bytes);
    const QString text = decoded ? *decoded : QString::fromUtf8(bytes);

    switch (selector % 5) {
    case 0:
        parseRoad(text, CaptionFileType::lrc);
        break;
    case 1:
        parseRoad(text, CaptionFileType::srt);
        break;
    case 2:
        parseRoad(text, CaptionFileType::vtt);
        break;
    case 3:
        timecodeRoad(text);
        break;
    case 4:
        plainTextRoad(text, selector / 5);
        break;
    }
    return 0;
}
