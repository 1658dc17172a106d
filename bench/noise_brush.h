// A brush folder of 256 x 256 noise textures in a temporary folder, removed
// again when the benchmark ends; or of larger textures, copies of one smooth
// picture (noise that large would take gigabytes of files).
#pragma once

#include "raster/raster.h"

#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace vorlapad {

// Builds the brush folder in its constructor and deletes it in its destructor, so an object must
// outlive every read from directory(). The random suffix keeps two runs at once from sharing a
// folder.
class NoiseBrush {
public:
    explicit NoiseBrush(int textures, int side = 256) {
        folder_ =
            std::filesystem::temp_directory_path() / ("vorlapad-cache-bench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder_ / key);
        std::ofstream(folder_ / key / "properties.json")
            << R"({"drawLine": false, "lineSize": 0, "useColour": true, "rotate": true, "textureAmount": )" << textures
            << "}";
        // The fixed seed gives the same noise on every run, so times can be compared.
        std::mt19937 random(3);
        for (int n = 1; n <= textures; ++n) {
            const std::string name = textures > 1 ? "texture" + std::to_string(n) + ".png" : "texture.png";
            // Copying texture1.png is possible because n > 1 implies several textures, so the
            // first was saved under that numbered name.
            if (side > 256 && n > 1) {
                std::filesystem::copy_file(folder_ / key / "texture1.png", folder_ / key / name);
                continue;
            }
            SurfacePtr texture(SDL_CreateRGBSurfaceWithFormat(0, side, side, 32, SDL_PIXELFORMAT_ARGB8888));
            auto* pixels = static_cast<Uint32*>(texture->pixels);
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x) {
                    // Each term stays below 256, so no channel spills into the next: at side 4096
                    // and x = y = 4095 they are 254, 254, 253 and 0.
                    const Uint32 smooth = Uint32(x * 255 / side) << 24 | Uint32(y * 255 / side) << 16 |
                                          Uint32((x + y) * 127 / side) << 8 | Uint32(x ^ y) % 256;
                    pixels[std::size_t(y) * side + x] = side > 256 ? smooth : Uint32(random());
                }
            IMG_SavePNG(texture.get(), (folder_ / key / name).string().c_str());
        }
    }
    ~NoiseBrush() {
        // With an error code, a failed removal doesn't throw out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::string directory() const { return folder_.string(); }
    const std::string key = "[Bench] Noise";

private:
    std::filesystem::path folder_;
};

}  // namespace vorlapad
