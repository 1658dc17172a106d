#include "ui/export.h"

#include "canvas/raster/png_writer.h"
#include "ui/gobject_ptr.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace vorlapad {

namespace fs = std::filesystem;

namespace {

bool ends_with_ignoring_case(const std::string& text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    return g_ascii_strncasecmp(text.c_str() + text.size() - suffix.size(), suffix.data(), suffix.size()) == 0;
}

// False with errno set when the write failed.
bool write_all(int fd, const std::uint8_t* buffer, std::size_t count) {
    while (count > 0) {
        ssize_t written = write(fd, buffer, count);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        buffer += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

gboolean write_to_fd(const gchar* buffer, gsize count, GError** error, gpointer data) {
    if (write_all(*static_cast<int*>(data), reinterpret_cast<const std::uint8_t*>(buffer), count)) return TRUE;
    const int code = errno;
    g_set_error(error, G_FILE_ERROR, g_file_error_from_errno(code), "%s", g_strerror(code));
    return FALSE;
}

std::string errno_text() { return g_strerror(errno); }

// The file a chain of symbolic links at `path` ends in, existing or not.
Result<fs::path> final_target(fs::path path) {
    constexpr int kMaxLinks = 40;  // what the kernel itself follows
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
        fs::path next = fs::read_symlink(path, ec);
        if (ec) return Error{ec.message()};
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return Error{g_strerror(ELOOP)};
}

}  // namespace

const char* image_format_for(const std::string& path) {
    if (ends_with_ignoring_case(path, ".bmp")) return "bmp";
    if (ends_with_ignoring_case(path, ".jpg") || ends_with_ignoring_case(path, ".jpeg")) return "jpeg";
    return "png";
}

std::string name_for_format(const std::string& name, const char* format) {
    const std::string_view wanted = format;
    const char* extension = wanted == "jpeg" ? ".jpg" : wanted == "bmp" ? ".bmp" : ".png";
    for (const char* known : {".png", ".jpg", ".jpeg", ".bmp", ".gif"}) {
        if (!ends_with_ignoring_case(name, known) || name.size() == std::strlen(known)) continue;
        // A name already of the format keeps its own spelling (".JPEG", ".Png").
        if (std::string_view(image_format_for(name)) == wanted && std::string_view(known) != ".gif") return name;
        return name.substr(0, name.size() - std::strlen(known)) + extension;
    }
    return name + extension;
}

std::string export_name_for(const std::string& picture) {
    GText base(g_path_get_basename(picture.c_str()));
    const std::string name = base.get();
    if (ends_with_ignoring_case(name, ".png") || std::string_view(image_format_for(name)) != "png") return name;
    const std::size_t dot = name.rfind('.');
    return (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + ".png";
}

std::string export_failure(const std::string& path, const std::string& reason) {
    GText shown(g_filename_display_name(path.c_str()));
    return "Could not export the picture to '" + std::string(shown.get()) + "': " + reason;
}

Result<ExportedFile> export_picture(const Picture& picture, const std::string& path, int jpeg_quality) {
    const std::string failed = export_failure(path, "");
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgb.size() < static_cast<std::size_t>(picture.width) * picture.height * 3) {
        return Error{failed + "there is no picture to write"};
    }
    GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(picture.rgb.data(), GDK_COLORSPACE_RGB, FALSE, 8,
                                                          picture.width, picture.height, picture.width * 3, nullptr,
                                                          nullptr));
    if (!pixbuf) return Error{failed + "out of memory"};

    auto resolved = final_target(path);
    if (!resolved) return Error{failed + resolved.error()};
    const fs::path target = resolved.value();
    // The new file is written beside the target and renamed over it, so a
    // failed write never harms an existing picture. Its name is short, so that
    // any name the target may have leaves room for it.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string temporary = (folder / ".vorlapad-XXXXXX").string();
    int fd = g_mkstemp_full(temporary.data(), O_WRONLY, 0666);
    if (fd < 0) return Error{failed + errno_text()};

    bool ok = true;
    std::string reason;
    // A replaced file keeps who may read it; a new one gets the umask's default.
    struct stat existing {};
    if (lstat(target.c_str(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode)) {
            ok = false;
            reason = "it is not a regular file, so it is left as it is";
        } else if ((existing.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0) {
            // Renaming over it would only need the folder to be writable.
            ok = false;
            reason = "the file is read-only, so it is left as it is";
        } else if (fchmod(fd, existing.st_mode & 0777) != 0) {
            ok = false;
            reason = errno_text();
        }
    }

    const char* format = image_format_for(path);
    GError* error = nullptr;
    if (ok && std::strcmp(format, "png") == 0) {
        const std::size_t size = static_cast<std::size_t>(picture.width) * picture.height * 3;
        auto written = write_png({picture.rgb.data(), size}, picture.width, picture.height,
                                 [fd](std::span<const std::uint8_t> bytes) -> Result<void> {
                                     if (write_all(fd, bytes.data(), bytes.size())) return {};
                                     return Error{errno_text()};
                                 });
        ok = written.ok();
        if (!ok) reason = written.error();
    } else if (ok) {
        const std::string quality = std::to_string(std::clamp(jpeg_quality, 1, 100));
        ok = std::strcmp(format, "jpeg") == 0
                 ? gdk_pixbuf_save_to_callback(pixbuf.get(), write_to_fd, &fd, format, &error, "quality",
                                               quality.c_str(), nullptr)
                 : gdk_pixbuf_save_to_callback(pixbuf.get(), write_to_fd, &fd, format, &error, nullptr);
        if (!ok) reason = error ? error->message : "the image could not be encoded";
        g_clear_error(&error);
    }
    if (ok && fsync(fd) != 0) {
        ok = false;
        reason = errno_text();
    }
    if (close(fd) != 0 && ok) {
        ok = false;
        reason = errno_text();
    }
    if (ok && g_rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        reason = errno_text();
    }
    struct stat written {};
    if (ok && lstat(target.c_str(), &written) != 0) {
        ok = false;
        reason = errno_text();
    }
    if (!ok) {
        g_unlink(temporary.c_str());
        return Error{failed + reason};
    }
    return ExportedFile{target.string(), std::uint64_t(written.st_dev), std::uint64_t(written.st_ino)};
}

bool is_still_exported(const ExportedFile& file) {
    struct stat now {};
    return lstat(file.path.c_str(), &now) == 0 && S_ISREG(now.st_mode) && std::uint64_t(now.st_dev) == file.device &&
           std::uint64_t(now.st_ino) == file.inode;
}

}  // namespace vorlapad
