// Which thread is running. The GTK thread is the process's main thread; a
// canvas thread is whichever thread built that canvas. Wherever a comment
// names a thread, a check says it too: with VORLAPAD_THREAD_CHECKS (the
// default build) it runs whatever NDEBUG says, otherwise it is an assert.
#pragma once

#include <cassert>
#include <thread>

namespace vorlapad {

// True on the process's main thread, the one that runs GTK.
bool on_gtk_thread();

// Writes which check failed where, on one line, and aborts: a call on the
// wrong thread is a data race waiting to happen, never something to go on from.
[[noreturn]] void wrong_thread(const char* expected, const char* file, int line, const char* function) noexcept;

// For a worker's own first line (an export, the recovery copy, the brush
// list): its work may wait, the person's clicks and strokes may not. On a busy
// machine a worker at the same priority as the GTK thread takes turns with it.
// The calling thread alone, ten steps down; best effort.
void run_behind_the_person() noexcept;

}  // namespace vorlapad

#if defined(VORLAPAD_THREAD_CHECKS) && VORLAPAD_THREAD_CHECKS
#define VORLAPAD_CHECK_THREAD_(ok, expected) \
    ((ok) ? void(0) : ::vorlapad::wrong_thread(expected, __FILE__, __LINE__, __func__))
#else
#define VORLAPAD_CHECK_THREAD_(ok, expected) assert(ok)
#endif

#define VORLAPAD_ASSERT_GTK_THREAD() VORLAPAD_CHECK_THREAD_(::vorlapad::on_gtk_thread(), "the GTK thread")
#define VORLAPAD_ASSERT_THREAD(id) VORLAPAD_CHECK_THREAD_(std::this_thread::get_id() == (id), "its own thread")
