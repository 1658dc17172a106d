// GTK is initialised once for the whole run; the tests need an X server
// (xvfb-run -a).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace {

class GtkEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display: run the ui tests under xvfb-run -a";
    }
};

[[maybe_unused]] const ::testing::Environment* const gtk_environment =
    ::testing::AddGlobalTestEnvironment(new GtkEnvironment);

}  // namespace
