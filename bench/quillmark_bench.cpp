/*
 * Times how long the VCL-style layer takes to record a line of text as a picture and to draw it
 * stretched, next to the same work written straight on Qt. The main function starts the
 * application off screen, creates the form and fills one Scene that every benchmark shares by
 * reference. A check first draws the text both ways, and no benchmark is registered unless it
 * passes. Benchmarks are named in pairs ending in "/layer" and "/direct", and RatioReporter
 * collects their CPU times by name while they run, then divides each pair at the end.
 */
#include "QuillmarkUnit.h"

#include "vcl/TApplication.h"
#include "vcl/TFont.h"

#include "linux/PainterCanvas.h"

#include "win32/qt.h"

#include "table_row.h"

#include "Ink.h"

#include <benchmark/benchmark.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPicture>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

const vcl::String text = u"談話室";
// The caption in PrintTableRow spells these two numbers out as text, so change them together.
constexpr int stretchedWidth = 230;
constexpr int stretchedHeight = 130;

// What a program written straight on Qt holds after recording the text.
struct DirectPicture {
    QPicture picture;
    // Kept beside the picture because replayDirect derives its stretch from the recorded size.
    QSize size;
};

// The same steps as the layer's path without the layer: measure, fix the average character
// width into a horizontal scale, record the centred text.
DirectPicture recordDirect(const QFont& font, const QColor& color, const QString& line)
{
    const QFontMetricsF metrics(font);
    const int width = qRound(metrics.horizontalAdvance(line));
    // Ascent and descent are rounded one by one: 17.6 and 4.6 give 18 + 5 = 23, while rounding
    // their sum would give 22. The check compares this size exactly with the layer's, so the
    // rounding matters.
    const int height = qRound(metrics.ascent()) + qRound(metrics.descent());
    // Integer division, which drops the fraction. With a pixel size of 20, an average width of
    // 10.4 and a height of 29, this is 20 * 10 / 29 = 6, and the scale becomes 6 / 10.4, about
    // 0.58. The font must have its size set in pixels, since QFont gives -1 for one set in points.
    const int averageWidth = font.pixelSize() * qRound(metrics.averageCharWidth()) / height;
    const double scale = averageWidth / metrics.averageCharWidth();

    DirectPicture result;
    result.size = QSize(width, height);
    QPainter painter(&result.picture);
    painter.setFont(font);
    painter.setPen(color);
    painter.scale(scale, 1.0);
    // The rectangle is given in scaled units, so its width is divided by the scale first: 60 /
    // 0.58 is about 104 units, which the painter brings back to 60. Without this the text would be
    // centred in too narrow a box.
    painter.drawText(QRectF(0, 0, width / scale, height), Qt::AlignCenter, line);
    painter.end();
    return result;
}

// Stretches by the ratio of image to recorded size, so a 60-wide picture on a 230-wide image is
// scaled by about 3.83. The cast to double keeps the fraction, and the recorded size must not be
// zero in either direction.
void replayDirect(const DirectPicture& direct, QImage& image)
{
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(double(image.width()) / direct.size.width(), double(image.height()) / direct.size.height());
    painter.drawPicture(0, 0, direct.picture);
}

// Sets no scale of its own: the caller gives the view its stretched width and height beforehand.
// The image is cleared on each call because the benchmarks reuse one image for every pass.
void replayLayer(vcl::TImage* view, QImage& image)
{
    image.fill(Qt::transparent);
    QPainter painter(&image);
    vcl::PainterCanvas canvas(painter);
    view->Paint(canvas);
}

// Where the replayed picture (dark text on a transparent image) draws, as the end-to-end
// tests find ink on the screen: the image put on white first.
QRect inkBounds(const QImage& image)
{
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    // The temporary painter ends with this statement, so the drawing is complete before the ink is
    // searched for.
    QPainter(&flat).drawImage(0, 0, image);
    return e2e::findInk(flat, flat.rect()).bounds;
}

