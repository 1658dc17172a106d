/*
 * Encodes packed pixels with libspng and hands the file to the caller's sink piece by piece. Each
 * setup step runs only while status is 0, so the first failure skips the rest and is reported at
 * the end.
 */
#include "raster/png_writer.h"

#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <string>

namespace vorlapad {

namespace {

struct ContextFree {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

// Carries the sink into libspng's C callback and its error back out; it must live until encoding
// ends.
struct Stream {
    const ByteSink* sink;
    Result<void> failure;
};

int write_to_sink(spng_ctx*, void* user, void* data, std::size_t length) {
    auto* stream = static_cast<Stream*>(user);
    Result<void> written = (*stream->sink)({static_cast<const std::uint8_t*>(data), length});
    if (written) return 0;
    // The callback can return only a number, so the sink's own reason is kept here.
    stream->failure = std::move(written);
    return SPNG_IO_ERROR;
}

}  // namespace

Result<void> write_png(std::span<const std::uint8_t> pixels, int width, int height, const ByteSink& sink,
                       const PngOptions& options) {
    const std::size_t channels = options.alpha ? 4 : 3;
    // The signs are tested before the cast. The length must match exactly: 2 × 2 pixels are 12
    // bytes, or 16 with alpha.
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<std::size_t>(width) * height * channels) {
        return Error{"there is no picture to write"};
    }
    // Equal length is refused too, which leaves room for the terminating zero that the zeroed
    // chunk supplies.
    if (options.keyword.size() >= sizeof(spng_text::keyword)) return Error{"the text chunk's keyword is too long"};
    std::unique_ptr<spng_ctx, ContextFree> context(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!context) return Error{"out of memory"};

    Stream stream{&sink, {}};
    spng_ihdr header{};
    header.width = static_cast<std::uint32_t>(width);
    header.height = static_cast<std::uint32_t>(height);
    header.bit_depth = 8;
    header.color_type = options.alpha ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR;
    int status = spng_set_png_stream(context.get(), write_to_sink, &stream);
    // Up stores each byte's difference from the one above, so areas that repeat the previous row
    // become runs of zeros, which Z_RLE matches cheaply.
    if (status == 0) status = spng_set_option(context.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_UP);
    if (status == 0) status = spng_set_option(context.get(), SPNG_IMG_COMPRESSION_STRATEGY, Z_RLE);
    if (status == 0) status = spng_set_ihdr(context.get(), &header);
    std::string text = options.text;  // libspng takes it as writable
    // Declared outside the if, like `text`, so that what libspng is pointed to still exists during
    // encoding.
    spng_text chunk{};
    if (status == 0 && !options.keyword.empty()) {
        std::copy(options.keyword.begin(), options.keyword.end(), chunk.keyword);
        chunk.type = SPNG_TEXT;
        chunk.length = text.size();
        chunk.text = text.data();
        status = spng_set_text(context.get(), &chunk, 1);
    }
    if (status == 0) {
        status = spng_encode_image(context.get(), pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    }
    // The sink's reason comes first, since status would only say that writing failed.
    if (!stream.failure) return stream.failure;
    if (status != 0) return Error{std::string("the PNG encoder failed: ") + spng_strerror(status)};
    return {};
}

}  // namespace vorlapad
