/*
 * Puts pictures on the desktop clipboard and fetches them from it. A fetch runs as a chain of
 * callbacks: the offered types are asked for first, then the contents of the best usable one, then
 * the header is checked and the caller's function called. One heap-allocated request travels
 * through the chain as the user pointer and is freed at its end. Fetched bytes can be decoded to a
 * surface or written to a temporary file that is deleted with its last owner.
 */
#include "ui/clipboard.h"

#include "ui/gobject_ptr.h"
#include "ui/signals.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>
#include <span>
#include <string>

namespace vorlapad {

namespace {

GtkClipboard* clipboard() { return gtk_clipboard_get_for_display(gdk_display_get_default(), GDK_SELECTION_CLIPBOARD); }

struct Request {
    std::function<void(Result<ClipboardBytes>)> done;
    ImageLimits limits;
};

// Takes over the request and frees it after calling done; a path through the callbacks must end
// here just once, and must not touch the request afterwards.
void finish(Request* request, Result<ClipboardBytes> result) {
    std::unique_ptr<Request> owned(request);
    guarded([&] { owned->done(std::move(result)); });
}

void contents_received(GtkClipboard*, GtkSelectionData* data, gpointer user) {
    auto* request = static_cast<Request*>(user);
    // GTK reports a failed transfer as a negative length, so the test below must come before the
    // cast to size_t.
    const gint length = data ? gtk_selection_data_get_length(data) : -1;
    if (length <= 0) return finish(request, Error{"the program that holds the clipboard sent no picture"});
    const std::span<const std::uint8_t> bytes(gtk_selection_data_get_data(data), std::size_t(length));
    // Checked before decoding: its declared size, and that its data can fill it.
    Result<ImageHeader> header = read_image_header(bytes, request->limits);
    if (!header) return finish(request, Error{header.error()});
    // The bytes are copied because the selection data is GTK's and lasts only for this callback.
    finish(request, ClipboardBytes{std::vector<std::uint8_t>(bytes.begin(), bytes.end()), std::move(header).value()});
}

void targets_received(GtkClipboard* board, GdkAtom* atoms, gint count, gpointer user) {
    auto* request = static_cast<Request*>(user);
    std::vector<std::string> offered;
    // A null atoms leaves the list empty, which ends as "no picture" below.
    for (gint i = 0; atoms && i < count; ++i) {
        GText name(gdk_atom_name(atoms[i]));
        if (name) offered.emplace_back(name.get());
    }
    const std::vector<std::string> usable = picture_types(offered);
    if (usable.empty()) return finish(request, Error{"the clipboard holds no picture"});
    gtk_clipboard_request_contents(board, gdk_atom_intern(usable.front().c_str(), FALSE), contents_received, request);
}

}  // namespace

// The order of kTypes decides, not the order offered: image/gif, text/plain, image/png gives
// image/png, image/gif.
std::vector<std::string> picture_types(const std::vector<std::string>& offered) {
    static const char* const kTypes[] = {"image/png", "image/bmp", "image/x-bmp", "image/jpeg", "image/gif"};
    std::vector<std::string> usable;
    for (const char* type : kTypes)
        if (std::find(offered.begin(), offered.end(), type) != offered.end()) usable.emplace_back(type);
    return usable;
}

Result<void> offer_picture(const Picture& picture) {
    const int channels = picture.alpha ? 4 : 3;
    // Sizes below 1 are ruled out first, as a negative one would become huge in the cast. A 2 by 3
    // picture with alpha needs 2 * 3 * 4 = 24 bytes; extra bytes are left out of the copy.
    if (picture.width < 1 || picture.height < 1 ||
        picture.rgb.size() < std::size_t(picture.width) * picture.height * channels)
        return Error{"the copied picture is incomplete"};
    // The pixbuf keeps its own copy: the clipboard may be read long after.
    GBytes* bytes = g_bytes_new(picture.rgb.data(), std::size_t(picture.width) * picture.height * channels);
    GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, picture.alpha, 8, picture.width,
                                                           picture.height, picture.width * channels));
    // The pixbuf holds its own reference, and letting go before the check covers the failure path
    // too.
    g_bytes_unref(bytes);
    if (!pixbuf) return Error{"the copied picture cannot be made into an image for the clipboard"};
    gtk_clipboard_set_image(clipboard(), pixbuf.get());
    return {};
}

void request_picture_bytes(std::function<void(Result<ClipboardBytes>)> done, ImageLimits limits) {
    gtk_clipboard_request_targets(clipboard(), targets_received, new Request{std::move(done), limits});
}

void request_picture(std::function<void(Result<SurfacePtr>)> done, ImageLimits limits) {
    request_picture_bytes(
        [done = std::move(done), limits](Result<ClipboardBytes> got) {
            if (!got) return done(Error{got.error()});
            done(load_image(got->bytes, limits));
        },
        limits);
}

ClipboardFile::~ClipboardFile() {
    // Not recursive: whatever else was put in the folder stays, and so does the folder.
    std::error_code ignored;
    // The file goes first, since remove takes only an empty folder; the error_code overloads
    // report a failure without throwing from the destructor.
    std::filesystem::remove(path_, ignored);
    std::filesystem::remove(folder_, ignored);
}

Result<std::shared_ptr<const ClipboardFile>> write_clipboard_file(const ClipboardBytes& picture) {
    GError* error = nullptr;
    GText folder(g_dir_make_tmp("vorlapad-clipboard-XXXXXX", &error));
    if (!folder) {
        // Copied before g_clear_error frees the message.
        const std::string reason = error ? error->message : "no reason given";
        g_clear_error(&error);
        return Error{"no folder for it can be made (" + reason + ")"};
    }
    GText path(
        g_build_filename(folder.get(), ("Clipboard" + picture_extension(picture.header.format)).c_str(), nullptr));
    // Owned from here: a file that cannot be written leaves no folder either.
    auto file = std::make_shared<const ClipboardFile>(folder.get(), path.get());
    if (!g_file_set_contents(path.get(), reinterpret_cast<const gchar*>(picture.bytes.data()),
                             gssize(picture.bytes.size()), &error)) {
        const std::string reason = error ? error->message : "no reason given";
        g_clear_error(&error);
        return Error{"it cannot be written to " + std::string(path.get()) + " (" + reason + ")"};
    }
    return file;
}

std::string picture_extension(const std::string& format) {
    if (format == "JPEG") return ".jpg";
    if (format == "BMP") return ".bmp";
    if (format == "GIF") return ".gif";
    // PNG, and every format name not listed above.
    return ".png";
}

}  // namespace vorlapad
