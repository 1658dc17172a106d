#include "app/platform/threads.h"

namespace vorlapad {

namespace {

// Static initialisation runs on the main thread, before any other starts.
const std::thread::id main_thread = std::this_thread::get_id();

}  // namespace

bool on_gtk_thread() { return std::this_thread::get_id() == main_thread; }

}  // namespace vorlapad
