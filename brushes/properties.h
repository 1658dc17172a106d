// Reading a brush folder's "properties.json" and naming the brush.
#pragma once

#include "app/platform/result.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <random>
#include <string>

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

// Parses the file; the top-level value must be an object.
Result<nlohmann::json> read_properties(const std::filesystem::path& file);

// false, 0, null and empty strings, arrays and objects are false; all else true.
bool truth_value(const nlohmann::json& value);

// "name", "author" and "description" with their defaults.
BrushDescription describe(const nlohmann::json& properties);

// The drawing keys; an error names the missing or ill-typed key.
Result<DrawingProperties> drawing_properties(const nlohmann::json& properties);

// "[{author}] {name}": the selector's text and the brush folder's name.
std::string brush_key(const BrushDescription& brush);

// "texture.png" when textureAmount <= 1, else "texture{n}.png", n uniform in 1..textureAmount.
std::string texture_file(int textureAmount, std::mt19937& random);

}  // namespace vorlapad::brushes
