// The overlay is drawn in the window only: at every zoom it shows over the
// picture where the tool says, goes without a trace, and never reaches the
// picture, its copies for export, the undo steps, the picker or the reduced
// copies.
#include "canvas/overlay_layer.h"

#include "model/sheet.h"
#include "support/pixels.h"
#include "tools/toolbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vorlapad {
namespace {

using test::pixel_at;

constexpr Rgb kOverlay{255, 0, 0};

// A tool that shows a rectangle's outline, as a rubber band would.
class BandTool : public Tool {
public:
    SDL_Rect press(PaintTarget&, const Pointer&) override { return kNoRect; }
    void show(std::optional<std::pair<SDL_Point, SDL_Point>> box) {
        spans_.clear();
        if (box) spans_ = shape_spans(Shape::Rectangle, box->first, box->second, 1, false, {0, 0, 1 << 20, 1 << 20});
    }
    void draw_overlay(OverlayPainter& painter) const override { painter.runs(spans_, kOverlay); }
    std::vector<SDL_Rect> overlay_rects() const override { return cover_rects(spans_, 0); }
    const std::vector<Span>& spans() const { return spans_; }

private:
    std::vector<Span> spans_;
};

std::vector<std::uint8_t> bytes_of(SDL_Surface* s) {
    const auto* p = static_cast<const std::uint8_t*>(s->pixels);
    return {p, p + std::size_t(s->pitch) * s->h};
}

struct ZoomCase {
    const char* what;
    int step;
    SDL_Point scroll;
};

void PrintTo(const ZoomCase& c, std::ostream* out) { *out << c.what; }

class OverlayShows : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(OverlayShows, OverTheWindowOnlyAndGoesWithoutATrace) {
    const ZoomCase& zoom = GetParam();
    constexpr int kW = 96, kH = 64;
    auto made = Sheet::create(CanvasSettings{"overlay", kW, kH, {250, 240, 230}});
    ASSERT_TRUE(made) << made.error();
    Sheet& sheet = *made.value();
    sheet.set_pen_colour({10, 120, 30});
    std::optional<SDL_Point> last = SDL_Point{3, 40};
    sheet.draw_pen({90, 7}, false, last);
    sheet.record_step();
    const auto picture_before = sheet.copy();
    ASSERT_TRUE(picture_before);
    const std::size_t states = sheet.history().states();
    auto reductions = Reductions::create(sheet.surface());
    ASSERT_TRUE(reductions);
    std::vector<std::vector<std::uint8_t>> reduced_before;
    for (int level = 1; level <= View::kMaxReduction; ++level)
        reduced_before.push_back(bytes_of(reductions.value().level(level)));

    constexpr int kWinW = 80, kWinH = 50;
    View view(kW, kH, kWinW, kWinH);
    view.zoom_to(zoom.step, {0, 0});
    view.scroll_to(zoom.scroll);
    SurfacePtr window(SDL_CreateRGBSurfaceWithFormat(0, kWinW, kWinH, 32, SDL_PIXELFORMAT_RGB888));
    SurfacePtr plain(SDL_CreateRGBSurfaceWithFormat(0, kWinW, kWinH, 32, SDL_PIXELFORMAT_RGB888));
    const SDL_Rect whole{0, 0, kWinW, kWinH};
    render_view(sheet.surface(), &reductions.value(), view, window.get(), whole);
    render_view(sheet.surface(), &reductions.value(), view, plain.get(), whole);

    BandTool tool;
    OverlayLayer layer;
    tool.show(std::pair{SDL_Point{70, 50}, SDL_Point{6, 4}});
    std::set<std::pair<int, int>> band;
    for (const Span& s : tool.spans())
        for (int x = s.x0; x <= s.x1; ++x) band.insert({x, s.y});
    const auto changed = layer.show(tool, sheet.surface(), &reductions.value(), view, window.get());
    EXPECT_FALSE(changed.empty());

    // A window pixel shows the band where any picture pixel it covers is on it.
    for (int y = 0; y < kWinH; ++y)
        for (int x = 0; x < kWinW; ++x) {
            const SDL_Point a = view.to_picture({x, y}), b = view.to_picture({x + 1, y + 1});
            bool on = false;
            for (int py = a.y; py < std::max(b.y, a.y + 1) && !on; ++py)
                for (int px = a.x; px < std::max(b.x, a.x + 1) && !on; ++px) on = band.count({px, py}) > 0;
            const auto expected = on ? test::opaque(kOverlay) : pixel_at(plain.get(), x, y);
            ASSERT_EQ(pixel_at(window.get(), x, y), expected) << "window pixel " << x << ", " << y;
            if (on) {
                // Every pixel the band changed is in a rectangle presented.
                const SDL_Point p{x, y};
                bool presented = false;
                for (const SDL_Rect& r : changed) presented = presented || SDL_PointInRect(&p, &r);
                EXPECT_TRUE(presented) << x << ", " << y;
            }
        }

