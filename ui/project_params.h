// What a submitted setup form hands to the project start: the raw values.
#pragma once

#include <memory>
#include <string>

namespace vorlapad {

class ClipboardFile;

// A GTK colour: channels from 0.0 to 1.0.
struct RealColour {
    double red = 0, green = 0, blue = 0, alpha = 1;
};

struct ProjectParams {
    std::string name;
    std::string width;   // decimal digits
    std::string height;  // decimal digits
    RealColour background;
    bool fullscreen = false;
    bool grid_mode = false;
    std::string pixel_size;  // not validated by the form
    RealColour grid;
    // The picture starts fully transparent; an opened one keeps its alpha.
    bool transparent = false;
    std::string picture;  // the file the project starts from; empty for a blank one
    // Holds `picture` while it may be read, when it is the clipboard's written out.
    std::shared_ptr<const ClipboardFile> temporary;
    // The picture's size as the form read it from the file's header; 0 when not read.
    int picture_width = 0, picture_height = 0;
};

}  // namespace vorlapad
