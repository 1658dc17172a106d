// Reading a brush folder's "properties.json" and naming the brush.
#pragma once

#include "platform/result.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <random>
#include <string>
#include <string_view>

namespace vorlapad::brushes {

inline constexpr const char* kPropertiesFile = "properties.json";
inline constexpr const char* kDefaultKey = "Default";
inline constexpr const char* kDefaultDescription = "The default brush.";

struct BrushDescription {
    std::string name = "Custom";
    std::string author = "Unknown";
    std::string description = "A custom brush.";
};

// The five keys a stamp needs; all required.
struct DrawingProperties {
    bool drawLine = false;
    int lineSize = 0;
    bool useColour = false;
    bool rotate = false;
    int textureAmount = 0;
};

// "lineSize" and "textureAmount" beyond this magnitude are clamped to it, so that
// 2 × pen size + lineSize can never overflow an int; no screen is that wide anyway.
inline constexpr int kDrawingIntegerLimit = 1'000'000;

// A brush's properties.json comes from strangers: larger files and deeper
// nesting are refused before they can cost time or stack.
inline constexpr std::size_t kMaxPropertiesBytes = 1u << 20;
inline constexpr int kMaxPropertiesDepth = 64;

// Parses the file as UTF-8 JSON (a byte-order mark is skipped); the top-level
// value must be an object. The error says what went wrong.
Result<nlohmann::json> read_properties(const std::filesystem::path& file);
// The same for text already in memory.
Result<nlohmann::json> parse_properties(std::string_view text);

// false, 0, null and empty strings, arrays and objects are false; all else true,
// so "no" and [0] are true.
bool truth_value(const nlohmann::json& value);

// "name", "author" and "description" with their defaults. The one rule for their
// values, shared by the catalogue, the installer and the drawing window so that
// all three arrive at the same brush key and folder:
//   - a string is taken as it is (an empty string stays empty);
//   - an absent key or null takes the default;
//   - any other value (number, boolean, array, object) is written as its compact
//     JSON text: {"name": 5} gives "5", true gives "true", 2.5 gives "2.5",
//     ["a"] gives "[\"a\"]". The text is written without recursion, so any
//     depth costs no stack.
// A non-object `properties` gives all three defaults.
BrushDescription describe(const nlohmann::json& properties);
// read_properties() then describe(), refusing the same files with the same
// errors, without building the values describe() does not read.
Result<BrushDescription> read_description(const std::filesystem::path& file);

// The drawing keys. "drawLine", "useColour" and "rotate" are read by truth value.
// "lineSize" and "textureAmount" must be whole numbers: integers, or floats with
// no fractional part (2.0 is accepted, 2.5 is not); strings, booleans, null,
// arrays and objects are refused. Values beyond ±kDrawingIntegerLimit are
// clamped. The error names the key and why, e.g. "\"lineSize\" is missing".
Result<DrawingProperties> drawing_properties(const nlohmann::json& properties);

// "[{author}] {name}": the selector's text and the brush folder's name.
std::string brush_key(const BrushDescription& brush);

// "texture.png" when textureAmount <= 1, else "texture{n}.png", n uniform in 1..textureAmount.
std::string texture_file(int textureAmount, std::mt19937& random);

}  // namespace vorlapad::brushes
