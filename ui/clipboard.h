// The desktop's clipboard, for pictures. GTK thread only, and never waiting:
// a copy is offered and served by GTK's main loop when another program asks;
// a paste is a request whose answer comes later, through the main loop.
#pragma once

#include "model/sheet.h"
#include "platform/result.h"
#include "raster/image_file.h"

#include <functional>
#include <memory>

namespace vorlapad {

// Puts `picture` on the clipboard; GTK offers it as PNG and its other image types.
Result<void> offer_picture(const Picture& picture);

// The clipboard's types that a picture may be read from, best first: PNG,
// then the other formats load_image takes. Empty when none is offered.
std::vector<std::string> picture_types(const std::vector<std::string>& offered);

// The clipboard's picture as a file would hold it, its header checked.
struct ClipboardBytes {
    std::vector<std::uint8_t> bytes;
    ImageHeader header;
};

// Asks for the clipboard's picture file bytes; `done` gets them once their
// header passed the checks of an opened picture against `limits`, or why not.
// Called later on the GTK thread, from its main loop, exactly once.
void request_picture_bytes(std::function<void(Result<ClipboardBytes>)> done, ImageLimits limits = {});

// The file name extension for a picture of `format` ("PNG", "JPEG" ...): ".png", ".jpg" ...
std::string picture_extension(const std::string& format);

// The clipboard's picture written to a file for a project to open, alone in
// a folder made for it. The file and the folder go with the last owner: the
// form that shows it, the project start that reads it. Only they go: a folder
// that holds anything else by then stays, with it.
class ClipboardFile {
public:
    ClipboardFile(std::string folder, std::string path) : folder_(std::move(folder)), path_(std::move(path)) {}
    ~ClipboardFile();
    ClipboardFile(const ClipboardFile&) = delete;
    ClipboardFile& operator=(const ClipboardFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string folder_;
    std::string path_;
};

// Writes the clipboard's picture to "Clipboard" with its format's extension,
// in a new folder of its own in the temporary folder.
Result<std::shared_ptr<const ClipboardFile>> write_clipboard_file(const ClipboardBytes& picture);

// Asks for the clipboard's picture; `done` gets it (ARGB8888), checked as an
// opened picture is against `limits` before decoding, or why there is none.
// Called later on the GTK thread, from its main loop, exactly once.
void request_picture(std::function<void(Result<SurfacePtr>)> done, ImageLimits limits = {});

}  // namespace vorlapad
