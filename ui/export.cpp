#include "ui/export.h"

#include "raster/opened_picture.h"
#include "raster/png_writer.h"
#include "ui/gobject_ptr.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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

ProjectChunk chunk_of(const CanvasSettings& settings, bool one_pixel_per_cell) {
    ProjectChunk chunk;
    chunk.grid_mode = settings.grid_mode;
    chunk.cell_size = settings.grid_mode ? settings.cell_size : 1;
    chunk.grid_colour = settings.grid_colour;
    chunk.one_pixel_per_cell = settings.grid_mode && one_pixel_per_cell;
    chunk.transparent = settings.transparent;
    return chunk;
}

std::string export_details(const std::string& path, int jpeg_quality, bool composed, Rgb background) {
    const std::string_view format = image_format_for(path);
    std::string details;
    if (format == "jpeg") details = "JPEG quality " + std::to_string(std::clamp(jpeg_quality, 1, 100));
    if (composed) {
        if (!details.empty()) details += ", ";
        details += std::string(format == "jpeg" ? "JPEG" : "BMP") +
                   " keeps no transparency: composed over the background " + colour_text(background);
    }
    return details.empty() ? details : " (" + details + ")";
}

std::string export_failure(const std::string& path, const std::string& reason) {
    GText shown(g_filename_display_name(path.c_str()));
    return "Could not export the picture to '" + std::string(shown.get()) + "': " + reason;
}

namespace {

// Temporaries are named so, beside the file they become; six letters or digits follow.
constexpr std::string_view kTemporaryPrefix = ".vorlapad-";
constexpr std::size_t kTemporaryLetters = 6;

bool unnamed_temporaries = true;

bool is_temporary_name(std::string_view name) {
    if (name.size() != kTemporaryPrefix.size() + kTemporaryLetters || !name.starts_with(kTemporaryPrefix)) return false;
    return std::all_of(name.begin() + kTemporaryPrefix.size(), name.end(),
                       [](char c) { return g_ascii_isalnum(c) != 0; });
}

std::string temporary_name() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name(kTemporaryPrefix);
    for (std::size_t i = 0; i < kTemporaryLetters; ++i) name += kLetters[g_random_int_range(0, sizeof kLetters - 1)];
    return name;
}

struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    explicit Descriptor(int fd) : fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { close_now(); }
    // The result of close(), which reports a delayed write error.
    int close_now() {
        const int result = fd >= 0 ? close(fd) : 0;
        fd = -1;
        return result;
    }
};

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// An export holds its temporary locked while it writes it. What no one holds
// is what a killed export left: removed, but only a regular file of the
// user's own, still the file that was looked at.
void remove_stale_temporaries(int folder) {
    const int listed = dup(folder);
    if (listed < 0) return;
    DIR* dir = fdopendir(listed);
    if (!dir) {
        close(listed);
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!is_temporary_name(name)) continue;
        Descriptor file(openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat opened {
        }, now{};
        if (file.fd < 0 || fstat(file.fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != geteuid())
            continue;
        if (flock(file.fd, LOCK_EX | LOCK_NB) != 0) continue;
        if (fstatat(folder, entry->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 && same_file(opened, now))
            unlinkat(folder, entry->d_name, 0);
    }
    closedir(dir);
}

// Where the picture is written before it takes the target's place: an
// unnamed file in the folder where the system has them (nothing is left
// behind, whatever ends the program), else a named temporary. Held locked.
struct Temporary {
    Descriptor file;
    std::string name;  // empty while unnamed
};

Result<void> make_temporary(int folder, Temporary& temporary) {
#if defined(O_TMPFILE)
    // Linked into place through /proc: without it an unnamed file could not be kept.
    if (unnamed_temporaries && access("/proc/self/fd", X_OK) == 0) {
        temporary.file.fd = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (temporary.file.fd >= 0) {
            flock(temporary.file.fd, LOCK_EX);
            return {};
        }
        // Only a file system without unnamed files is worth a named try.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return Error{errno_text()};
    }
#endif
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = temporary_name();
        Descriptor file(openat(folder, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (file.fd < 0) {
            if (errno == EEXIST) continue;
            return Error{errno_text()};
        }
        // Another export's clean-up may have taken it before it was locked: then another name.
        flock(file.fd, LOCK_EX);
        struct stat opened {
        }, now{};
        if (fstat(file.fd, &opened) != 0 || fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
            !same_file(opened, now))
            continue;
        temporary.file.fd = file.fd;
        file.fd = -1;
        temporary.name = std::move(name);
        return {};
    }
    return Error{"no temporary file could be made in the folder"};
}

// Gives a written unnamed file a name of its own, so that it can be renamed
// over the target: a link cannot replace a file.
Result<void> name_temporary(int folder, Temporary& temporary) {
    if (!temporary.name.empty()) return {};
    const std::string self = "/proc/self/fd/" + std::to_string(temporary.file.fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = temporary_name();
        if (linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temporary.name = std::move(name);
            return {};
        }
        if (errno != EEXIST) return Error{errno_text()};
    }
    return Error{"the written file could not be given a name in the folder"};
}

}  // namespace

void use_unnamed_temporaries(bool use) { unnamed_temporaries = use; }

namespace {

// Writes rows packed 3 bytes a pixel, or 4 with alpha (`rgba`), already
// composed where the format keeps no alpha (`composed` says so).
Result<ExportedFile> write_rows(int width, int height, const std::uint8_t* rgb, bool rgba, bool composed,
                                const std::string& path, int jpeg_quality, const ExportProject& project) {
    const std::string failed = export_failure(path, "");
    const char* format = image_format_for(path);
    const bool png = std::strcmp(format, "png") == 0;
    const std::size_t size = std::size_t(width) * std::size_t(height) * (rgba ? 4 : 3);
    GObjectPtr<GdkPixbuf> pixbuf;
    if (!png) {
        pixbuf.reset(
            gdk_pixbuf_new_from_data(rgb, GDK_COLORSPACE_RGB, FALSE, 8, width, height, width * 3, nullptr, nullptr));
        if (!pixbuf) return Error{failed + "out of memory"};
    }

    auto resolved = final_target(path);
    if (!resolved) return Error{failed + resolved.error()};
    const fs::path target = resolved.value();
    // Everything happens through the folder's descriptor: a folder renamed
    // meanwhile still receives the file, and no name is looked up twice.
    const fs::path folder_path = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string name = target.filename().string();
    Descriptor folder(open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd < 0) return Error{failed + errno_text()};
    remove_stale_temporaries(folder.fd);
    // The new file is written beside the target and renamed over it, so a
    // failed write never harms an existing picture.
    Temporary temporary;
    if (auto made = make_temporary(folder.fd, temporary); !made) return Error{failed + made.error()};
    const int fd = temporary.file.fd;

    bool ok = true;
    std::string reason;
    // A replaced file keeps who may read it; a new one gets the umask's default.
    struct stat existing {};
    if (fstatat(folder.fd, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(existing.st_mode)) {
            ok = false;
            reason = "it is not a regular file, so it is left as it is";
        } else if ((existing.st_mode & 0222) == 0 || faccessat(folder.fd, name.c_str(), W_OK, 0) != 0) {
            // Renaming over it would only need the folder to be writable.
            ok = false;
            reason = "the file is read-only, so it is left as it is";
        } else if (fchmod(fd, existing.st_mode & 0777) != 0) {
            ok = false;
            reason = errno_text();
        }
    }

    GError* error = nullptr;
    if (ok && png) {
        PngOptions options;
        options.alpha = rgba;
        if (project.chunk) {
            options.keyword = kProjectKeyword;
            options.text = project_text(*project.chunk);
        }
        auto written = write_png(
            {rgb, size}, width, height,
            [fd](std::span<const std::uint8_t> bytes) -> Result<void> {
                if (write_all(fd, bytes.data(), bytes.size())) return {};
                return Error{errno_text()};
            },
            options);
        ok = written.ok();
        if (!ok) reason = written.error();
    } else if (ok) {
        int out = fd;
        const std::string quality = std::to_string(std::clamp(jpeg_quality, 1, 100));
        ok = std::strcmp(format, "jpeg") == 0
                 ? gdk_pixbuf_save_to_callback(pixbuf.get(), write_to_fd, &out, format, &error, "quality",
                                               quality.c_str(), nullptr)
                 : gdk_pixbuf_save_to_callback(pixbuf.get(), write_to_fd, &out, format, &error, nullptr);
        if (!ok) reason = error ? error->message : "the image could not be encoded";
        g_clear_error(&error);
    }
    if (ok && fsync(fd) != 0) {
        ok = false;
        reason = errno_text();
    }
    if (ok) {
        if (auto named = name_temporary(folder.fd, temporary); !named) {
            ok = false;
            reason = named.error();
        }
    }
    if (ok && renameat(folder.fd, temporary.name.c_str(), folder.fd, name.c_str()) != 0) {
        ok = false;
        reason = errno_text();
    }
    struct stat written {};
    if (ok && fstatat(folder.fd, name.c_str(), &written, AT_SYMLINK_NOFOLLOW) != 0) {
        ok = false;
        reason = errno_text();
    }
    if (!ok && !temporary.name.empty()) unlinkat(folder.fd, temporary.name.c_str(), 0);
    // Closed last: the lock tells a clean-up that the temporary is in use until it is gone.
    if (temporary.file.close_now() != 0 && ok) {
        ok = false;
        reason = errno_text();
    }
    if (!ok) return Error{failed + reason};
    return ExportedFile{target.string(), std::uint64_t(written.st_dev), std::uint64_t(written.st_ino), composed};
}

}  // namespace

Result<ExportedFile> export_picture(const Picture& picture, const std::string& path, int jpeg_quality,
                                    const ExportProject& project) {
    const std::size_t size =
        std::size_t(std::max(picture.width, 0)) * std::size_t(std::max(picture.height, 0)) * (picture.alpha ? 4 : 3);
    if (picture.width <= 0 || picture.height <= 0 || picture.rgb.size() < size)
        return Error{export_failure(path, "there is no picture to write")};
    // BMP and JPEG are written through gdk-pixbuf without alpha.
    const bool composed = picture.alpha && std::strcmp(image_format_for(path), "png") != 0;
    if (!composed)
        return write_rows(picture.width, picture.height, picture.rgb.data(), picture.alpha, false, path, jpeg_quality,
                          project);
    const std::vector<std::uint8_t> opaque = compose_rgba({picture.rgb.data(), size}, project.background);
    return write_rows(picture.width, picture.height, opaque.data(), false, true, path, jpeg_quality, project);
}

Result<ExportedFile> export_copy(PixelCopy copy, const std::string& path, int jpeg_quality,
                                 const ExportProject& project) {
    const std::size_t count = std::size_t(std::max(copy.width, 0)) * std::size_t(std::max(copy.height, 0));
    if (copy.width <= 0 || copy.height <= 0 || copy.pixels.size() < count * 4)
        return Error{export_failure(path, "there is no picture to write")};
    const bool alpha = copy.format == SDL_PIXELFORMAT_ARGB8888;
    if (!alpha && copy.format != SDL_PIXELFORMAT_RGB888) {
        // Not a format the sheet makes: the general conversion, into a copy of its own.
        auto picture = copy.rgb();
        if (!picture) return Error{export_failure(path, picture.error())};
        copy.pixels = PixelBuffer();
        return export_picture(picture.value(), path, jpeg_quality, project);
    }
    // Packed where they are, front to back: each pixel is read whole before its
    // bytes are written, at or before where it was. No second picture is made.
    const bool composed = alpha && std::strcmp(image_format_for(path), "png") != 0;
    std::uint8_t* bytes = copy.pixels.data();
    std::size_t out = 0;
    for (std::size_t i = 0; i < count; ++i) {
        Uint32 pixel;
        std::memcpy(&pixel, bytes + 4 * i, 4);
        const std::uint8_t r = std::uint8_t(pixel >> 16), g = std::uint8_t(pixel >> 8), b = std::uint8_t(pixel);
        if (composed) {
            const Rgb c = over_background(r, g, b, std::uint8_t(pixel >> 24), project.background);
            bytes[out++] = c.r, bytes[out++] = c.g, bytes[out++] = c.b;
        } else {
            bytes[out++] = r, bytes[out++] = g, bytes[out++] = b;
            if (alpha) bytes[out++] = std::uint8_t(pixel >> 24);
        }
    }
    return write_rows(copy.width, copy.height, bytes, alpha && !composed, composed, path, jpeg_quality, project);
}

bool is_still_exported(const ExportedFile& file) {
    struct stat now {};
    return lstat(file.path.c_str(), &now) == 0 && S_ISREG(now.st_mode) && std::uint64_t(now.st_dev) == file.device &&
           std::uint64_t(now.st_ino) == file.inode;
}

}  // namespace vorlapad
