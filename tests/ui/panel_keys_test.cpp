// The drawing window's keys as the panel hands them on.
#include "ui/panel_keys.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

namespace vorlapad {
namespace {

// `expected` is empty for a key that must stay in the panel, and `typing` says that the key goes
// into a text field.
struct PanelKeyCase {
    const char* name;
    guint keyval;
    unsigned state;
    bool typing;
    std::optional<DrawingKey> expected;
};

class PanelKeys : public ::testing::TestWithParam<PanelKeyCase> {};

TEST_P(PanelKeys, BecomeTheDrawingWindowsKeyOrStayInThePanel) {
    const PanelKeyCase& c = GetParam();
    // `state` is a plain unsigned so that the rows can join masks with |, and C++ needs the cast
    // to turn that back into the GDK enum.
    const std::optional<DrawingKey> key = drawing_key(c.keyval, GdkModifierType(c.state), c.typing);
    ASSERT_EQ(key.has_value(), c.expected.has_value());
    // The assertion above has shown that both sides agree, so past this line both optionals hold a
    // value.
    if (!key) return;
    EXPECT_EQ(key->key, c.expected->key);
    EXPECT_EQ(key->mod, c.expected->mod);
}

constexpr unsigned kCtrl = GDK_CONTROL_MASK;

// Ctrl with a digit passes even while typing, but a bare letter passes only outside a text field.
// The lock keys must not count as modifiers: F under Caps Lock becomes SDLK_f with KMOD_NONE,
// while B with Shift held stays in the panel.
INSTANTIATE_TEST_SUITE_P(
    Ui, PanelKeys,
    ::testing::Values(
        PanelKeyCase{"ctrl_plus_typed_with_shift", GDK_KEY_plus, kCtrl | GDK_SHIFT_MASK, false,
                     DrawingKey{SDLK_PLUS, KMOD_CTRL | KMOD_SHIFT}},
        PanelKeyCase{"ctrl_equal", GDK_KEY_equal, kCtrl, false, DrawingKey{SDLK_EQUALS, KMOD_CTRL}},
        PanelKeyCase{"ctrl_keypad_minus", GDK_KEY_KP_Subtract, kCtrl, false, DrawingKey{SDLK_KP_MINUS, KMOD_CTRL}},
        PanelKeyCase{"ctrl_0_in_a_text_field", GDK_KEY_0, kCtrl, true, DrawingKey{SDLK_0, KMOD_CTRL}},
        PanelKeyCase{"ctrl_1_with_num_lock", GDK_KEY_1, kCtrl | GDK_MOD2_MASK, false, DrawingKey{SDLK_1, KMOD_CTRL}},
        PanelKeyCase{"b", GDK_KEY_b, 0, false, DrawingKey{SDLK_b, KMOD_NONE}},
        PanelKeyCase{"f_with_caps_lock", GDK_KEY_F, GDK_LOCK_MASK, false, DrawingKey{SDLK_f, KMOD_NONE}},
        PanelKeyCase{"f_typed_into_a_field", GDK_KEY_f, 0, true, std::nullopt},
        PanelKeyCase{"1_typed_alone", GDK_KEY_1, 0, false, std::nullopt},
        PanelKeyCase{"ctrl_f", GDK_KEY_f, kCtrl, false, std::nullopt},
        PanelKeyCase{"shift_b", GDK_KEY_B, GDK_SHIFT_MASK, false, std::nullopt},
        PanelKeyCase{"ctrl_alt_0", GDK_KEY_0, kCtrl | GDK_MOD1_MASK, false, std::nullopt},
        PanelKeyCase{"ctrl_z_is_the_panels_own", GDK_KEY_z, kCtrl, false, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorlapad
