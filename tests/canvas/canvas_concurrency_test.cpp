// The frame loop on its own thread while another thread acts as the options
// window: wake-ups, close requests, and settings, clears and copies racing
// with drawing. Run under ThreadSanitizer by scripts/tsan.sh.
#include "canvas_support.h"

#include "canvas/published_canvas.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace vorlapad {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;

// A canvas constructed, published and run on a thread of its own, as the
// program does; the test thread plays the options window.
class RunningCanvas {
public:
    explicit RunningCanvas(CanvasParams params) {
        std::promise<Canvas*> ready;
        auto made = ready.get_future();
        thread_ = std::thread([this, params, &ready] {
            std::shared_ptr<Canvas> canvas = make_canvas(params);
            if (!canvas) {
                ready.set_value(nullptr);
                return;
            }
            published.publish(canvas);
            ready.set_value(canvas.get());
            end_ = canvas->run();
            published.withdraw(canvas.get());
            canvas->shutdown();
            ended_ = true;
        });
        canvas = made.get();
    }
    ~RunningCanvas() { stop(); }

    // Stops the loop through the published canvas and waits for it; absent if it never ended.
    std::optional<Canvas::End> stop() {
        if (!thread_.joinable()) return end_;
        published.stop();
        return join();
    }

    std::optional<Canvas::End> join() {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!ended_ && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
        bool rescued = false;
        if (!ended_ && canvas) {
            // Don't leave the test hanging: a close request ends any loop still waiting.
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
            rescued = true;
        }
        if (thread_.joinable()) thread_.join();
        if (rescued || !canvas) return std::nullopt;
        return end_;
    }

    Canvas* canvas = nullptr;
    PublishedCanvas published;

private:
    std::atomic<bool> ended_{false};
    Canvas::End end_ = Canvas::End::Stopped;
    std::thread thread_;
};

std::optional<Picture> copy_picture(const Canvas& canvas) {
    auto copied = canvas.read_sheet([](const Sheet& sheet) { return sheet.copy(); });
    if (!copied) return std::nullopt;
    return std::move(copied).value();
}

// Waits until the picture copy satisfies `ok`, for at most a few seconds.
template <typename F>
bool eventually(const Canvas& canvas, F ok) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto picture = copy_picture(canvas); picture && ok(*picture)) return true;
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

Rgb rgb_at(const Picture& picture, int x, int y) {
    const std::size_t i = (std::size_t(y) * picture.width + x) * 3;
    return {picture.rgb[i], picture.rgb[i + 1], picture.rgb[i + 2]};
}

TEST(CanvasConcurrency, ASleepingLoopEndsWhenTheFlagIsClearedAndItIsWoken) {
    RunningCanvas running(CanvasParams{});
    ASSERT_NE(running.canvas, nullptr);
    std::this_thread::sleep_for(50ms);  // let it fall asleep
    EXPECT_EQ(running.stop(), Canvas::End::Stopped);
}

// The options window may end the project while the canvas is still being built.
TEST(CanvasConcurrency, ACanvasPublishedAfterTheStopEndsWithoutAPass) {
    PublishedCanvas published;
    published.stop();
    std::shared_ptr<Canvas> canvas = make_canvas();
    published.publish(canvas);
    // Were the stop lost, this close request would end the loop instead.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_EQ(canvas->run(), Canvas::End::Stopped);
    published.withdraw(canvas.get());
    EXPECT_FALSE(published.settings().has_value()) << "nothing is published any more";
}

class CanvasConcurrencyClose : public ::testing::TestWithParam<bool> {};

TEST_P(CanvasConcurrencyClose, ACloseRequestEndsTheLoop) {
    RunningCanvas running(CanvasParams{});
    ASSERT_NE(running.canvas, nullptr);
    SDL_Event event{};
    if (GetParam()) {
        event.type = SDL_WINDOWEVENT;
        event.window.event = SDL_WINDOWEVENT_CLOSE;
    } else {
        event.type = SDL_QUIT;
    }
    SDL_PushEvent(&event);
    EXPECT_EQ(running.join(), Canvas::End::CloseRequested);
}

INSTANTIATE_TEST_SUITE_P(WindowCloseAndQuit, CanvasConcurrencyClose, ::testing::Bool());

