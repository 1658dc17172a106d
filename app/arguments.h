// The command line: nothing, one picture to open, --help or --version.
#pragma once

#include <span>
#include <string>

namespace vorlapad {

struct Command {
    enum class Action { run, help, version, refuse };
    Action action = Action::run;
    std::string picture;  // run: the file to open, empty for none
    std::string problem;  // refuse: what was wrong, for the line before the usage
};

// `arguments` without the program's own name. "--" ends the options, so that a
// file whose name starts with "-" can still be opened.
Command parse_command_line(std::span<const std::string> arguments);

// "Usage: vorlapad [--help | --version | FILE]"
std::string usage_line();
// The usage line and what each choice does, one line each.
std::string help_text();

}  // namespace vorlapad
