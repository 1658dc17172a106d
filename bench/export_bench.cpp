// Encoding a 3840 x 2160 picture for export: the PNG writer against the
// gdk-pixbuf/libpng defaults it replaced, on a flat drawing (the usual case)
// and on noise (nothing to compress, the slowest case).
#include "raster/png_writer.h"

#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <random>
#include <vector>

namespace vorlapad {
namespace {

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;
using Bytes = std::vector<std::uint8_t>;

// White with a few hundred wandering strokes of flat colour.
const Bytes& drawing() {
    // Built on first use and kept for the run, so its cost stays outside the timed loops. The
    // fixed seed gives both encoders the same bytes.
    static const Bytes rgb = [] {
        Bytes rgb(std::size_t(kWidth) * kHeight * 3, 255);
        std::mt19937 random(1);
        for (int stroke = 0; stroke < 300; ++stroke) {
            int x = int(random() % kWidth), y = int(random() % kHeight);
            const std::uint8_t colour[3] = {std::uint8_t(random()), std::uint8_t(random()), std::uint8_t(random())};
            const int pen = 2 + int(random() % 20);
            for (int step = 0; step < 400; ++step) {
                // The remainder becomes an int before 5 is taken off, so a step runs from -5 to 5;
                // in unsigned arithmetic 0 - 5 would wrap round.
                x += int(random() % 11) - 5;
                y += int(random() % 11) - 5;
                for (int dy = 0; dy < pen; ++dy) {
                    for (int dx = 0; dx < pen; ++dx) {
                        const int px = x + dx, py = y + dy;
                        // The walk may leave the picture. Without this test px = 3840 would paint
                        // the first pixel of the next row, and a row past the last would write
                        // beyond the buffer.
                        if (px < 0 || py < 0 || px >= kWidth || py >= kHeight) continue;
                        std::uint8_t* p = &rgb[(std::size_t(py) * kWidth + px) * 3];
                        p[0] = colour[0], p[1] = colour[1], p[2] = colour[2];
                    }
                }
            }
        }
        return rgb;
    }();
    return rgb;
}

const Bytes& noise() {
    static const Bytes rgb = [] {
        Bytes rgb(std::size_t(kWidth) * kHeight * 3);
        std::mt19937 random(2);
        for (auto& byte : rgb) byte = std::uint8_t(random());
        return rgb;
    }();
    return rgb;
}

const Bytes& picture(int which) { return which == 0 ? drawing() : noise(); }

// The file's size and the time per megapixel (seconds, shown with its unit).
void set_counters(benchmark::State& state, std::size_t size) {
    state.counters["bytes"] = double(size);
    // The rate multiplies the value by the iterations and divides by the time; the inversion turns
    // that into seconds per megapixel. At 8.2944 megapixels, 10 iterations in 1 s give 82.944
    // megapixels per second, shown as about 12 ms.
    state.counters["per_megapixel"] = benchmark::Counter(
        kWidth * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Arg: 0 drawing, 1 noise.
void BM_WritePng(benchmark::State& state) {
    const Bytes& rgb = picture(int(state.range(0)));
    std::size_t size = 0;
    for (auto _ : state) {
        // Starts again each time, so the counter reports one file and not the sum of the
        // iterations.
        size = 0;
        auto written = write_png(rgb, kWidth, kHeight, [&size](std::span<const std::uint8_t> bytes) -> Result<void> {
            size += bytes.size();
            return {};
        });
        if (!written) state.SkipWithError(written.error().c_str());
    }
    state.counters["bytes"] = double(size);
    set_counters(state, size);
}
BENCHMARK(BM_WritePng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// TRUE tells gdk-pixbuf to go on; FALSE would end the save as failed.
gboolean count_bytes(const gchar*, gsize count, GError**, gpointer size) {
    *static_cast<std::size_t*>(size) += count;
    return TRUE;
}

// The encoder export used before, for comparison.
void BM_GdkPixbufPngDefaults(benchmark::State& state) {
    // A copy, since gdk-pixbuf takes a non-const pointer. The pixbuf borrows these bytes and has
    // no destroy function, so the vector must outlive it.
    Bytes rgb = picture(int(state.range(0)));
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(rgb.data(), GDK_COLORSPACE_RGB, FALSE, 8, kWidth, kHeight, kWidth * 3,
                                                 nullptr, nullptr);
    std::size_t size = 0;
    for (auto _ : state) {
        size = 0;
        GError* error = nullptr;
        // The null after the error ends the option list: with no options given, the encoder uses
        // its defaults.
        if (!gdk_pixbuf_save_to_callback(pixbuf, count_bytes, &size, "png", &error, nullptr)) {
            state.SkipWithError(error ? error->message : "failed");
            g_clear_error(&error);
        }
    }
    g_object_unref(pixbuf);
    set_counters(state, size);
}
BENCHMARK(BM_GdkPixbufPngDefaults)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorlapad
