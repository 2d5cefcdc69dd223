// staging.h -- the hidden names outputs are written under until they are complete, and
// the clean-up of those a killed capture left behind.
#pragma once

#include <string>

namespace capture {

// ".kv2005-capture-PID", the PNG folder's staging folder inside it.
std::string PngStagingName(long pid);
// ".NAME.partial-PID" and ".NAME.audio-PID", beside the video NAME.
std::string VideoPartialName(const std::string& videoName, long pid);
std::string VideoAudioName(const std::string& videoName, long pid);

// Removes from this folder (not below it) the staging entries of captures whose
// process is gone: only names of the forms above, a staging folder only when it is a
// folder, a video staging file only when it is a regular file, never one of a process
// that is still alive or of this one. Returns how many were removed.
int RemoveStaleStaging(const std::string& folder);

// Whether a process with this id exists (one of another user's counts).
bool ProcessAlive(long pid);

}  // namespace capture
