/*
 * Turns the arguments into one Command in a single pass from left to right, and words the usage
 * and help texts.
 */
#include "app/arguments.h"

namespace vorlapad {

Command parse_command_line(std::span<const std::string> arguments) {
    Command command;
    bool options_ended = false;
    int files = 0;
    for (const std::string& argument : arguments) {
        // A lone "-" counts as a file name, and so does everything after the first "--", even a
        // second "--".
        const bool option = !options_ended && argument.size() > 1 && argument[0] == '-';
        if (option && argument == "--") {
            options_ended = true;
        } else if (option && argument == "--help") {
            // The first of --help and --version wins, but the scan goes on, so a later bad
            // argument still refuses the whole line.
            if (command.action == Command::Action::run) command.action = Command::Action::help;
        } else if (option && argument == "--version") {
            if (command.action == Command::Action::run) command.action = Command::Action::version;
        } else if (option) {
            return {Command::Action::refuse, {}, "unknown option '" + argument + "'"};
        } else if (++files > 1) {
            return {Command::Action::refuse, {}, "only one picture can be opened, not also '" + argument + "'"};
        } else if (argument.empty()) {
            // Let through, an empty name would read as no picture given.
            return {Command::Action::refuse, {}, "the picture's file name is empty"};
        } else {
            command.picture = argument;
        }
    }
    // With "--help a.png" the file is counted and checked, then dropped.
    if (command.action != Command::Action::run) command.picture.clear();
    return command;
}

std::string usage_line() { return "Usage: vorlapad [--help | --version | FILE]"; }

std::string help_text() {
    return usage_line() +
           "\n"
           "Draw a new picture, or go on drawing FILE (a PNG, JPEG, BMP or GIF picture).\n"
           "  --help     show this help and exit\n"
           "  --version  show the version and exit";
}

}  // namespace vorlapad
