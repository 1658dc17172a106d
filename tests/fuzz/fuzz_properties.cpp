// A brush's properties.json from anywhere: read, described, named, shortened.
#include "brushes/display_text.h"
#include "brushes/properties.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vorlapad::brushes;
    // The view covers the fuzzer's bytes without copying them and has no terminating zero, so
    // parsing must go by its length.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto properties = parse_properties(text);
    if (!properties) return 0;
    // Only input that parsed gets this far; results are dropped, since a crash is what counts.
    const BrushDescription brush = describe(*properties);
    const std::string key = brush_key(brush);
    (void)shorten_text(key);
    (void)shorten_text(brush.description, kLineTextLength);
    (void)drawing_properties(*properties);
    return 0;
}
