// What a block of code printed, as lines.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace vorlapad::test {

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct Output {
    std::vector<std::string> out, err;
};

// Standard output and error written while `body` runs.
template <typename Body>
Output capture(Body&& body) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    body();
    Output output;
    output.err = lines_of(testing::internal::GetCapturedStderr());
    output.out = lines_of(testing::internal::GetCapturedStdout());
    return output;
}

// Standard output alone.
template <typename Body>
std::vector<std::string> printed_lines(Body&& body) {
    testing::internal::CaptureStdout();
    body();
    return lines_of(testing::internal::GetCapturedStdout());
}

}  // namespace vorlapad::test
