// main_web.cpp -- the show's entry point in a web page. The flow runs as on the desktop;
// when it returns, the page says the show has ended.
#include <emscripten.h>

#include "app/program.h"
#include "audio/audio_library.h"
#include "audio/music.h"
#include "timing/frame_timer.h"

extern "C" void KvAfterProgram();

int main() {
  const int exitCode = WinMain(nullptr, nullptr, "", 0);
  KvAfterProgram();
  return exitCode;
}

// For the page's tests and benchmark: the music time the last frame was drawn at, and
// the music clock itself, read now.
extern "C" EMSCRIPTEN_KEEPALIVE double KvMusicSeconds() { return musicSeconds; }
extern "C" EMSCRIPTEN_KEEPALIVE double KvHeardSeconds() {
  return audio::StreamPositionSeconds(musicStream);
}
// For the page's tests: the animation clock the last frame was drawn at (it runs ahead
// of the music by the page's own loading time).
extern "C" EMSCRIPTEN_KEEPALIVE double KvAnimationSeconds() { return animSeconds; }
// For the page's end hint: the music has been heard to its end (the last scene stays).
extern "C" EMSCRIPTEN_KEEPALIVE int KvMusicEnded() {
  const int64_t length = audio::StreamLengthSamples(musicStream);
  return length > 0 && audio::StreamPositionSamples(musicStream) >= length ? 1 : 0;
}
