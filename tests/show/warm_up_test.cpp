// warm_up_test.cpp -- the start-up warm-up: which frames it draws, that it draws them
// in full, and that a show started with it looks, frame for frame, exactly like one
// started without it.
#define GL_GLEXT_PROTOTYPES 1  // the query functions, which OSMesa exports
#include "show/warm_up.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/audio_library.h"
#include "audio/music.h"
#include "platform/headless/headless.h"
#include "platform/headless/offscreen.h"
#include "render/gl.h"
#include "show/intro_scene.h"
#include "show/picture_scenes.h"
#include "show/scenes.h"
#include "show/show.h"
#include "show/timeline.h"
#include "tests/support/ogg_fixture.h"
#include "timing/frame_timer.h"

namespace {

using Matrix = std::array<GLfloat, 16>;

constexpr int kWidth = 200;
constexpr int kHeight = 150;
constexpr float kIntroGate = kIntroGateSeconds;
constexpr int64_t kTicksPerSecond = 1'000'000'000;  // the headless clock's own default

Matrix Current(GLenum which) {
  Matrix m{};
  glGetFloatv(which, m.data());
  return m;
}

std::vector<float> DepthBuffer() {
  std::vector<float> depth(static_cast<size_t>(kWidth) * kHeight);
  glReadPixels(0, 0, kWidth, kHeight, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
  return depth;
}

bool AnyWarmUpTime(float start, float end, bool startExclusive = false) {
  return std::any_of(warmUpMusicTimes.begin(), warmUpMusicTimes.end(),
                     [&](float t) { return (startExclusive ? t > start : t >= start) && t < end; });
}

TEST(WarmUpTimes, CoverEverySceneAndEveryPictureInShowOrder) {
  for (size_t slot = 0; slot < timelineSlots.size(); ++slot) {
    const TimelineSlot& s = timelineSlots[slot];
    EXPECT_TRUE(AnyWarmUpTime(s.start, s.end, s.startExclusive)) << "slot " << slot + 1;
  }
  // Each picture on screen inside its own scene's slot (the slideshow's last span
  // reaches past the slot's end).
  const auto covered = [](const PictureSpan& span, const TimelineSlot& slot) {
    return std::any_of(warmUpMusicTimes.begin(), warmUpMusicTimes.end(),
                       [&](float t) { return SpanHolds(span, t) && SlotHolds(slot, t); });
  };
  for (const PictureSpan& span : pictureSchedule)
    EXPECT_TRUE(covered(span, timelineSlots[2])) << "picture " << span.resourceId;
  for (const PictureSpan& span : slideshowSchedule)
    EXPECT_TRUE(covered(span, timelineSlots[3])) << "slideshow picture " << span.resourceId;
  // Past the gate the intro draws its text overlay as well as everything before it.
  EXPECT_TRUE(AnyWarmUpTime(std::nextafter(kIntroGate, 100.0f), timelineSlots[0].end));
  // The intro first, as in the show, so that it draws with start-up's identity projection.
  EXPECT_TRUE(std::is_sorted(warmUpMusicTimes.begin(), warmUpMusicTimes.end()));
}

class WarmUp : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(OpenShow()); }
  void TearDown() override { CloseShow(); }

  // A show's start-up up to the music: a new context, the clock at zero, the loaders.
  static bool OpenShow() {
    headless::Reset();
    if (!offscreen::Open(kWidth, kHeight)) return false;
    headless::SetClock(kTicksPerSecond, 0);
    CreateFrameTimer();
    frameTimer->Start();
    lookAtX = 20.0f;
    textSlide = 1.0f;
    musicSeconds = 0.0f;
    animSeconds = 0.0f;
    LoadShow(::WarmUp::kSkip);
    return headless::ShownBoxes().empty();
  }
  static void CloseShow() {
    audio::FreeAudio();
    musicStream = 0;
    ReleaseShow();
    offscreen::Close();
    lookAtX = 20.0f;
    textSlide = 1.0f;
  }
};

TEST_F(WarmUp, LeavesTheFrameAndEverythingTheFramesCarryAsItFound) {
  // A frame and a carried state that the show could never have: whatever the
  // warm-up draws or sets would show.
  glClearColor(0.1f, 0.8f, 0.3f, 0.6f);
  glClearDepth(0.25);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClearDepth(1.0);
  glMatrixMode(GL_PROJECTION);
  gluPerspective(50.0, 2.0, 3.0, 70.0);
  glMatrixMode(GL_MODELVIEW);
  glRotatef(33.0f, 1.0f, 2.0f, 3.0f);
  glMatrixMode(GL_PROJECTION);
  lookAtX = 123.25f;
  textSlide = -0.5f;
  musicSeconds = 7.5f;
  animSeconds = 3.25f;
  frameTimer->delta = 0.02;

  const std::vector<uint8_t> pixels = offscreen::ReadPixels();
  const std::vector<float> depth = DepthBuffer();
  const Matrix projection = Current(GL_PROJECTION_MATRIX);
  const Matrix modelview = Current(GL_MODELVIEW_MATRIX);

  WarmUpScenes();

  EXPECT_EQ(offscreen::ReadPixels(), pixels);
  EXPECT_EQ(DepthBuffer(), depth);
  EXPECT_EQ(Current(GL_PROJECTION_MATRIX), projection);
  EXPECT_EQ(Current(GL_MODELVIEW_MATRIX), modelview);
  GLint matrixMode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
  EXPECT_EQ(matrixMode, GL_PROJECTION);
  EXPECT_EQ(lookAtX, 123.25f);
  EXPECT_EQ(textSlide, -0.5f);
  EXPECT_EQ(musicSeconds, 7.5f);
  EXPECT_EQ(animSeconds, 3.25f);
  EXPECT_EQ(FrameDelta(), 0.02);
  // The GL state the warm-up sets for itself goes back too.
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
  std::array<GLint, 4> scissor{};
  glGetIntegerv(GL_SCISSOR_BOX, scissor.data());
  EXPECT_EQ(scissor, (std::array<GLint, 4>{0, 0, kWidth, kHeight}));
  std::array<GLfloat, 4> clearColor{};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor.data());
  EXPECT_EQ(clearColor, (std::array<GLfloat, 4>{}));
  EXPECT_TRUE(glIsEnabled(GL_DITHER));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// What one or more frames send to the GL, counted before the scissor discards it.
