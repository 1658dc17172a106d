// Textured brush stamps drawn through a real canvas, with brush folders made
// by the test.
#include "canvas_support.h"

#include "model/brush_stamp.h"

#include <SDL.h>
#include <SDL_image.h>

#include <fstream>
#include <set>

namespace vorlapad {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

const Rgb kGrey{128, 128, 128};
const Rgb kOrange{200, 100, 50};
const Rgb kRed{220, 0, 0};

struct Texel {
    Rgb colour;
    std::uint8_t alpha = 255;
};

// Call sites wrap it in ASSERT_TRUE: a brush without its texture would test nothing.
::testing::AssertionResult write_png(const fs::path& file, int w, int h, Texel texel) {
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!surface) return ::testing::AssertionFailure() << SDL_GetError();
    SDL_FillRect(surface.get(), nullptr,
                 SDL_MapRGBA(surface->format, texel.colour.r, texel.colour.g, texel.colour.b, texel.alpha));
    if (IMG_SavePNG(surface.get(), file.string().c_str()) != 0)
        return ::testing::AssertionFailure() << "cannot write " << file << ": " << IMG_GetError();
    return ::testing::AssertionSuccess();
}

void write_text(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// A canvas whose brush directory is a fresh folder; grey background so that
// white and transparent stamps both show or don't.
class CanvasBrush : public ::testing::Test {
protected:
    TempDir brushes;
    std::unique_ptr<Canvas> canvas;
    const std::string key = "[Tester] Stamp";

    void SetUp() override {
        CanvasParams params;
        params.width = 200;
        params.height = 120;
        params.bg = kGrey;
        params.hooks.brushDirectory = brushes.path().string();
        canvas = make_canvas(params);
        canvas->sheet().set_pen_colour(kOrange);
        canvas->sheet().set_pentexture(key);
        canvas->sheet().seed_random(42);
    }

    fs::path folder() {
        fs::create_directories(brushes.path() / key);
        return brushes.path() / key;
    }
    void make_brush(const std::string& json, Texel texel, int w = 2, int h = 2) {
        write_text(folder() / "properties.json", json);
        ASSERT_TRUE(write_png(folder() / "texture.png", w, h, texel));
    }
    SDL_Surface* surface() { return canvas->sheet().surface(); }
    // The stroke's last point, as a tool keeps it between stamps.
    std::optional<SDL_Point> last;
};

TEST_F(CanvasBrush, AnUnrotatedStampIsThePenSizePlusFourCentredOnThePointer) {
    ASSERT_NO_FATAL_FAILURE(
        make_brush(brush_properties(false, 0, true, false, 1), {{255, 255, 255}}, 3, 5));  // aspect is not kept
    canvas->sheet().draw_pen({50, 40}, false, last);
    EXPECT_EQ(changed_bounds(surface(), kGrey), (SDL_Rect{46, 36, 8, 8}));
    EXPECT_EQ(pixel_at(surface(), 46, 36), kOrange) << "white tinted by the pen is the pen colour";
    EXPECT_EQ(pixel_at(surface(), 53, 43), kOrange);
    EXPECT_EQ(last->x, 50);
}

// Stamps without joining lines still make a line: they go a quarter of a stamp apart.
TEST_F(CanvasBrush, AShiftClickStampsAlongTheLineFromTheLastStroke) {
    ASSERT_NO_FATAL_FAILURE(make_brush(brush_properties(false, 0, true, false, 1), {{255, 255, 255}}));
    Sheet& sheet = canvas->sheet();
    Toolbox& tools = canvas->tools();
    tools.press({20, 60}, Button::Left);
    tools.release(Button::Left);
    const std::size_t states = sheet.history().states();
    tools.press({180, 60}, Button::Left, KMOD_SHIFT);
    tools.release(Button::Left);
    // Stamps of 8 centred on y = 60, from x = 16 to 183 without a gap.
    EXPECT_EQ(changed_bounds(surface(), kGrey), (SDL_Rect{16, 56, 168, 8}));
    for (int x = 16; x < 184; ++x) ASSERT_EQ(pixel_at(surface(), x, 60), kOrange) << x;
    EXPECT_EQ(sheet.history().states(), states + 1) << "one step";
}

// A rectangle or an ellipse with a textured brush: stamps along the outline,
// inside the dragged box and touching its sides, the middle left alone, one step.
TEST_F(CanvasBrush, AShapeIsStampedAlongItsOutlineInsideTheBox) {
    ASSERT_NO_FATAL_FAILURE(make_brush(brush_properties(false, 0, true, false, 1), {{255, 255, 255}}));
    Sheet& sheet = canvas->sheet();
    Toolbox& tools = canvas->tools();
    for (const ToolId tool : {tool_named("rectangle"), tool_named("ellipse")}) {
        SCOPED_TRACE(tool == tool_named("rectangle") ? "rectangle" : "ellipse");
        fill_surface(surface(), kGrey);
        const std::size_t states = sheet.history().states();
        tools.choose(tool);
        tools.press({20, 20}, Button::Left);
        tools.move({120, 90});
        EXPECT_EQ(changed_bounds(surface(), kGrey), kNoRect) << "nothing before the release";
        tools.release(Button::Left);
        EXPECT_EQ(changed_bounds(surface(), kGrey), (SDL_Rect{20, 20, 101, 71}));
        for (const SDL_Point p : {SDL_Point{20, 55}, SDL_Point{120, 55}, SDL_Point{70, 20}, SDL_Point{70, 90}})
            EXPECT_EQ(pixel_at(surface(), p.x, p.y), kOrange) << p.x << ", " << p.y;
        EXPECT_EQ(pixel_at(surface(), 70, 55), kGrey) << "the middle";
        EXPECT_EQ(sheet.history().states(), states + 1) << "one step";
    }
}

// A fast drag reports few positions; the stamps still cover the whole path,
// straight or bent, however far apart the motions are.
TEST_F(CanvasBrush, AFastDragStampsAlongTheWholePathBetweenMotions) {
    ASSERT_NO_FATAL_FAILURE(make_brush(brush_properties(false, 0, true, false, 1), {{255, 255, 255}}));
    push_stroke(SDL_BUTTON_LEFT, {20, 20}, {{180, 20}, {180, 100}, {60, 100}});
    canvas->pass();
    for (int x = 16; x < 184; ++x) ASSERT_EQ(pixel_at(surface(), x, 20), kOrange) << x << ", 20";
    for (int y = 16; y < 104; ++y) ASSERT_EQ(pixel_at(surface(), 180, y), kOrange) << "180, " << y;
    for (int x = 56; x < 184; ++x) ASSERT_EQ(pixel_at(surface(), x, 100), kOrange) << x << ", 100";
    EXPECT_EQ(changed_bounds(surface(), kGrey), (SDL_Rect{16, 16, 168, 88}));
}

TEST_F(CanvasBrush, PenColourAndSizeChangesApplyToTheNextStamp) {
    ASSERT_NO_FATAL_FAILURE(make_brush(brush_properties(false, 0, true, false, 1), {{255, 255, 255}}));
    canvas->sheet().draw_pen({20, 20}, false, last);
    canvas->sheet().set_pen_colour({10, 20, 30});
    canvas->sheet().draw_pen({60, 20}, false, last);
    EXPECT_EQ(pixel_at(surface(), 16, 20), kOrange) << "the first stamp's left edge";
    EXPECT_EQ(pixel_at(surface(), 22, 20), (Rgb{10, 20, 30})) << "the stamps along the way";
    EXPECT_EQ(pixel_at(surface(), 60, 20), (Rgb{10, 20, 30}));
    last.reset();  // a stroke of its own: a stamp
    fill_surface(surface(), kGrey);
    canvas->sheet().set_pen_size(6);
    canvas->sheet().draw_pen({60, 60}, false, last);
    EXPECT_EQ(changed_bounds(surface(), kGrey), (SDL_Rect{55, 55, 10, 10}));
}

TEST_F(CanvasBrush, ErasingPaintsASolidUntintedBackgroundRectangle) {
    ASSERT_NO_FATAL_FAILURE(make_brush(brush_properties(false, 0, true, false, 1), {{255, 255, 255}, 100}));
    fill_surface(surface(), kRed);
    canvas->sheet().draw_pen({50, 40}, true, last);
    EXPECT_EQ(changed_bounds(surface(), kRed), (SDL_Rect{46, 36, 8, 8}));
    for (int y = 36; y < 44; ++y)
        for (int x = 46; x < 54; ++x) ASSERT_EQ(pixel_at(surface(), x, y), kGrey) << x << ", " << y;
}

TEST_F(CanvasBrush, ARotatedEraserIsTheBoundingBoxOfTheRotatedTexture) {
    ASSERT_NO_FATAL_FAILURE(make_brush(brush_properties(false, 0, true, true, 1), {{255, 255, 255}, 0}));
    canvas->sheet().set_pen_size(12);
    int larger = 0;
    for (int i = 0; i < 6; ++i) {
        fill_surface(surface(), kRed);
        canvas->sheet().draw_pen({100, 60}, true, last);
        last.reset();  // each a stroke of its own: a stamp
        const SDL_Rect box = changed_bounds(surface(), kRed);
        EXPECT_EQ(box.w, box.h);
        EXPECT_GE(box.w, 16);
        for (int y = box.y; y < box.y + box.h; ++y)
            for (int x = box.x; x < box.x + box.w; ++x) ASSERT_EQ(pixel_at(surface(), x, y), kGrey);
        if (box.w > 16) ++larger;
    }
    EXPECT_GT(larger, 0) << "most angles enlarge the square";
}

struct LineCase {
    int lineSize;
    int width;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << "lineSize " << c.lineSize; }

class CanvasBrushLine : public CanvasBrush, public ::testing::WithParamInterface<LineCase> {};

TEST_P(CanvasBrushLine, JoiningLineIsTwicePenPlusLineSizeAtLeastOne) {
    ASSERT_NO_FATAL_FAILURE(make_brush(brush_properties(true, GetParam().lineSize, true, false, 1),
                                       {{255, 255, 255}, 0}));  // invisible stamp
    push_button(true, SDL_BUTTON_LEFT, 20, 60);
    push_motion(180, 60);
    canvas->pass();
    std::vector<int> rows;
    for (int y = 0; y < 120; ++y)
        if (pixel_at(surface(), 100, y) == kOrange) rows.push_back(y);
    ASSERT_EQ(int(rows.size()), GetParam().width);
    EXPECT_EQ(rows.back() - rows.front() + 1, GetParam().width) << "one run";
    EXPECT_LE(rows.front(), 60);
    EXPECT_GE(rows.back(), 60);
}

INSTANTIATE_TEST_SUITE_P(Table, CanvasBrushLine,
                         ::testing::Values(LineCase{-20, 1}, LineCase{-8, 1}, LineCase{-7, 1}, LineCase{0, 8},
                                           LineCase{2, 10}, LineCase{3, 11}));

class CanvasBrushPress : public CanvasBrush, public ::testing::WithParamInterface<bool> {};

TEST_P(CanvasBrushPress, APressDrawsTheZeroLengthLineOnlyWithDrawLine) {
    const bool drawLine = GetParam();
    ASSERT_NO_FATAL_FAILURE(make_brush(brush_properties(drawLine, 2, true, false, 1), {{255, 255, 255}, 0}));
    push_button(true, SDL_BUTTON_LEFT, 50, 40);
    canvas->pass();
    EXPECT_EQ(pixel_at(surface(), 50, 40) == kOrange, drawLine);
}

INSTANTIATE_TEST_SUITE_P(DrawLine, CanvasBrushPress, ::testing::Bool());

struct ChoiceCase {
    int textureAmount;
    std::set<int> expected;  // indexes into the colours below; 0 is "texture.png"
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << "textureAmount " << c.textureAmount; }

class CanvasBrushChoice : public CanvasBrush, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(CanvasBrushChoice, PicksTheTextureFromTheAmount) {
    const std::vector<Rgb> colours{{250, 0, 0}, {0, 250, 0}, {0, 0, 250}, {250, 250, 0}};
    write_text(folder() / "properties.json", brush_properties(false, 0, false, false, GetParam().textureAmount));
    ASSERT_TRUE(write_png(folder() / "texture.png", 2, 2, {colours[0]}));
    for (int n = 1; n <= 3; ++n)
        ASSERT_TRUE(write_png(folder() / ("texture" + std::to_string(n) + ".png"), 2, 2, {colours[n]}));

    std::set<int> seen;
    for (int i = 0; i < 40; ++i) {
        const SDL_Point at{6 + (i % 20) * 9, 10 + (i / 20) * 20};
        canvas->sheet().draw_pen(at, false, last);
        const Rgb got = pixel_at(surface(), at.x, at.y);
        const auto found = std::find(colours.begin(), colours.end(), got);
        ASSERT_NE(found, colours.end()) << "stamp " << i;
        seen.insert(int(found - colours.begin()));
    }
    EXPECT_EQ(seen, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, CanvasBrushChoice,
                         ::testing::Values(ChoiceCase{-1, {0}}, ChoiceCase{0, {0}}, ChoiceCase{1, {0}},
                                           ChoiceCase{3, {1, 2, 3}}));

// A PNG signature and header that claim `w` x `h` pixels, and nothing else.
std::string png_header_claiming(std::uint32_t w, std::uint32_t h) {
    auto be32 = [](std::uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    std::string chunk = "IHDR" + be32(w) + be32(h) + std::string{8, 6, 0, 0, 0};
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : chunk) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + chunk + be32(crc ^ 0xFFFFFFFFu);
}

struct BrokenBrush {
    const char* what;
    std::function<void(const fs::path& folder)> make;  // null: no folder at all
    const char* reason;                                // part of the error line; empty when the brush draws
};

void PrintTo(const BrokenBrush& row, std::ostream* out) { *out << row.what; }

class CanvasBrokenBrush : public CanvasBrush, public ::testing::WithParamInterface<BrokenBrush> {};

TEST_P(CanvasBrokenBrush, PaintsNothingAndSaysSoOncePerStroke) {
    const auto& row = GetParam();
    if (row.make) {
        ASSERT_NO_FATAL_FAILURE(row.make(folder()));
    }
    const auto lines = printed_lines([&] {
        for (int stroke = 0; stroke < 2; ++stroke) {
            push_stroke(stroke == 0 ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT, {30, 30 + 40 * stroke},
                        {{40, 30 + 40 * stroke}, {60, 35 + 40 * stroke}, {90, 30 + 40 * stroke}});
            canvas->pass();
        }
    });
    const bool draws = std::string(row.reason).empty();
    if (draws) {
        EXPECT_TRUE(lines.empty());
        EXPECT_NE(changed_bounds(surface(), kGrey).w, 0);
        return;
    }
    ASSERT_EQ(lines.size(), 2u) << "one line per stroke";
    for (const auto& line : lines) {
        EXPECT_EQ(line.rfind("Error: ", 0), 0u) << line;
        EXPECT_NE(line.find(key), std::string::npos) << line;
        EXPECT_NE(line.find(row.reason), std::string::npos) << line;
    }
    EXPECT_EQ(changed_bounds(surface(), kGrey).w, 0) << "nothing painted";
    EXPECT_EQ(canvas->sheet().history().states(), 3u);

    // The window goes on working with the plain pen.
    canvas->sheet().set_pentexture("Default");
    push_stroke(SDL_BUTTON_LEFT, {10, 10}, {{20, 20}});
    canvas->pass();
    EXPECT_EQ(pixel_at(surface(), 11, 11), kOrange);
}

const std::string kGood = brush_properties(true, 0, true, true, 1);

INSTANTIATE_TEST_SUITE_P(
    Table, CanvasBrokenBrush,
    ::testing::Values(
        BrokenBrush{"missing folder", nullptr, "no brush folder"},
        BrokenBrush{"no properties", [](const fs::path& f) { ASSERT_TRUE(write_png(f / "texture.png", 2, 2, {})); },
                    "properties.json is missing"},
        BrokenBrush{"invalid JSON",
                    [](const fs::path& f) {
                        write_text(f / "properties.json", "{\"drawLine\": tru");
                        ASSERT_TRUE(write_png(f / "texture.png", 2, 2, {}));
                    },
                    "invalid JSON"},
        BrokenBrush{"missing key",
                    [](const fs::path& f) {
                        write_text(f / "properties.json",
                                   R"({"drawLine": true, "lineSize": 0, "useColour": true, "textureAmount": 1})");
                        ASSERT_TRUE(write_png(f / "texture.png", 2, 2, {}));
                    },
                    "\"rotate\" is missing"},
        BrokenBrush{
            "wrong type",
            [](const fs::path& f) {
                write_text(
                    f / "properties.json",
                    R"({"drawLine": true, "lineSize": "wide", "useColour": true, "rotate": false, "textureAmount": 1})");
                ASSERT_TRUE(write_png(f / "texture.png", 2, 2, {}));
            },
            "\"lineSize\""},
        BrokenBrush{"missing texture", [](const fs::path& f) { write_text(f / "properties.json", kGood); },
                    "texture.png is missing"},
        BrokenBrush{"missing numbered texture",
                    [](const fs::path& f) {
                        write_text(f / "properties.json", brush_properties(true, 0, true, true, 2));
                        ASSERT_TRUE(write_png(f / "texture.png", 2, 2, {}));
                    },
                    "is missing"},
        BrokenBrush{"texture is a folder",
                    [](const fs::path& f) {
                        write_text(f / "properties.json", kGood);
                        fs::create_directory(f / "texture.png");
                    },
                    "texture.png is missing"},
        BrokenBrush{"not an image",
                    [](const fs::path& f) {
                        write_text(f / "properties.json", kGood);
                        write_text(f / "texture.png", "these are not the pixels you are looking for");
                    },
                    "cannot be used: it is not"},
        BrokenBrush{"absurd declared size",
                    [](const fs::path& f) {
                        write_text(f / "properties.json", kGood);
                        write_text(f / "texture.png", png_header_claiming(30000, 30000));
                    },
                    "30000 x 30000"},
        BrokenBrush{"1 x 1 texture draws",
                    [](const fs::path& f) {
                        write_text(f / "properties.json", kGood);
                        ASSERT_TRUE(write_png(f / "texture.png", 1, 1, {{255, 255, 255}}));
                    },
                    ""},
        BrokenBrush{"BMP under a PNG name draws",
                    [](const fs::path& f) {
                        write_text(f / "properties.json", kGood);
                        SurfacePtr bmp(SDL_CreateRGBSurfaceWithFormat(0, 3, 3, 32, SDL_PIXELFORMAT_ARGB8888));
                        SDL_FillRect(bmp.get(), nullptr, 0xFFFFFFFF);
                        SDL_SaveBMP(bmp.get(), (f / "texture.png").string().c_str());
                    },
                    ""}));

TEST_F(CanvasBrush, AnEditToTheBrushShowsOnTheNextStamp) {
    // Same length before and after, so only the modification time tells them apart.
    const std::string plain =
        R"({"drawLine": false, "lineSize": 0, "useColour": false, "rotate": false, "textureAmount": 1})";
    const std::string tinted =
        R"({"drawLine": false, "lineSize": 0, "useColour": true , "rotate": false, "textureAmount": 1})";
    ASSERT_EQ(plain.size(), tinted.size());
    ASSERT_NO_FATAL_FAILURE(make_brush(plain, {{255, 255, 255}}));
    const auto properties_file = folder() / "properties.json";
    const auto texture_file = folder() / "texture.png";
    canvas->sheet().draw_pen({20, 20}, false, last);
    EXPECT_EQ(pixel_at(surface(), 20, 20), (Rgb{255, 255, 255}));

    const auto written = fs::last_write_time(properties_file);
    write_text(properties_file, tinted);
    fs::last_write_time(properties_file, written + std::chrono::seconds(2));
    canvas->sheet().draw_pen({60, 20}, false, last);
    EXPECT_EQ(pixel_at(surface(), 60, 20), kOrange);

    const auto texture_written = fs::last_write_time(texture_file);
    ASSERT_TRUE(write_png(texture_file, 2, 2, {{0, 255, 0}}));
    fs::last_write_time(texture_file, texture_written + std::chrono::seconds(2));
    canvas->sheet().draw_pen({100, 20}, false, last);
    EXPECT_EQ(pixel_at(surface(), 100, 20), (Rgb{0, 100, 0}));

    fs::remove(texture_file);
    const auto lines = printed_lines([&] { canvas->sheet().draw_pen({140, 20}, false, last); });
    EXPECT_EQ(pixel_at(surface(), 140, 20), kGrey) << "a removed texture is not drawn from memory";
    EXPECT_EQ(lines.size(), 1u);
}

}  // namespace
}  // namespace vorlapad
