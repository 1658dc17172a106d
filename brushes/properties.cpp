#include "brushes/properties.h"

#include "platform/file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace vorlapad::brushes {
namespace {

using nlohmann::json;

// Reads at most one byte more than the limit, so a huge file costs no more.
Result<std::string> read_whole_file(const std::filesystem::path& file) {
    errno = 0;
    FilePtr stream = open_file(file, "rb");
    if (!stream) return Error{std::string("cannot open the file: ") + std::strerror(errno)};
    std::string text;
    char buffer[16 * 1024];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, stream.get())) > 0) {
        text.append(buffer, got);
        if (text.size() > kMaxPropertiesBytes) {
            return Error{"the file is larger than " + std::to_string(kMaxPropertiesBytes) + " bytes"};
        }
    }
    // A folder opens but cannot be read.
    if (std::ferror(stream.get())) {
        return Error{std::string("cannot read the file: ") + std::strerror(errno)};
    }
    return text;
}

// nlohmann prefixes every message with "[json.exception.parse_error.101] ", which
// says nothing to a user.
std::string without_exception_tag(std::string_view message) {
    if (!message.empty() && message.front() == '[') {
        auto end = message.find("] ");
        if (end != std::string_view::npos) message.remove_prefix(end + 2);
    }
    return std::string(message);
}

// Thrown from the parser's callback, so that a document nested too deep is
// refused where it gets too deep, in the one pass that builds it.
struct TooDeep {};

// Scalars alone go through dump(); containers are walked with a stack of our
// own. The output is dump()'s compact text. Invalid UTF-8 is replaced rather
// than thrown on, which keeps describe() total even for values that did not
// come from the parser.
std::string compact_text(const json& value) {
    struct Frame {
        const json* container;
        json::const_iterator next;
    };
    std::string out;
    std::vector<Frame> stack;
    auto write = [&](const json& item) {
        if (item.is_structured() && !item.empty()) {
            out += item.is_object() ? '{' : '[';
            stack.push_back({&item, item.cbegin()});
        } else if (item.is_object()) {
            out += "{}";
        } else if (item.is_array()) {
            out += "[]";
        } else {
            out += item.dump(-1, ' ', false, json::error_handler_t::replace);
        }
    };
    write(value);
    while (!stack.empty()) {
        Frame& top = stack.back();
        const json& container = *top.container;
        if (top.next == container.cend()) {
            out += container.is_object() ? '}' : ']';
            stack.pop_back();
            continue;
        }
        if (top.next != container.cbegin()) out += ',';
        auto item = top.next++;
        if (container.is_object()) {
            out += json(item.key()).dump(-1, ' ', false, json::error_handler_t::replace);
            out += ':';
        }
        write(*item);  // may grow the stack, so `top` is not used after this
    }
    return out;
}

std::string text_or_default(const json& properties, const char* key, const std::string& fallback) {
    auto found = properties.find(key);
    if (found == properties.end() || found->is_null()) return fallback;
    if (found->is_string()) return found->get<std::string>();
    return compact_text(*found);
}

Result<int> whole_number(const json& properties, const char* key) {
    auto found = properties.find(key);
    std::string quoted = std::string("\"") + key + "\"";
    if (found == properties.end()) return Error{quoted + " is missing"};
    const json& value = *found;
    // Signed, unsigned and float all fit in long double without losing the sign
    // or the order of magnitude, which is all the clamp needs.
    long double number = 0;
    if (value.is_number_unsigned()) {
        number = static_cast<long double>(value.get<std::uint64_t>());
    } else if (value.is_number_integer()) {
        number = static_cast<long double>(value.get<std::int64_t>());
    } else if (value.is_number_float() && std::isfinite(value.get<double>()) &&
               value.get<double>() == std::trunc(value.get<double>())) {
        number = value.get<double>();
    } else {
        return Error{quoted + " must be a whole number, not " + compact_text(value)};
    }
    return static_cast<int>(std::clamp<long double>(number, -kDrawingIntegerLimit, kDrawingIntegerLimit));
}

