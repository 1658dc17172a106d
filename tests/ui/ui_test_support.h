// Shared by the ui tests: GTK initialised once, temporary folders and
// environment variables, captured output and answered dialogs.
#pragma once

#include "support/files.h"
#include "support/output.h"
#include "ui/dialogs.h"
#include "ui/setup.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vorlapad::test {

namespace fs = std::filesystem;

inline const std::string kSetupXml = VORLAPAD_SOURCE_DIR "/gtk/setup.xml";

inline GtkWidget* widget(const Setup& setup, const char* id) {
    return GTK_WIDGET(gtk_builder_get_object(setup.ui(), id));
}

// Sets (or with nullopt, unsets) a variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A dialog as the user would have seen it.
struct ShownDialog {
    std::string title;
    std::string text;  // message dialogs only
    GtkMessageType type = GTK_MESSAGE_OTHER;
    GtkWindow* parent = nullptr;
};

// Answers every dialog instead of running it, and keeps what was shown.
// `answer` may look at (and fill in) the dialog before giving its response.
class AnsweredDialogs {
public:
    AnsweredDialogs() {
        set_dialog_responder([this](GtkDialog* dialog) {
            ShownDialog shown;
            if (const char* title = gtk_window_get_title(GTK_WINDOW(dialog))) shown.title = title;
            shown.parent = gtk_window_get_transient_for(GTK_WINDOW(dialog));
            if (GTK_IS_MESSAGE_DIALOG(dialog)) {
                gchar* text = nullptr;
                g_object_get(dialog, "text", &text, "message-type", &shown.type, nullptr);
                shown.text = text ? text : "";
                g_free(text);
            }
            this->shown.push_back(shown);
            return answer ? answer(dialog) : GTK_RESPONSE_CLOSE;
        });
    }
    ~AnsweredDialogs() { set_dialog_responder(nullptr); }
    AnsweredDialogs(const AnsweredDialogs&) = delete;
    AnsweredDialogs& operator=(const AnsweredDialogs&) = delete;

    std::function<int(GtkDialog*)> answer;
    std::vector<ShownDialog> shown;
};

// Lets queued GTK work run (signals that GTK emits from idle handlers).
inline void drain_events() {
    while (g_main_context_iteration(nullptr, FALSE)) {}
}

}  // namespace vorlapad::test
