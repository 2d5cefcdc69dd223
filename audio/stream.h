// stream.h -- inside the audio library: one Ogg Vorbis stream decoded to mono into a
// fixed ring of samples, shared by the decoding and spectrum code (audio_library.cpp),
// the mix (mixer.cpp), and the two small files each OS gives the library: its output
// device (output_sdl.cpp) and its file opening (file_posix.cpp), which the decoder
// reaches through decoder_file.cpp. Not part of the library's interface.
//
// The ring holds samples by absolute index (index & kRingMask). A playing stream has
// three parties: its decoder thread writes ahead of the device, the device callback
// reads from the play head, the program thread reads the 1024 samples around what is
// heard for the spectrum. The decoder never fills further than kRing - kHistory past
// the play head, so what was heard recently stays in the ring.
#pragma once

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "audio/audio_library.h"

namespace audio::detail {

inline constexpr int64_t kRing = int64_t{1} << 18;  // about 6 s at 44100 Hz
inline constexpr int64_t kRingMask = kRing - 1;
inline constexpr int64_t kHistory = int64_t{1} << 16;
inline constexpr int kMaxStreams = 8;

// What the device callback last reported about a playing stream, read by the
// program thread through a sequence lock: the callback never waits for the reader.
struct PlaySnapshot {
  std::atomic<uint64_t> sequence{0};
  std::atomic<int64_t> chunkStart{0};  // track sample at the start of the last chunk
  std::atomic<int64_t> chunkEnd{0};    // track sample after the last chunk
  std::atomic<uint64_t> counter{0};    // performance counter at that callback
};

struct Stream {
  OggVorbis_File file{};
  bool fileOpen = false;
  bool decodeOnly = false;
  int rate = 0;
  int64_t declaredLength = 0;  // samples, from the file's last page
  int64_t maxLength = 0;       // samples no file of this size can exceed

  std::unique_ptr<std::atomic<float>[]> ring;
  std::atomic<int64_t> decodedEnd{0};  // samples before this index are in the ring
  int64_t decodedBegin = 0;            // decode-only: oldest sample kept
  std::atomic<bool> ended{false};      // the decoder reached the end of the file
  std::atomic<int64_t> endLength{0};   // samples decoded when it did
  // Decoding: silence still to be written for a hole in the data before the next
  // decoded samples (the granule positions after the hole say how long it was).
  int64_t silenceOwed = 0;

  // Playback.
  std::thread decoder;
  std::mutex quitMutex;
  std::condition_variable quitSignal;
  bool quit = false;
  std::atomic<bool> quitRequested{false};  // quit, readable without the mutex mid-refill
  bool played = false;
  std::atomic<int64_t> playHead{0};   // callback: next track sample to read
  uint32_t playFraction = 0;          // callback: position between samples, 32.32
  uint64_t step = uint64_t{1} << 32;  // track samples per device frame, 32.32
  PlaySnapshot snapshot;
  int64_t lastPosition = 0;  // program thread: position last reported

  // Decode-only.
  int64_t position = 0;

  ~Stream();
  // What was decoded once the decoder has met the end of the data; before, the declared
  // length, or what is already decoded when the file declares less.
  int64_t Length() const {
    return ended.load(std::memory_order_acquire)
               ? endLength.load(std::memory_order_acquire)
               : std::max(declaredLength, decodedEnd.load(std::memory_order_acquire));
  }
  float Sample(int64_t index) const {
    return ring[index & kRingMask].load(std::memory_order_relaxed);
  }
};

// Opens and checks the file; null with LastError set when it cannot be played.
std::unique_ptr<Stream> OpenVorbis(const char* path);
// Decodes at most maxSamples more samples into the ring; false at the end of the
// file (or an error that ends it), after marking the stream ended.
bool DecodeMore(Stream& stream, int64_t maxSamples);
// Playback: what keeps the ring filled ahead of the play head (one file per kind of
// system: a decoder thread in decoder_thread.cpp; in the browser, which gives the
// program no thread, the output's own pull in decoder_web.cpp).
void StartDecoder(Stream& stream);
void StopDecoder(Stream& stream);
// Decoding and the FFT set up before the first spectrum is asked for.
void PrepareSpectrum();

// The stream table, owned by the program thread.
Stream* Find(uint32_t handle);
uint32_t Register(std::unique_ptr<Stream> stream);
void FreeAllStreams();
void SetLastError(const char* text);

// ---- Files (one file per OS: file_posix.cpp) ----------------------------------

// Opens a regular, non-empty file for reading without letting a special file block;
// null with LastError set otherwise. The handle goes with the calls below, which
// have the decoder's callback signatures.
void* OpenMusicFile(const char* path);
size_t ReadMusicFile(void* buffer, size_t size, size_t count, void* file);
int SeekMusicFile(void* file, ogg_int64_t offset, int whence);
int CloseMusicFile(void* file);
long TellMusicFile(void* file);
// The size of the opened file in bytes, at full width whatever long is; -1 when it
// cannot be told.
int64_t MusicFileSize(void* file);

// ---- The file as the decoder sees it (decoder_file.cpp) -----------------------

// Opens the music file (OpenMusicFile), checks that it starts with an Ogg page and finds
// the end of the track's last page in bounded time; the decoder is given the file up to
// there through kDecoderFileCallbacks, whose close callback closes the file. Null with
// LastError set when the file cannot be opened, holds no Ogg page or chains more
// streams than a track has.
void* OpenDecoderFile(const char* path);
extern const ov_callbacks kDecoderFileCallbacks;
// The bytes the decoder sees.
int64_t DecoderFileBytes(void* decoderFile);
// Where the track page that ends at this offset begins, when the decoder resumes there
// after damage or lost pages; -1 when no such page ends there.
int64_t ResumePageBefore(void* decoderFile, int64_t pageEnd);

// ---- Mix (mixer.cpp) -----------------------------------------------------------

// Adds every playing stream to one device chunk of interleaved stereo frames, which
// the caller has cleared; `heardAt` is the output clock at which the chunk starts to
// be heard (later than now when the device still has earlier chunks queued). Runs on
// the device's thread under the output lock.
void MixStreams(float* out, int frames, uint64_t heardAt);
// Takes the stream out of the mix before it is changed or freed.
void DetachFromOutput(Stream& stream);
// Forgets every stream in the mix (the device is closed).
void ClearMix();
// What is heard now, in samples (monotonic during one play).
int64_t HeardPosition(Stream& stream);

// ---- Output device (one file per OS: output_sdl.cpp) ------------------------

inline constexpr int kOutputChannels = 2;  // a mono track is heard on both sides

bool OutputOpen();
int OutputRate();
// The device's lock: the mix changes only while it is held, and the device's
// callback runs under it.
void LockOutput();
void UnlockOutput();
// The output clock: now while the device runs, the moment it was paused while not.
uint64_t OutputClockNow();
uint64_t OutputClockFrequency();

}  // namespace audio::detail
