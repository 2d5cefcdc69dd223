// decoder_web.cpp -- keeps a playing stream's ring filled ahead of the play head in the
// browser, which gives the program no thread: the output (output_web.cpp) calls
// RefillDecoders on the program's own thread before each chunk it mixes.
#include <algorithm>
#include <array>

#include "audio/stream.h"

namespace audio::detail {
namespace {

std::array<Stream*, kMaxStreams> fed{};

}  // namespace

void StartDecoder(Stream& stream) {
  const auto freeSlot = std::find(fed.begin(), fed.end(), nullptr);
  if (freeSlot != fed.end()) *freeSlot = &stream;
}

void StopDecoder(Stream& stream) {
  for (Stream*& slot : fed) {
    if (slot == &stream) slot = nullptr;
  }
}

// Tops each ring up to a second ahead of what the next chunks will take: a refill costs
// a few milliseconds, and the page's frames must not wait on a long one.
void RefillDecoders() {
  for (Stream* stream : fed) {
    if (stream == nullptr || stream->ended.load(std::memory_order_relaxed)) continue;
    const int64_t want = std::min<int64_t>(stream->rate, kRing - kHistory);
    const int64_t ahead = stream->decodedEnd.load(std::memory_order_relaxed) -
                          stream->playHead.load(std::memory_order_relaxed);
    if (ahead < want) DecodeMore(*stream, want - ahead);
  }
}

}  // namespace audio::detail