QString describe(const QRect& rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// The same text style in two forms: the layer draws with font, the direct path with qfont and
// color. The font sits behind a pointer so that main can release it before the application is
// finalized.
struct Scene {
    std::unique_ptr<vcl::TFont> font;
    QFont qfont;
    QColor color;
    QString line;
};

// Both paths must draw the same picture, or their times say nothing about each other.
bool showBothDrawTheSame(const Scene& scene, FILE* out)
{
    Form1->MakeTextMetafile(Form1->Image1, text, scene.font.get());
    // Read before the stretched size is set below, which would overwrite it.
    const QSize layerSize(Form1->Image1->Width(), Form1->Image1->Height());
    const DirectPicture direct = recordDirect(scene.qfont, scene.color, scene.line);

    QImage layerImage(stretchedWidth, stretchedHeight, QImage::Format_ARGB32_Premultiplied);
    QImage directImage(layerImage.size(), layerImage.format());
    Form1->Image1->SetWidth(stretchedWidth);
    Form1->Image1->SetHeight(stretchedHeight);
    replayLayer(Form1->Image1, layerImage);
    replayDirect(direct, directImage);
    const QRect layerInk = inkBounds(layerImage);
    const QRect directInk = inkBounds(directImage);

    std::fprintf(out, "Text \"%s\" in %s, %d px; picture %dx%d (layer), %dx%d (direct); ink at %dx%d: %s (layer), %s (direct)\n",
        qPrintable(scene.line), qPrintable(scene.qfont.family()), scene.qfont.pixelSize(), layerSize.width(),
        layerSize.height(), direct.size.width(), direct.size.height(), stretchedWidth, stretchedHeight,
        qPrintable(describe(layerInk)), qPrintable(describe(directInk)));
    // Passing takes equal recorded sizes and some ink from both paths. The ink rectangles
    // themselves are only printed, for a reader to compare.
    if (layerInk.isEmpty() || directInk.isEmpty() || layerSize != direct.size) {
        std::fprintf(stderr, "quillmark_bench: the two paths do not draw the same picture\n");
        return false;
    }
    return true;
}

void recordLayer(benchmark::State& state, Scene& scene)
{
    for (auto _ : state)
        Form1->MakeTextMetafile(Form1->Image1, text, scene.font.get());
}

// The holder outlives the loop, so each pass also pays for releasing the picture of the pass
// before.
void recordDirectBench(benchmark::State& state, Scene& scene)
{
    QPicture holder;
    for (auto _ : state) {
        holder = recordDirect(scene.qfont, scene.color, scene.line).picture;
        benchmark::DoNotOptimize(holder);
    }
}

// Records once, outside the timed loop, so that only clearing the image and drawing are counted.
void replayLayerBench(benchmark::State& state, Scene& scene)
{
    Form1->MakeTextMetafile(Form1->Image1, text, scene.font.get());
    Form1->Image1->SetWidth(stretchedWidth);
    Form1->Image1->SetHeight(stretchedHeight);
    QImage image(stretchedWidth, stretchedHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        replayLayer(Form1->Image1, image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void replayDirectBench(benchmark::State& state, Scene& scene)
{
    const DirectPicture direct = recordDirect(scene.qfont, scene.color, scene.line);
    QImage image(stretchedWidth, stretchedHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        replayDirect(direct, image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

// "作成" then "拡大表示" as far as the picture goes: recorded, then replayed stretched. The
// recording alone may leave work to its replay (the layout of the text), so only the two
// together compare fairly.
void recordAndReplayLayerBench(benchmark::State& state, Scene& scene)
{
    // Allocated once before the loop, as in the direct counterpart, so neither side's time
    // includes it.
    QImage image(stretchedWidth, stretchedHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        Form1->MakeTextMetafile(Form1->Image1, text, scene.font.get());
        Form1->Image1->SetWidth(stretchedWidth);
        Form1->Image1->SetHeight(stretchedHeight);
        replayLayer(Form1->Image1, image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void recordAndReplayDirectBench(benchmark::State& state, Scene& scene)
{
    QImage image(stretchedWidth, stretchedHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        const DirectPicture direct = recordDirect(scene.qfont, scene.color, scene.line);
        replayDirect(direct, image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

// The console table, then each pair's ratio of CPU time per iteration: the median where the
// runs were repeated.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // The library's colour flag reaches only the reporter it makes itself.
    // With tableRows, the console table goes to the error stream and the pairs become rows of
    // table.sh's table on the output.
    explicit RatioReporter(bool tableRows)
        : ConsoleReporter(!tableRows && isatty(STDOUT_FILENO) ? OO_Color : OO_None)
        , m_tableRows(tableRows)
    {
        if (tableRows) {
            SetOutputStream(&std::cerr);
            SetErrorStream(&std::cerr);
        }
    }

    // Called as results come in. Without repetitions the single run is kept; with five, say, the
    // individual runs are passed over and only their median is stored. A failed run stores
    // nothing, so Finalize finds no complete pair and leaves it out.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.error_occurred)
                continue;
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (single || median)
                m_cpuTimes[run.run_name.function_name] = { run.GetAdjustedCPUTime(), benchmark::GetTimeUnitString(run.time_unit),
                    std::max<std::int64_t>(run.repetitions, 1) };
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        auto& out = GetOutputStream();
        char line[160];
        std::snprintf(line, sizeof line, "\n%-18s %14s %14s %8s  %s\n", "Pair", "layer CPU", "direct CPU", "ratio", "aim (at most 1.5x)");
        out << line;
        for (const auto& [name, layer] : m_cpuTimes) {
            // Accepts only names that end in "/layer": in "Record/layer" the slash is at 6, and 6
            // + 6 is the full length of 12. The direct entries are skipped here and looked up as
            // partners below.
            const auto slash = name.rfind("/layer");
            if (slash == std::string::npos || slash + 6 != name.size())
                continue;
            const auto direct = m_cpuTimes.find(name.substr(0, slash) + "/direct");
            if (direct == m_cpuTimes.end())
                continue;
            // Both halves of a pair must be registered with the same time unit, as the figures are
            // divided without conversion: 30 µs against 24 µs gives 1.25, which meets the aim.
            const double ratio = layer.time / direct->second.time;
            std::snprintf(line, sizeof line, "%-18s %11.2f %-2s %11.2f %-2s %7.2fx  %s\n", name.substr(0, slash).c_str(),
                layer.time, layer.unit.c_str(), direct->second.time, direct->second.unit.c_str(), ratio,
                ratio <= 1.5 ? "met" : "missed");
            out << line;
            if (m_tableRows && name.substr(0, slash) == "RecordAndReplay")
                PrintTableRow(layer, direct->second, ratio);
        }
        out.flush();
    }

private:
    struct Time {
        double time;
        std::string unit;
        std::int64_t repetitions;
    };

    static void PrintTableRow(const Time& layer, const Time& direct, double ratio)
    {
        TableRow row;
        row.measure = "Quillmark's text picture recorded (MakeTextMetafile) and replayed stretched to 230 × 130 (TImage::Paint), "
                      "CPU a call; floor: QPicture recorded and drawn with QPainter::drawPicture";
        row.runs = std::to_string(layer.repetitions);
        // The library writes microseconds as "us"; other units pass through unchanged.
        row.median = Format(layer.time, layer.unit == "us" ? "µs" : layer.unit.c_str());
        row.floor = Format(direct.time, direct.unit == "us" ? "µs" : direct.unit.c_str());
        row.ratio = FormatRatio(ratio);
        row.aim = "≤ 1.5× floor";
        row.verdict = Verdict(ratio <= 1.5);
        PrintRow(row);
    }

    std::map<std::string, Time> m_cpuTimes;
    bool m_tableRows;
};

}

int main(int argc, char** argv)
{
    // Taken out before the library reads the rest.
    bool tableRows = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--table-rows") == 0) {
            tableRows = true;
            // Shifts the later arguments down by one, including the null pointer that ends argv.
            // Left in place, the flag would be refused as unrecognized.
            std::copy(argv + i + 1, argv + argc + 1, argv + i);
            --argc;
            break;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    // Must come before the application starts, because Qt reads it when its application object is
    // made. The last argument replaces any value already in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    vcl::Application->Initialize();
    vcl::Application->CreateForm(Form1);
    if (!Form1) {
        vcl::Application->Finalize();
        return 1;
    }

    Scene scene;
    scene.font = std::make_unique<vcl::TFont>();
    scene.font->SetSize(20);
    // The direct path takes its font from the layer's own resolver, so both draw with the same
    // face and pixel size.
    const auto& resolved = win32::ResolveFont(scene.font->Record());
    scene.qfont = resolved.font;
    scene.color = win32::ToQColor(vcl::ColorToRGB(scene.font->Color()));
    scene.line = win32::ToQString(text);

    // Stays 1, a failure for the caller, unless the check passes and the benchmarks have run.
    int result = 1;
    if (showBothDrawTheSame(scene, tableRows ? stderr : stdout)) {
        // Passed by reference because a Scene cannot be copied, its font being held by a
        // unique_ptr; it has to live until the benchmarks have run. RatioReporter relies on the
        // two name endings.
        benchmark::RegisterBenchmark("Record/layer", recordLayer, std::ref(scene))->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("Record/direct", recordDirectBench, std::ref(scene))->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("StretchedReplay/layer", replayLayerBench, std::ref(scene))->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("StretchedReplay/direct", replayDirectBench, std::ref(scene))->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("RecordAndReplay/layer", recordAndReplayLayerBench, std::ref(scene))->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("RecordAndReplay/direct", recordAndReplayDirectBench, std::ref(scene))->Unit(benchmark::kMicrosecond);
        RatioReporter reporter(tableRows);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        result = 0;
    }
    benchmark::Shutdown();
    // Released by hand, since scene itself lasts until main returns, after the application is
    // finalized.
    scene.font.reset();
    vcl::Application->Finalize();
    return result;
}
