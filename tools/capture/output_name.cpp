// output_name.cpp -- the check made on every output name, before any frame is drawn and
// again just before the output is put in place.
#include "tools/capture/output_name.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace capture {

bool CheckReplaceable(const std::string& path, const std::string& what, std::string& error) {
  const std::string quoted = "'" + path + "'";
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return true;
    error = "cannot write " + what + " " + quoted + ": " + std::strerror(errno);
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    error = quoted + " is a folder; " + what + " does not replace it";
    return false;
  }
  // The output is renamed over the name: whatever is there goes. That is only ever a
  // file the user could have overwritten anyway.
  if (!S_ISREG(info.st_mode)) {
    error = quoted + " is not a regular file (" +
            (S_ISLNK(info.st_mode) ? "a symbolic link" : "a device, pipe or socket") + "); " +
            what + " is written only under a new name or over a regular file";
    return false;
  }
  // The write bits as well as access(): root may write any file, but a file its owner
  // made read-only is one they meant to keep.
  if ((info.st_mode & 0222) == 0) {
    error = quoted + " is read-only; " + what + " does not replace it";
    return false;
  }
  if (::access(path.c_str(), W_OK) != 0) {
    error = quoted + " is not writable by this user (" + std::strerror(errno) + "); " + what +
            " does not replace it";
    return false;
  }
  return true;
}

}  // namespace capture