// `description_only` keeps of the top-level object only what describe() reads;
// the rest is still checked as JSON but never built, so that the brush list
// costs little even for large files.
Result<json> parse_text(std::string_view text, bool description_only) {
    try {
        if (text.size() > kMaxPropertiesBytes) {
            return Error{"the file is larger than " + std::to_string(kMaxPropertiesBytes) + " bytes"};
        }
        json parsed;
        try {
            // `depth` counts the containers around the one starting.
            parsed = json::parse(text, [description_only](int depth, json::parse_event_t event, json& value) {
                const bool opens =
                    event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
                if (opens && depth >= kMaxPropertiesDepth) throw TooDeep{};
                if (description_only && event == json::parse_event_t::key && depth == 1)
                    return value == "name" || value == "author" || value == "description";
                return true;
            });
        } catch (const TooDeep&) {
            return Error{"the JSON nests deeper than " + std::to_string(kMaxPropertiesDepth) + " levels"};
        } catch (const json::exception& e) {
            return Error{"invalid JSON: " + without_exception_tag(e.what())};
        }
        if (!parsed.is_object()) {
            return Error{std::string("the top-level value is ") + parsed.type_name() + ", not an object"};
        }
        return parsed;
    } catch (const std::exception& e) {
        return Error{e.what()};
    }
}

Result<json> read_text(const std::filesystem::path& file, bool description_only) {
    try {
        auto text = read_whole_file(file);
        if (!text) return Error{text.error()};
        return parse_text(text.value(), description_only);
    } catch (const std::exception& e) {
        return Error{e.what()};
    }
}

}  // namespace

Result<json> parse_properties(std::string_view text) { return parse_text(text, false); }

Result<json> read_properties(const std::filesystem::path& file) { return read_text(file, false); }

Result<BrushDescription> read_description(const std::filesystem::path& file) {
    auto properties = read_text(file, true);
    if (!properties) return Error{properties.error()};
    return describe(*properties);
}

bool truth_value(const json& value) {
    switch (value.type()) {
        case json::value_t::null:
            return false;
        case json::value_t::boolean:
            return value.get<bool>();
        case json::value_t::number_integer:
            return value.get<std::int64_t>() != 0;
        case json::value_t::number_unsigned:
            return value.get<std::uint64_t>() != 0;
        case json::value_t::number_float:
            return value.get<double>() != 0.0;  // NaN is true, -0.0 false
        case json::value_t::string:
            // json::empty() calls every string non-empty.
            return !value.get_ref<const std::string&>().empty();
        case json::value_t::array:
        case json::value_t::object:
        case json::value_t::binary:
            return !value.empty();
        case json::value_t::discarded:
            return false;
    }
    return false;
}

BrushDescription describe(const json& properties) {
    BrushDescription brush;
    if (!properties.is_object()) return brush;
    brush.name = text_or_default(properties, "name", brush.name);
    brush.author = text_or_default(properties, "author", brush.author);
    brush.description = text_or_default(properties, "description", brush.description);
    return brush;
}

Result<DrawingProperties> drawing_properties(const json& properties) {
    if (!properties.is_object()) {
        return Error{std::string("the properties are ") + properties.type_name() + ", not an object"};
    }
    DrawingProperties drawing;
    for (auto [key, flag] : {std::pair{"drawLine", &drawing.drawLine}, std::pair{"useColour", &drawing.useColour},
                             std::pair{"rotate", &drawing.rotate}}) {
        auto found = properties.find(key);
        if (found == properties.end()) return Error{std::string("\"") + key + "\" is missing"};
        *flag = truth_value(*found);
    }
    auto lineSize = whole_number(properties, "lineSize");
    if (!lineSize) return Error{lineSize.error()};
    auto textureAmount = whole_number(properties, "textureAmount");
    if (!textureAmount) return Error{textureAmount.error()};
    drawing.lineSize = *lineSize;
    drawing.textureAmount = *textureAmount;
    return drawing;
}

std::string brush_key(const BrushDescription& brush) { return "[" + brush.author + "] " + brush.name; }

std::string texture_file(int textureAmount, std::mt19937& random) {
    if (textureAmount <= 1) return "texture.png";
    std::uniform_int_distribution<int> pick(1, textureAmount);
    return "texture" + std::to_string(pick(random)) + ".png";
}

}  // namespace vorlapad::brushes
