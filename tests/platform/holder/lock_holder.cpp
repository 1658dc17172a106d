// Another program for the file lock tests: takes the lock of the file named,
// says "held", and ends when its input closes, as a crash would, without
// letting the lock go: the system must.
#include "platform/file_lock.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::puts("Error: lock_holder PATH");
        return 2;
    }
    auto lock = vorlapad::FileLock::try_take(argv[1]);
    if (!lock || !lock->has_value()) {
        std::printf("Error: %s\n", lock ? "the lock is held elsewhere" : lock.error().c_str());
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    while (std::getchar() != EOF) {}
    std::_Exit(0);
}
