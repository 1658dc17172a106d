/*
 * Both streams share one lock, so a message and an error from different threads cannot interleave
 * even where both go to the same terminal.
 */
#include "app/platform/output.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace vorlapad {

namespace {

std::mutex output_mutex;

void write_line(std::FILE* stream, std::string_view line) {
    std::string whole(line);
    whole += '\n';
    // Taken after the line is built, to hold it briefly.
    std::lock_guard lock(output_mutex);
    std::fwrite(whole.data(), 1, whole.size(), stream);
    std::fflush(stream);
}

}  // namespace

void say(std::string_view line) { write_line(stdout, line); }
void say_error(std::string_view line) { write_line(stderr, line); }

}  // namespace vorlapad
