/*
 * Turns the command line into one action. Help and version print to standard output and exit with
 * 0, a refused command line prints its problem and the usage to standard error and exits with 2,
 * and otherwise the program's own status is returned.
 */
#include "app/app.h"
#include "app/arguments.h"
#include "platform/output.h"
#include "platform/platform.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <glib.h>
#endif

namespace {

// UTF-8 arguments: Windows hands main() its ANSI code page instead.
std::vector<std::string> arguments(int argc, char** argv) {
#ifdef _WIN32
    (void)argc;
    (void)argv;
    std::vector<std::string> list;
    gchar** utf8 = g_win32_get_command_line();
    // Element 0 is the program's own name; a null or empty list gives no arguments.
    for (gchar** a = utf8 && utf8[0] ? utf8 + 1 : utf8; a && *a; ++a) list.emplace_back(*a);
    g_strfreev(utf8);
    return list;
#else
    // With argc 0 there is no name to skip, and argv + 1 would lie past the end.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    using vorlapad::Command;
    const Command command = vorlapad::parse_command_line(arguments(argc, argv));
    switch (command.action) {
        case Command::Action::help:
            vorlapad::say(vorlapad::help_text());
            return 0;
        case Command::Action::version:
            vorlapad::say("Vorlapad " + std::string(vorlapad::program_version()));
            return 0;
        case Command::Action::refuse:
            vorlapad::say_error("vorlapad: " + command.problem);
            vorlapad::say_error(vorlapad::usage_line());
            return 2;
        case Command::Action::run:
            break;
    }
    std::string picture = command.picture;
    if (!picture.empty()) {
        // The export dialog starts in the picture's folder, so it must not depend on the working directory.
        std::error_code error;
        const auto absolute = std::filesystem::absolute(picture, error);
        // If the path cannot be made absolute, it is passed on as given.
        if (!error) picture = absolute.string();
    }
    return vorlapad::run_program(picture);
}
