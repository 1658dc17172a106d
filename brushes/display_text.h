// Text that came from a brush package, cut to a length a person can read and a
// window can lay out quickly.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vorlapad::brushes {

// In code points: dialogs, tooltips and the brush list show at most this much.
inline constexpr std::size_t kDisplayTextLength = 200;
// Standard-output lines may say more, but not without bound.
inline constexpr std::size_t kLineTextLength = 2000;

// `text` unchanged when it has at most `length` code points; else its first
// length - 1 code points and "…". Cuts only between code points (a stray
// continuation byte of broken UTF-8 stays with the byte before it).
std::string shorten_text(std::string_view text, std::size_t length = kDisplayTextLength);

}  // namespace vorlapad::brushes