template <typename Draw>
GLuint PrimitivesOf(Draw draw) {
  GLuint query = 0;
  glGenQueries(1, &query);
  glBeginQuery(GL_PRIMITIVES_GENERATED, query);
  draw();
  glEndQuery(GL_PRIMITIVES_GENERATED);
  GLuint primitives = 0;
  glGetQueryObjectuiv(query, GL_QUERY_RESULT, &primitives);
  glDeleteQueries(1, &query);
  return primitives;
}

TEST_F(WarmUp, DrawsTheFrameOfEveryWarmUpTimeInFullEveryRound) {
  GLuint shown = 0;
  for (const float t : warmUpMusicTimes) {
    const GLuint frame = PrimitivesOf([t] {
      musicSeconds = t;
      RenderSceneAtMusicTime();
    });
    EXPECT_GT(frame, 0u) << t;
    shown += frame;
  }
  musicSeconds = 0.0f;
  EXPECT_EQ(PrimitivesOf(WarmUpScenes), shown * warmUpRounds);
}

struct ShowFrame {
  float music;          // musicSeconds of the frame
  double probeSeconds;  // where the beat probe listens: on the bass tone or after it
};

constexpr double kOnBass = 0.5;
constexpr double kAfterBass = 3.0;
constexpr double kLoadingSeconds = 0.3;

// The frames around every scene's start, in show order, the cube lattice's with and
// without the bass that jolts it.
constexpr ShowFrame kShowFrames[] = {
    {0.0f, kAfterBass},   {0.016f, kAfterBass},  {1.0f, kAfterBass},    {13.75f, kAfterBass},
    {13.77f, kAfterBass}, {27.45f, kAfterBass},  {27.47f, kOnBass},     {27.49f, kAfterBass},
    {41.16f, kAfterBass}, {51.865f, kAfterBass}, {51.87f, kAfterBass},  {58.59f, kAfterBass},
    {65.02f, kAfterBass}, {123.45f, kAfterBass}, {123.47f, kAfterBass}, {123.49f, kAfterBass},
};

// The show's first frames as the main loop draws them, from a start-up with or
// without the warm-up: the clock scripted, the beat probe on a track of its own.
std::vector<std::vector<uint8_t>> ShowFrames(const std::string& track, bool warmUp) {
  std::vector<std::vector<uint8_t>> frames;
  headless::SetClock(kTicksPerSecond, static_cast<int64_t>(kLoadingSeconds * kTicksPerSecond));
  if (warmUp) WarmUpScenes();
  musicStream = audio::OpenDecodeStream(track.c_str());
  if (musicStream == 0) return frames;
  for (const ShowFrame& frame : kShowFrames) {
    const double seconds = kLoadingSeconds + frame.music;
    headless::SetClock(kTicksPerSecond, static_cast<int64_t>(seconds * kTicksPerSecond));
    audio::SetStreamSeconds(musicStream, frame.probeSeconds);
    animSeconds = static_cast<float>(UpdateAnimationTime());
    musicSeconds = frame.music;
    RenderSceneAtMusicTime();
    frames.push_back(offscreen::ReadPixels());
  }
  return frames;
}

TEST_F(WarmUp, ShowLooksExactlyAsWithoutIt) {
  constexpr int kRate = 44100;
  const std::string track = fixture::TempDir() + "/warm_up_bass.ogg";
  ASSERT_TRUE(
      fixture::WriteOggVorbis(track,
                              {fixture::Join({fixture::Cosine(kRate / 1024.0, 0.9, 2.0, kRate),
                                              fixture::Silence(2.0, kRate)})},
                              kRate, 0.6f));

  const auto without = ShowFrames(track, false);
  CloseShow();
  ASSERT_TRUE(OpenShow());
  const auto with = ShowFrames(track, true);

  ASSERT_EQ(without.size(), std::size(kShowFrames));
  ASSERT_EQ(with.size(), without.size());
  for (size_t i = 0; i < without.size(); ++i) {
    EXPECT_TRUE(with[i] == without[i]) << "frame at " << kShowFrames[i].music << " s";
  }
  // The frames show the scenes, not an empty buffer twice: each scene drew, and the
  // lattice jolted on the bass.
  const size_t introFrame = 2, cubeFrame = 5, beatFrame = 6, tunnelFrame = 13;
  EXPECT_NE(without[introFrame], without[0]);
  EXPECT_NE(without[cubeFrame], without[introFrame]);
  EXPECT_NE(without[beatFrame], without[cubeFrame]);
  EXPECT_NE(without[tunnelFrame], without[cubeFrame]);
}

}  // namespace
