// Which thread is running. The GTK thread is the process's main thread; a
// canvas thread is whichever thread built that canvas. Debug builds check the
// thread wherever a comment names one.
#pragma once

#include <cassert>
#include <thread>

namespace vorlapad {

// True on the process's main thread, the one that runs GTK.
bool on_gtk_thread();

}  // namespace vorlapad

#define VORLAPAD_ASSERT_GTK_THREAD() assert(::vorlapad::on_gtk_thread())
#define VORLAPAD_ASSERT_THREAD(id) assert(std::this_thread::get_id() == (id))