    // The picture, its export copy, the picker and the reduced copies never see it.
    const auto picture_during = sheet.copy();
    ASSERT_TRUE(picture_during);
    EXPECT_EQ(picture_during.value().rgb, picture_before.value().rgb);
    EXPECT_EQ(sheet.colour_at({6, 4}), (Rgb{250, 240, 230}));
    for (int level = 1; level <= View::kMaxReduction; ++level)
        EXPECT_EQ(bytes_of(reductions.value().level(level)), reduced_before[std::size_t(level - 1)]) << level;
    // Nor does an undo step: one recorded while it shows, then undone.
    last = SDL_Point{0, 0};
    sheet.draw_pen({kW - 1, kH - 1}, false, last);
    sheet.record_step();
    EXPECT_EQ(sheet.history().states(), states + 1);
    ASSERT_TRUE(sheet.undo());
    EXPECT_EQ(sheet.copy().value().rgb, picture_before.value().rgb);
    ASSERT_TRUE(sheet.redo());
    ASSERT_TRUE(sheet.undo());
    EXPECT_EQ(sheet.copy().value().rgb, picture_before.value().rgb);

    // Gone: the window is the picture alone again, and only where the band was is presented.
    tool.show(std::nullopt);
    const auto cleared = layer.show(tool, sheet.surface(), &reductions.value(), view, window.get());
    EXPECT_EQ(bytes_of(window.get()), bytes_of(plain.get()));
    long long area = 0;
    for (const SDL_Rect& r : cleared) area += 1LL * r.w * r.h;
    EXPECT_LT(area, 1LL * kWinW * kWinH / 2) << "the box inside the band is not presented";
    EXPECT_TRUE(layer.show(tool, sheet.surface(), &reductions.value(), view, window.get()).empty());
}

INSTANTIATE_TEST_SUITE_P(Zooms, OverlayShows,
                         ::testing::Values(ZoomCase{"at100", View::kActualSize, {0, 0}},
                                           ZoomCase{"at400scrolled", View::kActualSize + 3, {13, 9}},
                                           ZoomCase{"at25", View::kActualSize - 2, {0, 0}}),
                         [](const auto& info) { return std::string(info.param.what); });

// A tool whose overlay is two shapes of two colours, the second over the
// first, as bands: what a shape preview and a selection draw.
class PairTool : public Tool {
public:
    SDL_Rect press(PaintTarget&, const Pointer&) override { return kNoRect; }
    void draw_overlay(OverlayPainter& painter) const override {
        std::vector<Band> bands;
        for (const Part& part : parts) {
            shape_bands(part.shape, part.a, part.b, part.pen, part.filled, painter.in_sight(), bands);
            painter.bands(bands, part.colour);
        }
    }
    struct Part {
        Shape shape;
        SDL_Point a, b;
        int pen;
        bool filled;
        Rgb colour;
    };
    std::vector<Part> parts;
};

// The overlay moving from event to event, at several zooms, and once after
// the picture changed under it: the window is always the picture with the
// overlay drawn afresh over it, and every window pixel that changed lies in a
// rectangle presented.
TEST_P(OverlayShows, FollowsEachChangeOnlyWhereItDiffers) {
    const ZoomCase& zoom = GetParam();
    constexpr int kW = 96, kH = 64, kWinW = 80, kWinH = 50;
    auto sheet = Sheet::create(CanvasSettings{"overlay", kW, kH, {250, 240, 230}}).value();
    std::optional<SDL_Point> last = SDL_Point{3, 40};
    sheet->draw_pen({90, 7}, false, last);
    auto reductions = Reductions::create(sheet->surface());
    ASSERT_TRUE(reductions);
    View view(kW, kH, kWinW, kWinH);
    view.zoom_to(zoom.step, {0, 0});
    view.scroll_to(zoom.scroll);
    const SDL_Rect whole{0, 0, kWinW, kWinH};
    SurfacePtr window(SDL_CreateRGBSurfaceWithFormat(0, kWinW, kWinH, 32, SDL_PIXELFORMAT_RGB888));
    SurfacePtr expected(SDL_CreateRGBSurfaceWithFormat(0, kWinW, kWinH, 32, SDL_PIXELFORMAT_RGB888));
    render_view(sheet->surface(), &reductions.value(), view, window.get(), whole);

    using Part = PairTool::Part;
    const Rgb kBlue{0, 0, 200};
    const std::vector<std::vector<Part>> steps = {
        {{Shape::Rectangle, {2, 3}, {60, 40}, 1, false, kOverlay}},
        {{Shape::Rectangle, {2, 3}, {61, 41}, 1, false, kOverlay}},
        {{Shape::Rectangle, {2, 3}, {61, 41}, 3, false, kOverlay}, {Shape::Ellipse, {10, 5}, {50, 30}, 1, true, kBlue}},
        {{Shape::Ellipse, {70, 50}, {3, 2}, 2, false, kOverlay}, {Shape::Ellipse, {11, 6}, {50, 31}, 1, true, kBlue}},
        {{Shape::Ellipse, {70, 50}, {4, 3}, 2, false, kBlue},
         {Shape::Rectangle, {20, 20}, {30, 22}, 1, true, kOverlay}},
        {{Shape::Ellipse, {-30, -20}, {140, 90}, 1, true, kOverlay}},
        {{Shape::Rectangle, {40, 30}, {40, 30}, 1, false, kOverlay}},
        {},
    };
    PairTool tool;
    OverlayLayer layer;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "step " << i);
        std::vector<SDL_Rect> repainted;
        if (i == 4) {
            // The picture changes under the overlay; the window shows the change.
            last.reset();
            const SDL_Rect changed = sheet->draw_pen({30, 21}, false, last);
            reductions.value().update(sheet->surface(), changed);
            repainted.push_back(
                render_view(sheet->surface(), &reductions.value(), view, window.get(), view.to_window(changed)));
        }
        const auto before = bytes_of(window.get());
        tool.parts = steps[i];
        const auto presented = layer.show(tool, sheet->surface(), &reductions.value(), view, window.get(), repainted);
        render_view(sheet->surface(), &reductions.value(), view, expected.get(), whole);
        {
            WindowOverlayPainter painter(expected.get(), view, whole);
            tool.draw_overlay(painter);
        }
        const auto after = bytes_of(window.get());
        for (int y = 0; y < kWinH; ++y)
            for (int x = 0; x < kWinW; ++x) {
                ASSERT_EQ(pixel_at(window.get(), x, y), pixel_at(expected.get(), x, y)) << x << ", " << y;
                const std::size_t at = std::size_t(y) * window->pitch + 4 * std::size_t(x);
                if (std::equal(before.begin() + at, before.begin() + at + 4, after.begin() + at)) continue;
                const SDL_Point p{x, y};
                ASSERT_TRUE(std::any_of(presented.begin(), presented.end(),
                                        [&](const SDL_Rect& r) { return SDL_PointInRect(&p, &r); }))
                    << "changed but not presented: " << x << ", " << y;
            }
    }
    EXPECT_EQ(bytes_of(window.get()), [&] {
        render_view(sheet->surface(), &reductions.value(), view, expected.get(), whole);
        return bytes_of(expected.get());
    }());
    EXPECT_TRUE(layer.show(tool, sheet->surface(), &reductions.value(), view, window.get()).empty());
}

