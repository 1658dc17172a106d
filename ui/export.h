// Writing the picture to an image file.
#pragma once

#include "canvas/canvas.h"
#include "platform/result.h"
#include "raster/project_chunk.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vorlapad {

// "png", "bmp" or "jpeg" by the name's extension (any case); PNG for any other.
const char* image_format_for(const std::string& path);

// `name` ending in the extension of `format` ("png", "jpeg" or "bmp"): the
// image extension it ends in is replaced, any other name gets it added.
std::string name_for_format(const std::string& name, const char* format);

// The quality JPEG files are written at unless another is chosen (1 to 100).
inline constexpr int kDefaultJpegQuality = 90;

// The name export proposes for an opened picture: its own, unless export
// would write another format under it (a GIF is written as PNG), then the same
// name ending in ".png". In the system's bytes, as the picture's name is.
std::string export_name_for(const std::string& picture);

// The file an export wrote, as it was just after the write.
struct ExportedFile {
    std::string path;  // the file itself: a link at the chosen name followed
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // A transparent picture written in a format without alpha: composed over the background.
    bool composed = false;
};

// What an export knows of the project besides its pixels.
struct ExportProject {
    // What a transparent picture is composed over in BMP and JPEG.
    Rgb background{255, 255, 255};
    // Written into a PNG (raster/project_chunk.h); none for a file of no project.
    std::optional<ProjectChunk> chunk;
};

// The project chunk of a picture made with `settings`, written `one_pixel_per_cell`.
ProjectChunk chunk_of(const CanvasSettings& settings, bool one_pixel_per_cell);

// What "File exported as: {path}" says after the path: the JPEG quality, and
// for a transparent picture in BMP or JPEG the colour it was composed over.
std::string export_details(const std::string& path, int jpeg_quality, bool composed, Rgb background);

// The message of a failed export to `path`.
std::string export_failure(const std::string& path, const std::string& reason);

// Writes the picture whole or not at all: an existing file at `path` is
// replaced only once the new one has been written completely, and keeps its
// permission bits. A symbolic link at `path` stays; the file it leads to is
// replaced, in that file's folder. A read-only file, or anything but a regular
// file, is never replaced. The error says what went wrong, for the user.
// Nothing is left behind: the file is written unnamed where the system
// allows, and the temporaries of exports that were killed are removed.
// A picture with alpha is an RGBA PNG; BMP and JPEG keep no alpha, so there
// it is composed over the project's background.
Result<ExportedFile> export_picture(const Picture& picture, const std::string& path,
                                    int jpeg_quality = kDefaultJpegQuality, const ExportProject& project = {});

// The same from the sheet's own copy of its pixels, made RGB (or RGBA) in
// place: the export holds no second picture.
Result<ExportedFile> export_copy(PixelCopy copy, const std::string& path, int jpeg_quality = kDefaultJpegQuality,
                                 const ExportProject& project = {});

// Tests: whether the unnamed files of the system are used for the writing
// where it has them (the default), or only a named temporary, as elsewhere.
void use_unnamed_temporaries(bool use);

// True while the exported file is still there as written: a regular file, not
// a link, with the same device and inode. Anything else must be chosen again.
bool is_still_exported(const ExportedFile& file);

}  // namespace vorlapad
