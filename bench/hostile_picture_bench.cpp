// What a stranger's picture costs before it is shown or refused: the header
// walk over files of millions of small chunks or of a huge scan, a sparse
// file, and a progressive JPEG of thousands of scans. Each file is written once
// to the temporary folder, since the walk over a file is what choosing one in
// the file chooser costs.
#include "raster/image_file.h"
#include "tests/support/jpeg_bytes.h"
#include "tests/support/picture_bytes.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace vorlapad {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::operator+;

constexpr std::uint64_t k100MiB = std::uint64_t(100) << 20;

fs::path temp_file(const std::string& name) { return fs::temp_directory_path() / ("vorlapad-bench-" + name); }

void append(std::ofstream& out, const Bytes& bytes) {
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A PNG signature and image header declaring `width` x `height` 8-bit grey.
Bytes png_start(std::uint32_t width, std::uint32_t height) {
    Bytes header;
    test::put_be32(header, width);
    test::put_be32(header, height);
    header.insert(header.end(), {8, 0, 0, 0, 0});
    return Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'} + test::png_chunk("IHDR", header);
}

// A valid 2048 x 1536 noise PNG whose image data comes one byte a chunk (40 MB).
const fs::path& one_byte_chunk_png() {
    static const fs::path file = [] {
        std::vector<Bytes> rows(1536, Bytes(2048));
        std::uint32_t noise = 1;
        for (auto& row : rows)
            for (auto& v : row) v = std::uint8_t((noise = noise * 1103515245 + 12345) >> 24);
        const Bytes whole = test::png(2048, 1536, 8, 0, rows);
        const fs::path path = temp_file("one-byte-chunks.png");
        std::ofstream out(path, std::ios::binary);
        append(out, png_start(2048, 1536));
        const std::size_t data_at = 8 + 25 + 8, data_size = whole.size() - data_at - 4 - 12;
        for (std::size_t i = 0; i < data_size; ++i) append(out, test::png_chunk("IDAT", {whole[data_at + i]}));
        append(out, test::png_chunk("IEND", {}));
        return path;
    }();
    return file;
}

// 4 KiB of data in a 100 MiB file: the rest reads as zeros.
const fs::path& sparse_png() {
    static const fs::path file = [] {
        const fs::path path = temp_file("sparse.png");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png_start(1, 1).data()), 33);
        fs::resize_file(path, k100MiB);
        return path;
    }();
    return file;
}

// 100 MiB of empty chunks, each of them valid, after a 16384 x 4096 header: the
// whole file is walked before it is found to hold no image data.
const fs::path& empty_chunk_png() {
    static const fs::path file = [] {
        const fs::path path = temp_file("empty-chunks.png");
        std::ofstream out(path, std::ios::binary);
        append(out, png_start(16384, 4096));
        Bytes block;
        for (int i = 0; i < 4096; ++i) block = block + test::png_chunk("zzZz", {});
        for (std::uint64_t written = 0; written < k100MiB; written += block.size()) append(out, block);
        return path;
    }();
    return file;
}

// A 16384 x 4096 grey JPEG frame with one 100 MiB scan: the walk looks for
// the end of the scan's data through all of it.
const fs::path& huge_scan_jpeg() {
    static const fs::path file = [] {
        const fs::path path = temp_file("huge-scan.jpg");
        std::ofstream out(path, std::ios::binary);
        append(out, Bytes{0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0x10, 0, 0x40, 0, 1, 1, 0x11, 0} +
                        Bytes{0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0});
        const Bytes block(1 << 20, 0x55);
        for (std::uint64_t written = 0; written < k100MiB; written += block.size()) append(out, block);
        append(out, Bytes{0xFF, 0xD9});
        return path;
    }();
    return file;
}

// A 4096 x 4096 progressive texture whose last scan is written 2000 times more.
const Bytes& scan_bomb() {
    static const Bytes bytes =
        test::with_more_scans(test::jpeg(4096, 4096, {.progressive = true},
                                         [](int x, int y) {
                                             return Bytes{std::uint8_t(x / 16), std::uint8_t(y / 16), 128};
                                         }),
                              2000);
    return bytes;
}

void walk(benchmark::State& state, const fs::path& file) {
    state.SetLabel(std::to_string(fs::file_size(file) >> 20) + " MiB");
    for (auto _ : state) {
        auto header = read_image_header(file);
        benchmark::DoNotOptimize(header);
    }
}

void BM_WalkOneByteChunkPng(benchmark::State& state) { walk(state, one_byte_chunk_png()); }
BENCHMARK(BM_WalkOneByteChunkPng)->Unit(benchmark::kMillisecond);

void BM_WalkSparsePng(benchmark::State& state) { walk(state, sparse_png()); }
BENCHMARK(BM_WalkSparsePng)->Unit(benchmark::kMillisecond);

void BM_WalkEmptyChunkPng(benchmark::State& state) { walk(state, empty_chunk_png()); }
BENCHMARK(BM_WalkEmptyChunkPng)->Unit(benchmark::kMillisecond);

void BM_WalkHugeScanJpeg(benchmark::State& state) { walk(state, huge_scan_jpeg()); }
BENCHMARK(BM_WalkHugeScanJpeg)->Unit(benchmark::kMillisecond);

// Loaded as a texture is: refused before decoding, or decoded scan by scan.
void BM_LoadScanBombTexture(benchmark::State& state) {
    const Bytes& bytes = scan_bomb();
    state.SetLabel(std::to_string(bytes.size() >> 10) + " KiB");
    for (auto _ : state) {
        auto image = load_image(bytes, kTextureLimits);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_LoadScanBombTexture)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorlapad
