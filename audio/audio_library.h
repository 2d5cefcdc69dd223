// audio_library.h -- our small audio library: Ogg Vorbis file streams decoded to mono,
// played once through the default output device, with the playback position and a
// 1024-point spectrum of what is being heard. Decoding stands on libvorbisfile, the
// spectrum on KissFFT, the output on one file per system (an SDL2 audio device,
// waveOut on Windows, Web Audio in the browser); this header names none of them, so
// the show's code stays free of their headers.
//
// Threads: every call is made from one thread (the program thread). The library
// decodes and plays on threads of its own and shares no data with the caller.
//
// Units: a stream's samples are mono 32-bit floats at the track's own sample rate;
// positions are given in samples of that rate or in seconds. Handles are non-zero; 0 means
// "no stream" and every call given 0 or a freed handle fails harmlessly.
#pragma once

#include <array>
#include <cstdint>

namespace audio {

inline constexpr int kFftSize = 1024;
inline constexpr int kSpectrumBins = kFftSize / 2;

// Magnitude of bin i (i x rate / 1024 Hz) is |X(i)| x 2 / 1024 of a Hann-windowed
// real FFT: a full-scale sine centred on a bin reads 0.5, silence reads 0.
using Spectrum = std::array<float, kSpectrumBins>;

// ---- Output --------------------------------------------------------------

// Opens the default output device at this rate, paused. Tracks at other rates are
// resampled to it as they play. True when already open; when it fails, LastError()
// gives the audio system's own reason.
bool InitOutput(int frequency);
// Lets the device run; streams sound once they are played.
bool StartOutput();
// Pauses the device; positions hold where they are.
bool StopOutput();
// Closes the device and frees every stream, decode-only ones included. The library
// can be initialised again afterwards.
void FreeAudio();

// ---- Playback streams ----------------------------------------------------

// Opens an Ogg Vorbis file for playback on the output opened by InitOutput. Returns 0
// when there is no output or the file is missing, unreadable, not a regular file,
// empty, not Ogg Vorbis or cut inside its headers; LastError() then says why.
uint32_t OpenStream(const char* path);
// Plays the stream once from its first sample, without looping.
bool PlayStream(uint32_t stream);

// ---- Any stream ----------------------------------------------------------

// What is heard now, in samples: samples handed to the device minus those still
// queued in it, smoothed between device callbacks, never going backwards during one
// play, and the track's length once it has ended. A decode-only stream gives the
// position last set. -1 for an unknown handle.
int64_t StreamPositionSamples(uint32_t stream);
// The same position in seconds; negative for an unknown handle.
double StreamPositionSeconds(uint32_t stream);
// The spectrum of the 1024 mono samples centred on the stream's position, 512 before
// it and 512 from it on (samples before the track's start or past its end count as
// silence). False, leaving the magnitudes untouched, for an unknown handle.
bool GetSpectrum(uint32_t stream, Spectrum& magnitudes);
// The track's own sample rate in hertz; 0 for an unknown handle.
int StreamSampleRate(uint32_t stream);
// The track's length in seconds: what was decoded once the decoder has met the end of
// the data (a hole in the data counts as silence of its length); before that, the
// length the file declares, or what is already decoded when that is more. Negative for
// an unknown handle.
double StreamLengthSeconds(uint32_t stream);
int64_t StreamLengthSamples(uint32_t stream);
// Whether the decoder met the end of the data well short of the length the file
// declared when it was opened: the file was cut or changed while it was read.
bool StreamEndedEarly(uint32_t stream);
// Frees one stream (FreeAudio frees them all).
void FreeStream(uint32_t stream);

// ---- Decode-only streams (offline rendering) -----------------------------

// Opens a file without any output device; the caller moves the position. Fails as
// OpenStream does.
uint32_t OpenDecodeStream(const char* path);
// Moves a decode-only stream to this time, clamped to the track; a time past what is
// decoded is decoded up to first, so the clamp is the decoded audio's end. False for a
// playback stream or an unknown handle.
bool SetStreamSeconds(uint32_t stream, double seconds);
// Copies count mono samples from sample index first on (silence outside the
// track) into out, for muxing. Returns the number of samples written, count, or 0
// for a playback stream or an unknown handle.
int64_t ReadDecodedSamples(uint32_t stream, int64_t first, float* out, int64_t count);

// Why the last failing call failed, in a few words.
const char* LastError();
// What LastError says when an open found no file by that name (neither the file nor a
// folder on its way is there): the one failure cured by putting the file in place
// rather than by replacing it.
inline constexpr const char* kNoSuchFile = "no such file";
bool LastErrorIsNoSuchFile();

}  // namespace audio
