// staging.h -- the hidden folders outputs are written in until they are complete, and
// the clean-up of those a killed capture left behind.
#pragma once

#include <string>

namespace capture {

// ".kv2005-capture-PID", the PNG folder's staging folder inside it.
std::string PngStagingName(long pid);
// ".kv2005-capture-PID-video", the video's staging folder beside it.
std::string VideoStagingName(long pid);

// Removes from this folder (not below it) the staging folders of captures whose
// process is gone: only folders of the two names above, with a process id the system
// could have given, never one of a process that is still alive or of this one. Names
// that are not ours, whatever they look like, are left alone. Returns how many were
// removed.
int RemoveStaleStaging(const std::string& folder);

// Whether a process with this id exists (one of another user's counts).
bool ProcessAlive(long pid);

}  // namespace capture
