// cube_scene_test.cpp -- frames of the cube lattice scene drawn offscreen: the grey field
// left where no cube lies, the multiplicative darkening where cubes overlap, and the beat
// probe's distortion on a track with a bass tone. Its overlay is checked with the
// tunnel's in scene_overlays_test.cpp.
#include "show/cube_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/audio_library.h"
#include "audio/music.h"
#include "platform/headless/headless.h"
#include "platform/headless/offscreen.h"
#include "render/multitexture.h"
#include "show/scenes.h"
#include "tests/support/ogg_fixture.h"
#include "tests/support/scene_support.h"

namespace {

using scene_test::DrawFrame;
using scene_test::FillTexture;
using scene_test::Frame;

constexpr int kWidth = 200;
constexpr int kHeight = 150;
constexpr float kMusic = 30.0f;            // inside the scene's slot
constexpr int kTint[3] = {238, 243, 245};  // the one pixel of bitmap 122

class CubeScene : public scene_test::SceneTest {
 protected:
  // The intro's loader looks the entry points up at start-up; here the scene is alone.
  CubeScene()
      : SceneTest(kWidth, kHeight,
                  {[] {
                     LookUpMultitextureEntryPoints();
                     LoadCubeScene();
                   },
                   RenderCubeScene}) {}
  void SetUp() override {
    SceneTest::SetUp();
    textures = GetCubeSceneTextures();
    musicStream = 0;
  }
  void TearDown() override {
    musicStream = 0;
    SceneTest::TearDown();
  }

  Frame Draw(float anim) const {
    DrawScene(kMusic, anim, 0.02);
    return Frame::Read();
  }

  CubeSceneTextures textures{};
};

TEST_F(CubeScene, FieldIsGrey221WhereNoCubeLiesAndDarkWhereOneDoes) {
  // White faces: a cube fragment is the tint itself, and leaves 1 - tint of the field.
  FillTexture(textures.face, 255, 255, 255);
  FillTexture(textures.overlay, 0, 0, 0);
  for (const float anim : {0.0f, 2.5f, 11.0f}) {
    SCOPED_TRACE(anim);
    const Frame frame = Draw(anim);
    int field = 0, covered = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t* p = frame.At(x, y);
        if (p[0] == 221 && p[1] == 221 && p[2] == 221) {
          ++field;
          continue;
        }
        ++covered;
        for (int c = 0; c < 3; ++c)
          ASSERT_LE(p[c], 221.0 * (255 - kTint[c]) / 255.0 + 1.5)
              << "pixel " << x << "," << y << " channel " << c;
      }
    }
    EXPECT_GT(field, kWidth * kHeight / 10);
    EXPECT_GT(covered, kWidth * kHeight / 20);
  }
}

TEST_F(CubeScene, OverlappingCubesMultiplyTheirDarkening) {
  FillTexture(textures.face, 128, 128, 128);
  FillTexture(textures.overlay, 0, 0, 0);
  const Frame frame = Draw(1.3f);
  // n cubes over a pixel leave 221 x (1 - face x tint)^n in each channel.
  double keep[3];
  for (int c = 0; c < 3; ++c) keep[c] = 1.0 - (128.0 / 255.0) * (kTint[c] / 255.0);
  int single = 0, overlapped = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t* p = frame.At(x, y);
      int layers = -1;
      for (int n = 0; n <= 6 && layers < 0; ++n) {
        bool all = true;
        for (int c = 0; c < 3; ++c)
          all = all && std::abs(p[c] - 221.0 * std::pow(keep[c], n)) <= 1.0 + 0.5 * n;
        if (all) layers = n;
      }
      ASSERT_GE(layers, 0) << "pixel " << x << "," << y << " is " << int(p[0]) << "," << int(p[1])
                           << "," << int(p[2]);
      if (layers == 1) ++single;
      if (layers >= 2) ++overlapped;
    }
  }
  EXPECT_GT(single, 0);
  EXPECT_GT(overlapped, 0);
}

TEST_F(CubeScene, LatticeWritesNoDepthAndLeavesBothUnitsOff) {
  scene_test::SetClocks(kMusic, 2.0f, 0.02);
  RenderCubeScene();  // without the timeline's save and restore

  // Whatever the cubes cover, the depth buffer still holds its cleared value, so
  // nothing drawn later at any depth can be hidden by them.
  std::vector<float> depth(static_cast<size_t>(kWidth) * kHeight);
  glReadPixels(0, 0, kWidth, kHeight, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
  for (size_t i = 0; i < depth.size(); ++i) ASSERT_EQ(depth[i], 1.0f) << "pixel " << i;

  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
  EXPECT_EQ(active, GL_TEXTURE0_ARB);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  multitexture.glActiveTextureARB(GL_TEXTURE1_ARB);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  multitexture.glActiveTextureARB(GL_TEXTURE0_ARB);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A track with a loud tone on the probe's bin (about 43 Hz) for two seconds, then two
// seconds of silence, read through a decode-only stream whose position the test sets.
TEST_F(CubeScene, LoudBassDistortsTheLatticeForThatFrameOnly) {
  constexpr int kRate = 44100;
  const std::string path = fixture::TempDir() + "/bass.ogg";
  const auto track = fixture::Join(
      {fixture::Cosine(kRate / 1024.0, 0.9, 2.0, kRate), fixture::Silence(2.0, kRate)});
  ASSERT_TRUE(fixture::WriteOggVorbis(path, {track}, kRate, 0.6f));
  musicStream = audio::OpenDecodeStream(path.c_str());
  ASSERT_NE(musicStream, 0u) << audio::LastError();

  FillTexture(textures.overlay, 0, 0, 0);
  const uint32_t stream = musicStream;
  musicStream = 0;
  const Frame noStream = Draw(6.0f);
  musicStream = stream;

  ASSERT_TRUE(audio::SetStreamSeconds(musicStream, 3.0));
  ASSERT_EQ(SpectrumLevel(musicStream, 3.0f, 0.225f), 0.0f);
  const Frame quiet = Draw(6.0f);

  ASSERT_TRUE(audio::SetStreamSeconds(musicStream, 1.0));
  ASSERT_GT(SpectrumLevel(musicStream, 3.0f, 0.225f), 0.0f);
  const Frame loud = Draw(6.0f);

  ASSERT_TRUE(audio::SetStreamSeconds(musicStream, 3.5));
  const Frame quietAgain = Draw(6.0f);

  EXPECT_EQ(quiet.rgba, noStream.rgba);
  EXPECT_EQ(quietAgain.rgba, quiet.rgba);
  size_t differing = 0;
  for (size_t i = 0; i < loud.rgba.size(); ++i) differing += loud.rgba[i] != quiet.rgba[i];
  EXPECT_GT(differing, loud.rgba.size() / 20);

  audio::FreeStream(musicStream);
  musicStream = 0;
}

}  // namespace
