// staged_file.h -- a small output of the capture written whole at the end of the run
// (the flash table): made under a hidden staging folder beside its name and renamed into
// place with the frames and the video, the file it replaces kept aside until every
// output is in place, so a run that fails at any point leaves the old file as it was.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "tools/capture/staging.h"

namespace capture {

class StagedFile {
 public:
  StagedFile() = default;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  ~StagedFile() { Abort(); }

  // Checks the name (output_name.h) and its folder, and makes the staging folder beside
  // it: a missing or read-only folder is told before any frame is drawn. `what` names
  // the output in messages ("the flash table"). False with the reason.
  bool Open(const std::string& path, const std::string& what, std::string& error);
  // Writes the file under its staging name through `write`; false with the reason when
  // a write fails (a full disk), and nothing under the output's name has changed.
  bool Write(const std::function<void(FILE*)>& write, std::string& error);
  // Checks the name again, puts the file it holds aside and renames the new one in.
  // False with the reason, the old file back in place.
  bool Commit(std::string& error);
  // After a Commit: lets the replaced file go.
  void Keep();
  // Removes what was written; after a Commit, puts back the file it replaced.
  void Abort();

 private:
  std::string path_;
  std::string what_;
  StagingFolder staging_;
  std::string staged_;  // the new file, in the staging folder
  std::string aside_;   // where the replaced file waits
  bool replaced_ = false;
  bool movedIn_ = false;
};

}  // namespace capture
