// What the program says of an export when the display is lost: the line of an
// export that ends in time, once, and a failure for one that cannot.
#include "ui/export_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace vorlapad {
namespace {

using namespace std::chrono_literals;

TEST(ExportWatch, SaysHowTheExportUnderWayEndedOnceAndOnlyOnce) {
    struct Case {
        const char* what;
        bool asked, writing, ends_in_time, panel_said_it;
        std::string said;
    };
    const std::string failed = "Error: Could not export the picture to '/tmp/a.png': ";
    const Case cases[] = {
        {"no export", false, false, false, false, ""},
        {"the copy never came", true, false, false, false,
         failed + "the display was lost before the picture was copied\n"},
        {"written in time", true, true, true, false, "File exported as: /tmp/a.png\n"},
        {"still being written", true, true, false, false,
         failed + "the display was lost, and the file was not written in time\n"},
        {"already said by the panel", true, true, true, true, ""},
    };
    for (const Case& c : cases) {
        if (c.asked) export_asked("/tmp/a.png");
        std::thread worker;
        if (c.writing) {
            export_writing();
            if (c.ends_in_time)
                worker = std::thread([] {
                    std::this_thread::sleep_for(20ms);
                    export_ended("File exported as: /tmp/a.png");
                });
        }
        if (c.panel_said_it) {
            worker.join();
            EXPECT_EQ(take_export_line().value_or(""), "File exported as: /tmp/a.png") << c.what;
        }
        testing::internal::CaptureStdout();
        finish_export_at_exit(c.ends_in_time ? 10s : 50ms);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.said) << c.what;
        if (worker.joinable()) worker.join();
        // Said at exit, the line is not the panel's to say again.
        EXPECT_FALSE(take_export_line()) << c.what;
        // A writer that outlived the wait ends before the next case.
        if (c.writing && !c.ends_in_time) export_ended("late");
        take_export_line();
    }
}

}  // namespace
}  // namespace vorlapad
