// Site maps at 1000², 4000² and 8000² pixels: the map decoder (bytes in, decoded map delivered
// in the GUI thread) beside a bare QImage decode of the same bytes, and the map encoder beside
// a bare QImage PNG encode of the same image. Prints the ratios (targets: decode at most 1.2,
// encode at most 1.5 times the bare figure), then the GUI thread's longest stall while an
// 8000² map decodes and is delivered (target: under 16 ms), and what releasing the map a
// receiver held before costs its thread.

#include "srcs/maps/mapcodec.h"
#include "srcs/maps/mapcompressor.h"
#include "srcs/maps/mapdecompressor.h"

#include "recordingreporter.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// A map like a mapped floor: unknown space around a free area with walls.
QImage siteMap(int side)
{
    QImage map(side, side, QImage::Format_ARGB32);
    for (int y = 0; y < side; ++y) {
        auto *pixel = reinterpret_cast<QRgb *>(map.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const bool inside = x > side / 8 && x < side * 7 / 8 && y > side / 8 && y < side * 7 / 8;
            const bool wall = inside && (x % 97 < 3 || y % 89 < 3 || ((x * 7 + y * 13) % 1013) < 2);
            pixel[x] = !inside ? MapCodec::Unknown : wall ? 0xff000000u : 0xffffffffu;
        }
    }
    return map;
}

struct Sample
{
    QImage map;
    QByteArray wire;
};

const Sample &sample(int side)
{
    static QHash<int, std::shared_ptr<Sample>> samples;
    auto &entry = samples[side];
    if (!entry) {
        entry = std::make_shared<Sample>();
        entry->map = siteMap(side);
        entry->wire = MapCodec::encode(entry->map);
    }
    return *entry;
}

void mapDecode(benchmark::State &state)
{
    const QByteArray &wire = sample(int(state.range(0))).wire;
    MapDecompressor decoder(QStringLiteral("NavigationMap"));
    QImage delivered;
    QObject::connect(&decoder, &MapDecompressor::mapChanged, [&](const QImage &image) { delivered = image; });
    for (auto _ : state) {
        delivered = QImage();
        decoder.setCompressedMap(wire, QVariantMap());
        while (delivered.isNull())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void bareDecode(benchmark::State &state)
{
    const QByteArray &wire = sample(int(state.range(0))).wire;
    for (auto _ : state) {
        QImage image;
        image.loadFromData(wire);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void mapEncode(benchmark::State &state)
{
    const QImage &map = sample(int(state.range(0))).map;
    MapCompressor compressor;
    QByteArray bytes;
    QObject::connect(&compressor, &MapCompressor::mapChanged, [&](const QByteArray &data) { bytes = data; });
    for (auto _ : state) {
        compressor.compress(map, QVariantMap());
        benchmark::DoNotOptimize(bytes.constData());
    }
}

void bareEncode(benchmark::State &state)
{
    const QImage &map = sample(int(state.range(0))).map;
    for (auto _ : state) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        map.save(&buffer, "PNG");
        benchmark::DoNotOptimize(bytes.constData());
    }
}

const int Sides[] = {1000, 4000, 8000};

void sides(benchmark::internal::Benchmark *b)
{
    for (int side : Sides)
        b->Arg(side);
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(bareDecode)->Apply(sides);
BENCHMARK(mapDecode)->Apply(sides);
BENCHMARK(bareEncode)->Apply(sides);
BENCHMARK(mapEncode)->Apply(sides);

void printRatios(const RecordingReporter &reporter)
{
    std::printf("\n%-8s %-7s %12s %12s %7s %7s\n", "side", "what", "library ms", "bare ms", "ratio", "target");
    for (int side : Sides) {
        for (const char *what : {"Decode", "Encode"}) {
            const QString suffix = QStringLiteral("%1/%2/real_time").arg(QLatin1String(what)).arg(side);
            const double library = reporter.times.value(QStringLiteral("map") + suffix);
            const double bare = reporter.times.value(QStringLiteral("bare") + suffix);
            if (library <= 0 || bare <= 0)
                continue;
            std::printf("%-8d %-7s %12.1f %12.1f %7.2f %7s\n", side, what, library, bare, library / bare,
                        qstrcmp(what, "Decode") == 0 ? "<= 1.2" : "<= 1.5");
        }
    }
}

// The longest gap between two turns of the GUI thread's event loop, from handing an 8000² map
// to the decoder until the map has been delivered to a receiver that keeps it.
qint64 longestStall()
{
    const QByteArray &wire = sample(8000).wire;
    MapDecompressor decoder(QStringLiteral("LocalisationMap"));
    QImage held;
    QObject::connect(&decoder, &MapDecompressor::mapChanged, [&](const QImage &image) { held = image; });
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = qMax(longest, now - last);
        last = now;
    });
    ticker.start();
    clock.start();
    decoder.setCompressedMap(wire, QVariantMap());
    while (held.isNull())
        QCoreApplication::processEvents();
    QCoreApplication::processEvents(); // the turn after the delivery
    return qMax(longest, clock.nsecsElapsed() - last);
}

// What a receiver pays in its own thread when a new map replaces an 8000² one it held.
qint64 releaseOfPreviousMap()
{
    QImage previous = sample(8000).map.copy();
    QElapsedTimer clock;
    clock.start();
    previous = QImage();
    return clock.nsecsElapsed();
}

void printStalls()
{
    qint64 stall = 0;
    qint64 release = 0;
    for (int run = 0; run < 3; ++run) {
        stall = qMax(stall, longestStall());
        release = qMax(release, releaseOfPreviousMap());
    }
    std::printf("\nGUI thread's longest stall while an 8000² map decodes and is delivered, worst of 3: %.2f ms "
                "(target < 16 ms)\n",
                stall / 1e6);
    std::printf("Releasing a previous 8000² map in the receiver's thread, worst of 3: %.2f ms (not part of the "
                "figure above)\n",
                release / 1e6);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter);
    printStalls();
    benchmark::Shutdown();
    return 0;
}