// A shape's last preview in the window is, pixel for pixel, the window once
// the release has drawn it: after a drag of many events (each shown as the
// difference from the one before), outlines and filled, zoomed and scrolled,
// and the right button, which in a transparent picture shows the
// checkerboard its release uncovers.
struct PreviewCase {
    const char* name;
    ToolId tool;
    int pen;
    bool filled;
    Button button;
    bool transparent;
    int step;
    SDL_Point scroll;
};

void PrintTo(const PreviewCase& c, std::ostream* out) { *out << c.name; }

class PreviewIsTheRelease : public ::testing::TestWithParam<PreviewCase> {};

TEST_P(PreviewIsTheRelease, PixelForPixelInTheWindow) {
    const PreviewCase& c = GetParam();
    constexpr int kW = 120, kH = 90, kWinW = 150, kWinH = 110;
    CanvasSettings settings{"preview", kW, kH, {250, 240, 230}};
    settings.transparent = c.transparent;
    auto sheet = Sheet::create(settings).value();
    sheet->set_pen_colour({20, 90, 160});
    // Something for the right button to take away.
    sheet->draw_shape(Shape::Rectangle, {0, 0}, {kW - 1, kH - 1}, true, false);
    sheet->record_step();
    sheet->set_pen_colour({200, 30, 40});
    sheet->set_pen_size(c.pen);
    sheet->set_shapes_filled(c.filled);
    View view(kW, kH, kWinW, kWinH);
    view.zoom_to(c.step, {0, 0});
    view.scroll_to(c.scroll);
    const SDL_Rect whole{0, 0, kWinW, kWinH};
    SurfacePtr window(SDL_CreateRGBSurfaceWithFormat(0, kWinW, kWinH, 32, SDL_PIXELFORMAT_RGB888));
    SurfacePtr expected(SDL_CreateRGBSurfaceWithFormat(0, kWinW, kWinH, 32, SDL_PIXELFORMAT_RGB888));
    render_view(sheet->surface(), nullptr, view, window.get(), whole);

    Toolbox tools(*sheet);
    tools.choose(c.tool);
    OverlayLayer layer;
    tools.press({7, 5}, c.button);
    // Growing, shrinking by a pixel, crossing the press, past the picture's edge.
    for (const SDL_Point at : {SDL_Point{60, 40},
                               {61, 41},
                               {60, 41},
                               {100, 70},
                               {99, 69},
                               {3, 80},
                               {-20, -9},
                               {130, 95},
                               {112, 83},
                               {111, 84}}) {
        tools.move(at);
        layer.show(tools.current(), sheet->surface(), nullptr, view, window.get());
    }
    const auto preview = bytes_of(window.get());
    tools.release(c.button);
    render_view(sheet->surface(), nullptr, view, expected.get(), whole);
    for (int y = 0; y < kWinH; ++y)
        for (int x = 0; x < kWinW; ++x) {
            const std::size_t at = std::size_t(y) * window->pitch + 4 * std::size_t(x);
            ASSERT_TRUE(std::equal(preview.begin() + at, preview.begin() + at + 4,
                                   static_cast<const std::uint8_t*>(expected->pixels) + at))
                << x << ", " << y;
        }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PreviewIsTheRelease,
    ::testing::Values(
        PreviewCase{"ellipse", tool_named("ellipse"), 1, false, Button::Left, false, View::kActualSize, {0, 0}},
        PreviewCase{"ellipse_pen_3_at_200",
                    tool_named("ellipse"),
                    3,
                    false,
                    Button::Left,
                    false,
                    View::kActualSize + 1,
                    {37, 21}},
        PreviewCase{"ellipse_filled", tool_named("ellipse"), 1, true, Button::Left, false, View::kActualSize, {0, 0}},
        PreviewCase{
            "rectangle_pen_2", tool_named("rectangle"), 2, false, Button::Left, false, View::kActualSize, {0, 0}},
        PreviewCase{
            "ellipse_background", tool_named("ellipse"), 1, false, Button::Right, false, View::kActualSize, {0, 0}},
        PreviewCase{"ellipse_cleared", tool_named("ellipse"), 2, false, Button::Right, true, View::kActualSize, {0, 0}},
        PreviewCase{"rectangle_cleared_at_200",
                    tool_named("rectangle"),
                    1,
                    true,
                    Button::Right,
                    true,
                    View::kActualSize + 1,
                    {45, 30}}),
    [](const auto& info) { return std::string(info.param.name); });

