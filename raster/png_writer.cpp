#include "raster/png_writer.h"

#include <spng.h>
#include <zlib.h>

#include <memory>
#include <string>

namespace vorlapad {

namespace {

struct ContextFree {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

struct Stream {
    const ByteSink* sink;
    Result<void> failure;
};

int write_to_sink(spng_ctx*, void* user, void* data, std::size_t length) {
    auto* stream = static_cast<Stream*>(user);
    Result<void> written = (*stream->sink)({static_cast<const std::uint8_t*>(data), length});
    if (written) return 0;
    stream->failure = std::move(written);
    return SPNG_IO_ERROR;
}

}  // namespace

Result<void> write_png(std::span<const std::uint8_t> rgb, int width, int height, const ByteSink& sink) {
    if (width <= 0 || height <= 0 || rgb.size() != static_cast<std::size_t>(width) * height * 3) {
        return Error{"there is no picture to write"};
    }
    std::unique_ptr<spng_ctx, ContextFree> context(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!context) return Error{"out of memory"};

    Stream stream{&sink, {}};
    spng_ihdr header{};
    header.width = static_cast<std::uint32_t>(width);
    header.height = static_cast<std::uint32_t>(height);
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    int status = spng_set_png_stream(context.get(), write_to_sink, &stream);
    if (status == 0) status = spng_set_option(context.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_UP);
    if (status == 0) status = spng_set_option(context.get(), SPNG_IMG_COMPRESSION_STRATEGY, Z_RLE);
    if (status == 0) status = spng_set_ihdr(context.get(), &header);
    if (status == 0) {
        status = spng_encode_image(context.get(), rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    }
    if (!stream.failure) return stream.failure;
    if (status != 0) return Error{std::string("the PNG encoder failed: ") + spng_strerror(status)};
    return {};
}

}  // namespace vorlapad
