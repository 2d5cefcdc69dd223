// main_web.cpp -- the show's entry point in a web page. The flow runs as on the desktop;
// when it returns, the page says the show has ended.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <limits>

#include "app/program.h"
#include "audio/audio_library.h"
#include "audio/music.h"
#include "render/bitmap_texture.h"
#include "resources/bitmap_ids.h"
#include "show/picture_scenes.h"
#include "show/timeline.h"
#include "timing/frame_timer.h"

extern "C" void KvAfterProgram();
// clang-format off
EM_JS(int, KvNextArrivedPicture, (), { return kvPage.nextArrivedPicture(); });
EM_JS(int, KvPicturesAwaited, (double seconds), { return kvPage.picturesAwaited(seconds) ? 1 : 0; });
// clang-format on

namespace {

// The pictures of the scenes that have no schedule of their own (their loaders in
// show/), by the music time their scene begins.
struct SceneBitmap {
  uint16_t id;
  double from;
};
constexpr std::array<SceneBitmap, 9> sceneBitmaps{{
    {kMeshPatternBitmap, 0.0},
    {kValleyBitmap, 0.0},
    {kTitleBitmap, 0.0},
    {kInvitationBitmap, 0.0},
    {kCubeFaceBitmap, sceneChanges.cubeLattice},
    {kCubeTintBitmap, sceneChanges.cubeLattice},
    {kCubeOverlayBitmap, sceneChanges.cubeLattice},
    {kTunnelWallBitmap, sceneChanges.tunnel},
    {kTunnelOverlayBitmap, sceneChanges.tunnel},
}};

// How far ahead of the music the pictures must be in: more than the sound the page
// has queued, which a paused output drops and the music's time then skips.
constexpr double kPictureLeadSeconds = 1.5;

}  // namespace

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

// For the page: the music time a picture is first drawn at (none: infinity), so that
// it asks for the pictures in that order, starts the show once the first two scenes'
// are in and holds it for a later one that is not.
extern "C" EMSCRIPTEN_KEEPALIVE double KvPictureNeededAt(int id) {
  double at = std::numeric_limits<double>::infinity();
  for (const SceneBitmap& bitmap : sceneBitmaps) {
    if (bitmap.id == id) at = std::min(at, bitmap.from);
  }
  for (const PictureSpan& span : pictureSchedule) {
    if (span.resourceId == id) at = std::min(at, static_cast<double>(span.start));
  }
  for (const PictureSpan& span : slideshowSchedule) {
    if (span.resourceId == id) at = std::min(at, static_cast<double>(span.start));
  }
  return at;
}
extern "C" EMSCRIPTEN_KEEPALIVE double KvPictureScenesAt() { return sceneChanges.pictures; }

// The show's frame waits here, its music paused and the last frame on the canvas,
// while a picture it draws within the lead has not arrived; a picture that has gets
// its texture's images first.
bool HoldShowForPictures() {
  static bool held = false;
  for (int id = KvNextArrivedPicture(); id != 0; id = KvNextArrivedPicture()) {
    FillAwaitedBitmapTexture(static_cast<uint16_t>(id));
  }
  const double ahead = audio::StreamPositionSeconds(musicStream) + kPictureLeadSeconds;
  const bool wait = KvPicturesAwaited(ahead) != 0;
  if (wait != held) {
    held = wait;
    if (held) {
      audio::StopOutput();
    } else if (!audio::StartOutput()) {
      // The sound will not come back (the browser refused it): the music's clock would
      // stand still for ever, so the show ends ("The show has ended.") rather than freeze.
      running = 0;
    }
  }
  return held;
}
