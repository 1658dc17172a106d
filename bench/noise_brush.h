// A brush folder of 256 x 256 noise textures in a temporary folder, removed
// again when the benchmark ends.
#pragma once

#include "canvas/raster/raster.h"

#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace vorlapad {

class NoiseBrush {
public:
    explicit NoiseBrush(int textures) {
        folder_ =
            std::filesystem::temp_directory_path() / ("vorlapad-cache-bench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder_ / key);
        std::ofstream(folder_ / key / "properties.json")
            << R"({"drawLine": false, "lineSize": 0, "useColour": true, "rotate": true, "textureAmount": )" << textures
            << "}";
        std::mt19937 random(3);
        for (int n = 1; n <= textures; ++n) {
            SurfacePtr texture(SDL_CreateRGBSurfaceWithFormat(0, 256, 256, 32, SDL_PIXELFORMAT_ARGB8888));
            auto* pixels = static_cast<Uint32*>(texture->pixels);
            for (int k = 0; k < 256 * 256; ++k) pixels[k] = random();
            const std::string name = textures > 1 ? "texture" + std::to_string(n) + ".png" : "texture.png";
            IMG_SavePNG(texture.get(), (folder_ / key / name).string().c_str());
        }
    }
    ~NoiseBrush() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::string directory() const { return folder_.string(); }
    const std::string key = "[Bench] Noise";

private:
    std::filesystem::path folder_;
};

}  // namespace vorlapad