// The rectangles of the presented area hold the lines and outlines too,
// clipped to the view: nothing is drawn past the window's edge or its clip.
TEST(WindowOverlayPainter, StaysInsideItsClip) {
    SurfacePtr window(SDL_CreateRGBSurfaceWithFormat(0, 20, 20, 32, SDL_PIXELFORMAT_RGB888));
    SDL_FillRect(window.get(), nullptr, 0);
    View view(10, 10, 20, 20);
    view.zoom_to(View::kActualSize + 1, {0, 0});  // 200 %
    {
        WindowOverlayPainter painter(window.get(), view, SDL_Rect{0, 0, 15, 20});
        painter.outline({1, 1, 8, 3}, kOverlay);
        painter.line({0, 9}, {9, 9}, kOverlay);
    }
    const auto red = test::opaque(kOverlay);
    // The outline's corners at 200 %: picture pixel 1 starts at window pixel 2.
    EXPECT_EQ(pixel_at(window.get(), 2, 2), red);
    EXPECT_EQ(pixel_at(window.get(), 14, 2), red);
    EXPECT_EQ(pixel_at(window.get(), 2, 7), red);
    EXPECT_NE(pixel_at(window.get(), 3, 3), red);
    // The line runs through the centres of the bottom row's squares, cut at the clip.
    EXPECT_EQ(pixel_at(window.get(), 1, 19), red);
    EXPECT_EQ(pixel_at(window.get(), 14, 19), red);
    EXPECT_NE(pixel_at(window.get(), 15, 19), red);
    EXPECT_NE(pixel_at(window.get(), 1, 18), red);
    // The clip rectangle is given back.
    SDL_Rect clip;
    SDL_GetClipRect(window.get(), &clip);
    EXPECT_EQ(clip.w, 20);
}

}  // namespace
}  // namespace vorlapad
