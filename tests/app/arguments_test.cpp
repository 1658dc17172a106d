/*
 * Runs parse_command_line over one table whose rows hold the arguments, without a program name,
 * and the action, picture and problem text they must give. Each row is checked under a trace of
 * its arguments, with expectations that do not stop the loop, so one failing row still lets the
 * later ones run.
 */
#include "app/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlapad {
namespace {

using Action = Command::Action;

struct CommandCase {
    std::vector<std::string> arguments;
    Action action;
    std::string picture;
    // Empty demands that the command has no problem text at all.
    std::string problem;  // a part of it
};

TEST(CommandLine, OpensOnePictureOrAnswersHelpAndVersion) {
    const CommandCase cases[] = {
        {{}, Action::run, "", ""},
        {{"cat.png"}, Action::run, "cat.png", ""},
        {{"/home/me/my picture.jpg"}, Action::run, "/home/me/my picture.jpg", ""},
        {{"-"}, Action::run, "-", ""},  // not an option; the loader refuses or opens it
        {{"--", "-dash.png"}, Action::run, "-dash.png", ""},
        {{"--", "--help"}, Action::run, "--help", ""},
        {{"--help"}, Action::help, "", ""},
        {{"--version"}, Action::version, "", ""},
        {{"cat.png", "--version"}, Action::version, "", ""},
        {{"--version", "--help"}, Action::version, "", ""},  // the first one asked
        {{"a.png", "b.png"}, Action::refuse, "", "not also 'b.png'"},
        {{"--", "a.png", "b.png"}, Action::refuse, "", "not also 'b.png'"},
        {{"-x"}, Action::refuse, "", "unknown option '-x'"},
        {{"--verbose", "a.png"}, Action::refuse, "", "unknown option '--verbose'"},
        {{"--help=all"}, Action::refuse, "", "unknown option '--help=all'"},
        {{"--version", "--nope"}, Action::refuse, "", "unknown option '--nope'"},
        {{""}, Action::refuse, "", "empty"},
    };
    for (const auto& c : cases) {
        std::string shown;
        // The brackets make an empty argument visible: {""} is shown as "[] ", while no arguments
        // at all show nothing.
        for (const auto& a : c.arguments) shown += "[" + a + "] ";
        SCOPED_TRACE(shown);
        const Command command = parse_command_line(c.arguments);
        EXPECT_EQ(command.action, c.action);
        EXPECT_EQ(command.picture, c.picture);
        // Empty needs its own exact comparison, because find("") succeeds in every string and
        // would let an unexpected problem through.
        if (c.problem.empty()) {
            EXPECT_EQ(command.problem, "");
        } else {
            EXPECT_NE(command.problem.find(c.problem), std::string::npos) << command.problem;
        }
    }
}

}  // namespace
}  // namespace vorlapad
