// The desktop's list of recently used files, which file choosers and other
// programs show.
#pragma once

#include <string>

namespace vorlapad {

// GTK thread. Adds the file at `path` (the system's bytes); a path that
// cannot be made a URI is left out.
void remember_recent_file(const std::string& path);

}  // namespace vorlapad
