// ogg_writer.h -- encodes the soundtrack's stereo mix with libvorbisenc.
#pragma once

#include <string>

#include "tools/soundtrack/piece.h"

namespace soundtrack {

// Writes the mix as an Ogg Vorbis file (VBR at this quality, 44100 Hz, stereo).
// Writes to a temporary name first, so a failed run leaves no half file behind.
bool WriteOggVorbis(const std::string& path, const StereoMix& mix, float quality);

}  // namespace soundtrack
