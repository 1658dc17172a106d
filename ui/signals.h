// Signal trampolines: GTK calls a plain function, which forwards to the member
// named as the signal. No exception may unwind through GTK's C frames, so each
// trampoline turns one into a message line. Every handler runs on the GTK
// thread, which debug builds check here once for all of them.
#pragma once

#include "platform/output.h"
#include "platform/threads.h"

#include <gtk/gtk.h>

#include <exception>
#include <string>

namespace vorlapad {

template <typename Body>
void guarded(Body&& body) noexcept {
    VORLAPAD_ASSERT_GTK_THREAD();
    try {
        body();
    } catch (const std::exception& error) {
        say(std::string("Error: ") + error.what());
    } catch (...) {
        say("Error: unexpected failure in a window handler");
    }
}

// For signals whose handlers take (instance, user_data): "clicked", "destroy", ...
template <typename Owner, void (Owner::*Handler)()>
void forward(gpointer /*instance*/, gpointer owner) {
    guarded([&] { (static_cast<Owner*>(owner)->*Handler)(); });
}

// For "notify::{property}".
template <typename Owner, void (Owner::*Handler)()>
void forward_notify(GObject* /*instance*/, GParamSpec* /*property*/, gpointer owner) {
    guarded([&] { (static_cast<Owner*>(owner)->*Handler)(); });
}

// For events; a handler that failed keeps the event handled, so a window
// stays rather than vanishing on an error.
template <typename Owner, gboolean (Owner::*Handler)()>
gboolean forward_event(GtkWidget* /*instance*/, GdkEvent* /*event*/, gpointer owner) {
    gboolean handled = TRUE;
    guarded([&] { handled = (static_cast<Owner*>(owner)->*Handler)(); });
    return handled;
}

}  // namespace vorlapad
