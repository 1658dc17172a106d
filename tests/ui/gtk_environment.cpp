// GTK is initialised once for the whole run; the tests need an X server
// (xvfb-run -a).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

class GtkEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // GLib and GTK keep caches and settings in the user's folders. Tests
        // point HOME at folders of their own and check what appears there, so
        // GLib's folders are fixed here, once, before anything reads them.
        std::string base = (std::filesystem::temp_directory_path() / "vorlapad-ui-glib-XXXXXX").string();
        ASSERT_NE(mkdtemp(base.data()), nullptr);
        base_ = base;
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
            setenv(name, (base + "/" + name).c_str(), 1);
        }
        setenv("GSETTINGS_BACKEND", "memory", 1);
        g_get_user_config_dir();
        g_get_user_cache_dir();
        g_get_user_data_dir();
        g_get_home_dir();
        // A failure here must fail the run: gtest would report every test as
        // skipped, which ctest counts as passed.
        // A busy X server now and then refuses a connection; a few tries ride that out.
        bool opened = gtk_init_check(nullptr, nullptr);
        for (int attempt = 1; !opened && attempt < 20; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            opened = gtk_init_check(nullptr, nullptr);
        }
        if (!opened) {
            std::fprintf(stderr, "No display (DISPLAY=%s): run the ui tests under xvfb-run -a\n",
                         std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
            std::exit(1);
        }
    }
    void TearDown() override {
        std::error_code ignored;
        if (!base_.empty()) std::filesystem::remove_all(base_, ignored);
    }

private:
    std::string base_;
};

[[maybe_unused]] const ::testing::Environment* const gtk_environment =
    ::testing::AddGlobalTestEnvironment(new GtkEnvironment);

}  // namespace
