/*
 * Writes a project's settings as one line of text, reads such a line back strictly, and relates
 * the settings to a picture's size. Text from a file goes through parse_project_text, then
 * project_misfit with the picture's size, and only then project_size, whose products rely on the
 * limits checked before it.
 */
#include "raster/project_chunk.h"

#include <array>
#include <optional>

namespace vorlapad {

namespace {

// Just these two spellings count: "true", "01" and an empty value are refused.
std::optional<bool> flag(std::string_view value) {
    if (value == "1") return true;
    if (value == "0") return false;
    return std::nullopt;
}

std::optional<int> cell_size(std::string_view value) {
    // At most five digits: nothing can overflow, and no sign or space slips in.
    if (value.empty() || value.size() > 5) return std::nullopt;
    int size = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        // "16" goes 1, then 1 * 10 + 6 = 16. Leading zeros pass, so "00016" is 16 too, while "0"
        // fails the range check below.
        size = size * 10 + (c - '0');
    }
    if (size < 1 || size > kMaxPictureSide) return std::nullopt;
    return size;
}

std::optional<Rgb> colour(std::string_view value) {
    // The length is tested first, so every index used below exists.
    if (value.size() != 7 || value[0] != '#') return std::nullopt;
    std::array<int, 6> digits{};
    for (std::size_t i = 0; i < 6; ++i) {
        const char c = value[i + 1];
        if (c >= '0' && c <= '9')
            digits[i] = c - '0';
        else if (c >= 'a' && c <= 'f')
            digits[i] = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digits[i] = c - 'A' + 10;
        else
            return std::nullopt;
    }
    // Two hex digits make a channel: "#1a2B3c" gives 1 * 16 + 10 = 26, 2 * 16 + 11 = 43 and 3 * 16
    // + 12 = 60.
    return Rgb{std::uint8_t(digits[0] * 16 + digits[1]), std::uint8_t(digits[2] * 16 + digits[3]),
               std::uint8_t(digits[4] * 16 + digits[5])};
}

}  // namespace

// The names must match kNames in parse_project_text, and all five are written even at their
// defaults, because the parser refuses a line that lacks one.
std::string project_text(const ProjectChunk& project) {
    return std::string("grid=") + (project.grid_mode ? "1" : "0") + " cell=" + std::to_string(project.cell_size) +
           " grid-colour=" + colour_text(project.grid_colour) +
           " one-pixel-per-cell=" + (project.one_pixel_per_cell ? "1" : "0") +
           " transparent=" + (project.transparent ? "1" : "0");
}

Result<ProjectChunk> parse_project_text(std::string_view text) {
    if (text.size() > kMaxProjectText)
        return Error{"its text is " + std::to_string(text.size()) + " bytes long, more than " +
                     std::to_string(kMaxProjectText)};
    // Filled as items are read but returned only after the last check, so a refused text yields no
    // settings.
    ProjectChunk project;
    // The order must follow kNames, since an index found there is used as a Key; `keys` is both
    // the count and the mark for a name not found.
    enum Key { grid, cell, grid_colour, one_pixel, transparent, keys };
    constexpr std::array<std::string_view, keys> kNames{"grid", "cell", "grid-colour", "one-pixel-per-cell",
                                                        "transparent"};
    std::array<bool, keys> seen{};
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        // The last item ends at the text's end, and `at` then passes it, which stops the loop. One
        // trailing space is tolerated, but a leading or doubled space makes an empty item, refused
        // for having no '='.
        if (end == std::string_view::npos) end = text.size();
        const std::string_view item = text.substr(at, end - at);
        at = end + 1;
        const std::size_t equals = item.find('=');
        if (equals == std::string_view::npos) return Error{"it holds something that is not a setting"};
        const std::string_view name = item.substr(0, equals), value = item.substr(equals + 1);
        std::size_t key = 0;
        while (key < keys && kNames[key] != name) ++key;
        if (key == keys) return Error{"it holds a setting this program does not know"};
        if (seen[key]) return Error{"it names " + std::string(name) + " twice"};
        seen[key] = true;
        const std::string wrong = "its " + std::string(name) + " is not a value this program takes";
        switch (key) {
            case grid:
            case one_pixel:
            case transparent: {
                const auto on = flag(value);
                if (!on) return Error{wrong};
                (key == grid        ? project.grid_mode
                 : key == one_pixel ? project.one_pixel_per_cell
                                    : project.transparent) = *on;
                break;
            }
            case cell: {
                const auto size = cell_size(value);
                if (!size)
                    return Error{"its cell size is not a whole number from 1 to " + std::to_string(kMaxPictureSide)};
                project.cell_size = *size;
                break;
            }
            case grid_colour: {
                const auto c = colour(value);
                if (!c) return Error{wrong};
                project.grid_colour = *c;
                break;
            }
        }
    }
    // An empty text skips the loop and is refused here for lacking grid.
    for (std::size_t key = 0; key < keys; ++key)
        if (!seen[key]) return Error{"it lacks its " + std::string(kNames[key])};
    // Checked after the loop because the keys may come in any order.
    if (project.one_pixel_per_cell && !project.grid_mode) return Error{"one pixel a cell needs grid mode"};
    return project;
}

std::string project_misfit(const ProjectChunk& project, int width, int height) {
    if (!project.grid_mode) return {};
    // In 64 bits, so that the products below cannot overflow before they are compared.
    const long long cell = project.cell_size;
    if (project.one_pixel_per_cell) {
        if (width * cell > kMaxPictureSide || height * cell > kMaxPictureSide)
            return "its cells of " + std::to_string(cell) + " pixels would make a picture larger than " +
                   std::to_string(kMaxPictureSide) + " pixels a side";
        return {};
    }
    // The cell must fit both sides: a picture of 20 × 10 takes a cell of 10 but not of 11.
    if (cell > width || cell > height)
        return "its cell of " + std::to_string(cell) + " pixels is larger than the picture";
    return {};
}

// With one pixel a cell, 32 × 24 pixels at cell size 16 become 512 × 384. The int products stay in
// range because project_misfit has bounded each side.
SDL_Point project_size(const ProjectChunk& project, int width, int height) {
    if (project.grid_mode && project.one_pixel_per_cell)
        return SDL_Point{width * project.cell_size, height * project.cell_size};
    return SDL_Point{width, height};
}

}  // namespace vorlapad
