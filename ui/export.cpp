#include "ui/export.h"

#include "ui/gobject_ptr.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace vorlapad {

namespace fs = std::filesystem;

namespace {

bool ends_with_ignoring_case(const std::string& text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    return g_ascii_strncasecmp(text.c_str() + text.size() - suffix.size(), suffix.data(), suffix.size()) == 0;
}

gboolean write_to_fd(const gchar* buffer, gsize count, GError** error, gpointer data) {
    const int fd = *static_cast<int*>(data);
    while (count > 0) {
        ssize_t written = write(fd, buffer, count);
        if (written < 0) {
            if (errno == EINTR) continue;
            const int code = errno;
            g_set_error(error, G_FILE_ERROR, g_file_error_from_errno(code), "%s", g_strerror(code));
            return FALSE;
        }
        buffer += written;
        count -= static_cast<gsize>(written);
    }
    return TRUE;
}

std::string errno_text() { return g_strerror(errno); }

}  // namespace

const char* image_format_for(const std::string& path) {
    if (ends_with_ignoring_case(path, ".bmp")) return "bmp";
    if (ends_with_ignoring_case(path, ".jpg") || ends_with_ignoring_case(path, ".jpeg")) return "jpeg";
    return "png";
}

std::optional<std::string> export_picture(const Picture& picture, const std::string& path) {
    const std::string failed = "Could not export the picture to '" + path + "': ";
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgb.size() < static_cast<std::size_t>(picture.width) * picture.height * 3) {
        return failed + "there is no picture to write";
    }
    GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(picture.rgb.data(), GDK_COLORSPACE_RGB, FALSE, 8,
                                                          picture.width, picture.height, picture.width * 3, nullptr,
                                                          nullptr));
    if (!pixbuf) return failed + "out of memory";

    // The new file is written beside the target and renamed over it, so a
    // failed write never harms an existing picture.
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    int fd = g_mkstemp_full(temporary.data(), O_WRONLY, 0666);
    if (fd < 0) return failed + errno_text();

    const char* format = image_format_for(path);
    GError* error = nullptr;
    bool ok =
        std::strcmp(format, "jpeg") == 0
            ? gdk_pixbuf_save_to_callback(pixbuf.get(), write_to_fd, &fd, format, &error, "quality", "95", nullptr)
            : gdk_pixbuf_save_to_callback(pixbuf.get(), write_to_fd, &fd, format, &error, nullptr);
    std::string reason;
    if (!ok) reason = error ? error->message : "the image could not be encoded";
    g_clear_error(&error);
    if (ok && fsync(fd) != 0) {
        ok = false;
        reason = errno_text();
    }
    if (close(fd) != 0 && ok) {
        ok = false;
        reason = errno_text();
    }
    if (ok && g_rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        reason = errno_text();
    }
    if (!ok) {
        g_unlink(temporary.c_str());
        return failed + reason;
    }
    return std::nullopt;
}

}  // namespace vorlapad
