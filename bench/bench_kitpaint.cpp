// Painting cost of the kit's glass surfaces, shadows, buttons, symbols and text lines, as drawn each frame.
#include "ui/kit/Buttons.h"
#include "ui/kit/GlassSurface.h"
#include "ui/kit/Icons.h"
#include "ui/kit/TextLines.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <benchmark/benchmark.h>

using namespace lumaro;

namespace {

void BM_PlayerBarSurface(benchmark::State& state)
{
    QImage image(900, 140, QImage::Format_ARGB32_Premultiplied);
    const GlassSurfaceLook look = glassSurfaceLook(ColorScheme::dark, musicPlayerBarBackgroundOptions());
    for (auto _ : state) {
        QPainter p(&image);
        paintGlassSurface(p, QRectF(40, 30, 820, 64), GlassShape::capsule(), look);
    }
}
BENCHMARK(BM_PlayerBarSurface)->Unit(benchmark::kMicrosecond);

// A window being resized: every frame a new width. One cached pixmap serves them all.
void BM_PanelSurfaceWhileResizing(benchmark::State& state)
{
    QImage image(1400, 900, QImage::Format_ARGB32_Premultiplied);
    GlassSurfaceOptions options;
    options.shadow = LumaroGlassShadow::panel;
    const GlassSurfaceLook look = glassSurfaceLook(ColorScheme::light, options);
    int width = 600;
    for (auto _ : state) {
        QPainter p(&image);
        paintGlassSurface(p, QRectF(40, 40, width, 700), GlassShape::rounded(16), look);
        width = width >= 1300 ? 600 : width + 1;
    }
}
BENCHMARK(BM_PanelSurfaceWhileResizing)->Unit(benchmark::kMicrosecond);

void BM_PanelShadowUncached(benchmark::State& state)
{
    QImage image(1400, 900, QImage::Format_ARGB32_Premultiplied);
    const GlassShadowSpec spec = glassShadowSpec(LumaroGlassShadow::panel, ColorScheme::dark);
    for (auto _ : state) {
        QPixmapCache::clear();
        QPainter p(&image);
        paintCachedShadow(p, QRectF(40, 40, 1200, 700), GlassShape::rounded(16), spec);
    }
}
BENCHMARK(BM_PanelShadowUncached)->Unit(benchmark::kMicrosecond);

void BM_CircleButtonFrame(benchmark::State& state)
{
    LumaroToolbarCircleButton button(QStringLiteral("Edit Project"), QStringLiteral("square.and.pencil"));
    button.resize(button.sizeHint());
    QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        button.render(&image);
}
BENCHMARK(BM_CircleButtonFrame)->Unit(benchmark::kMicrosecond);

void BM_ThemeSymbol(benchmark::State& state)
{
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&image);
        LumaroIcons::paint(p, QRectF(8, 8, 18, 18), QStringLiteral("speaker.wave.2.fill"), Qt::white);
    }
}
BENCHMARK(BM_ThemeSymbol)->Unit(benchmark::kMicrosecond);

void BM_DrawnSymbol(benchmark::State& state)
{
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&image);
        LumaroIcons::paint(p, QRectF(8, 8, 18, 18), QStringLiteral("sparkles"), Qt::white);
    }
}
BENCHMARK(BM_DrawnSymbol)->Unit(benchmark::kMicrosecond);

// Labels of colour emoji asked for their lines at the few widths a layout tries, again on every pass and by
// every rebuilt screen. Each glyph load decodes a PNG: shaped once per width, a pass costs next to nothing.
void BM_EmojiLinesAtLayoutWidths(benchmark::State& state)
{
    const QString text = QStringLiteral("👩‍👩‍👧‍👦🏳️‍🌈👍🏽🇯🇵").repeated(12);
    QFont font;
    font.setPixelSize(15);
    for (auto _ : state)
        for (const double width : { 240.0, 320.0, 480.0 })
            benchmark::DoNotOptimize(TextLines::layOut(text, font, width, 3));
}
BENCHMARK(BM_EmojiLinesAtLayoutWidths)->Unit(benchmark::kMicrosecond);

// A note of 40 sentences with an emoji in each (an AI answer's ✅/❌ bullets), laid out at the 60 widths a window's
// resize passes through, new widths each time: an emoji shown as such by default (⭐) costs what 😀 does.
void BM_EmojiNoteAt60Widths(benchmark::State& state, const QString& emoji)
{
    QString note;
    for (int i = 0; i < 40; ++i)
        note += QStringLiteral("Sentence %1 says what the learner heard ").arg(i + 1) + emoji + QStringLiteral(". ");
    QFont font;
    font.setPixelSize(15);
    double shift = 0;
    for (auto _ : state) {
        shift += 1e-3; // widths not laid out before
        for (int w = 0; w < 60; ++w)
            benchmark::DoNotOptimize(TextLines::layOut(note, font, 240 + 5 * w + shift, 100));
    }
}
BENCHMARK_CAPTURE(BM_EmojiNoteAt60Widths, grinning_face, QStringLiteral("😀"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EmojiNoteAt60Widths, star, QStringLiteral("⭐"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EmojiNoteAt60Widths, check_mark, QStringLiteral("✅"))->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