TEST(CanvasConcurrency, ChangesFromTheOtherThreadShowWithoutInput) {
    CanvasParams params;
    params.width = 40;
    params.height = 30;
    params.grid = true;
    params.cell = 10;
    params.grid_colour = {0, 0, 200};
    RunningCanvas running(params);
    ASSERT_NE(running.canvas, nullptr);
    PublishedCanvas& canvas = running.published;

    canvas.send([](Sheet& sheet) { sheet.toggle_grid(); });
    EXPECT_TRUE(eventually(*running.canvas, [&](const Picture& p) { return rgb_at(p, 0, 0) == params.grid_colour; }));
    push_button(true, SDL_BUTTON_LEFT, 15, 15);
    EXPECT_TRUE(eventually(*running.canvas, [&](const Picture& p) { return rgb_at(p, 15, 15) == kPen; }));
    canvas.send([](Sheet& sheet) { sheet.clear(); });
    EXPECT_TRUE(eventually(*running.canvas, [&](const Picture& p) { return rgb_at(p, 15, 15) == params.bg; }));
    canvas.send([](Sheet& sheet) { sheet.toggle_grid(); });
    EXPECT_TRUE(eventually(*running.canvas, [&](const Picture& p) { return rgb_at(p, 0, 0) == params.bg; }));
    EXPECT_EQ(running.stop(), Canvas::End::Stopped);
}

class CanvasConcurrencyRace : public ::testing::TestWithParam<bool> {};

TEST_P(CanvasConcurrencyRace, SettingsClearsAndCopiesWhileTheLoopDraws) {
    CanvasParams params;
    params.width = 160;
    params.height = 120;
    params.grid = GetParam();
    params.cell = 4;
    RunningCanvas running(params);
    ASSERT_NE(running.canvas, nullptr);
    PublishedCanvas& canvas = running.published;
    std::mt19937 random(99);
    auto any = [&](int limit) { return std::uniform_int_distribution<int>(0, limit - 1)(random); };

    // Each round does the same things in a shuffled order, with pauses that
    // let the loop run between them, so that every setter meets a pass.
    for (int i = 0; i < 150; ++i) {
        std::vector<std::function<void()>> round{
            [&] {
                push_stroke(any(2) ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT, {any(160), any(120)},
                            {{any(160), any(120)}, {any(160), any(120)}, {any(160), any(120)}});
                if (i % 7 == 0) push_ctrl_z();
                std::this_thread::sleep_for(std::chrono::microseconds(any(300)));
            },
            [&] {
                const Rgb colour{std::uint8_t(any(200)), std::uint8_t(any(200)), 0};
                canvas.send([colour](Sheet& sheet) { sheet.set_pen_colour(colour); });
            },
            [&] {
                const int size = 1 + any(20);
                canvas.send([size](Sheet& sheet) { sheet.set_pen_size(size); });
            },
            [&] { canvas.send([](Sheet& sheet) { sheet.set_pentexture("Default"); }); },
            [&] {
                if (i % 10 == 0) canvas.send([](Sheet& sheet) { sheet.toggle_grid(); });
            },
            [&] {
                if (i % 15 == 0) canvas.send([](Sheet& sheet) { sheet.clear(); });
            },
            [&] {
                const std::optional<Picture> picture = copy_picture(*running.canvas);
                ASSERT_TRUE(picture.has_value());
                ASSERT_EQ(picture->width, 160);
                ASSERT_EQ(picture->rgb.size(), std::size_t(160) * 120 * 3);
            },
            [&] { (void)canvas.settings(); },
        };
        std::shuffle(round.begin(), round.end(), random);
        for (auto& step : round) step();
    }
    canvas.send([](Sheet& sheet) { sheet.set_pen_size(6); });
    canvas.send([](Sheet& sheet) { sheet.set_pen_colour({7, 8, 9}); });
    push_button(true, SDL_BUTTON_LEFT, 80, 60);
    EXPECT_TRUE(eventually(*running.canvas, [&](const Picture& p) {
        return rgb_at(p, 81, 61) == (Rgb{7, 8, 9});
    })) << "the loop kept drawing with the settings set last";
    EXPECT_EQ(running.canvas->read_sheet([](const Sheet& sheet) { return sheet.pen_size(); }), 6);
    EXPECT_EQ(running.stop(), Canvas::End::Stopped);
}

INSTANTIATE_TEST_SUITE_P(FreehandAndGrid, CanvasConcurrencyRace, ::testing::Bool());

}  // namespace
}  // namespace vorlapad
