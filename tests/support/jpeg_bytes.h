// JPEG files written by libjpeg for tests: progressive, CMYK with or without
// Adobe's inverted convention, and a progression with a scan repeated until
// no encoder would write it.
#pragma once

#include "support/picture_bytes.h"

#include <cstdio>
#include <cstdlib>
#include <functional>

#include <jpeglib.h>

namespace vorlapad::test {

struct JpegOptions {
    bool progressive = false;
    // Four inks per pixel from `pixel`; Adobe's marker says they are inverted.
    bool cmyk = false;
    bool adobe = true;
};

// `pixel(x, y)` gives three bytes (RGB) or four (CMYK as stored).
inline Bytes jpeg(int width, int height, JpegOptions options, const std::function<Bytes(int, int)>& pixel) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = options.cmyk ? 4 : 3;
    info.in_color_space = options.cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 98, TRUE);
    if (options.cmyk) info.write_Adobe_marker = options.adobe;
    if (options.progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    Bytes row;
    while (info.next_scanline < info.image_height) {
        row.clear();
        for (int x = 0; x < width; ++x) {
            const Bytes bytes = pixel(x, int(info.next_scanline));
            row.insert(row.end(), bytes.begin(), bytes.end());
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    Bytes bytes(out, out + size);
    jpeg_destroy_compress(&info);
    std::free(out);
    return bytes;
}

// The progression's last scan, header and data, written `extra` more times:
// each is decoded again over the whole picture.
inline Bytes with_more_scans(const Bytes& progressive, int extra) {
    std::size_t last = 0;
    for (std::size_t i = 0; i + 1 < progressive.size(); ++i)
        if (progressive[i] == 0xFF && progressive[i + 1] == 0xDA) last = i;
    const Bytes scan(progressive.begin() + std::ptrdiff_t(last), progressive.end() - 2);
    Bytes out(progressive.begin(), progressive.end() - 2);
    for (int count = 0; count < extra; ++count) out.insert(out.end(), scan.begin(), scan.end());
    return out + Bytes{0xFF, 0xD9};
}

}  // namespace vorlapad::test
