// decoder_thread.cpp -- keeps a playing stream's ring filled ahead of the play head
// with a thread of its own, on systems that give the program threads.
#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>

#include "audio/stream.h"

namespace audio::detail {
namespace {

void RunDecoder(Stream& stream) {
  using namespace std::chrono_literals;
  // The ring holds seconds ahead of the device, so the thread sleeps until a good part
  // of it has been played and then refills it in one go: a few wake-ups a second.
  constexpr int64_t kFull = kRing - kHistory;
  constexpr int64_t kRefillBelow = kFull - kRing / 8;
  bool more = true;
  std::unique_lock lock(stream.quitMutex);
  while (!stream.quit) {
    lock.unlock();
    const auto ahead = [&] {
      return stream.decodedEnd.load(std::memory_order_relaxed) -
             stream.playHead.load(std::memory_order_acquire);
    };
    if (more && ahead() < kRefillBelow) {
      while (more && ahead() < kFull && !stream.quitRequested.load(std::memory_order_relaxed)) {
        more = DecodeMore(stream, std::min<int64_t>(kFull - ahead(), 4096));
      }
    }
    lock.lock();
    stream.quitSignal.wait_for(lock, 100ms, [&] { return stream.quit; });
  }
}

}  // namespace

void StartDecoder(Stream& stream) { stream.decoder = std::thread(RunDecoder, std::ref(stream)); }

void StopDecoder(Stream& stream) {
  if (!stream.decoder.joinable()) return;
  {
    std::lock_guard lock(stream.quitMutex);
    stream.quit = true;
  }
  stream.quitRequested.store(true);
  stream.quitSignal.notify_all();
  stream.decoder.join();
  stream.quit = false;
  stream.quitRequested.store(false);
}

}  // namespace audio::detail
