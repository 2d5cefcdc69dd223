// output_name.h -- the one rule every output of a capture follows for a name that is
// already taken, frames and video alike.
#pragma once

#include <string>

namespace capture {

// Whether a finished output may be renamed onto this path: a name that is free, or a
// regular file the user may write. A read-only file, a folder, a symbolic link, a device,
// pipe or socket are never replaced. `what` names the output in the reason ("the
// video", "a frame"). False with the reason otherwise.
bool CheckReplaceable(const std::string& path, const std::string& what, std::string& error);

}  // namespace capture
