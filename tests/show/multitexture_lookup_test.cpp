// multitexture_lookup_test.cpp -- the start-up lookup of the two multitexture entry
// points: found on a context that offers ARB_multitexture, reported once and followed
// by the quit request on one that does not, with start-up going on either way.
#include <gtest/gtest.h>

#include "platform/headless/gl_seam.h"
#include "platform/headless/headless.h"
#include "platform/headless/offscreen.h"
#include "platform/platform.h"
#include "render/multitexture.h"
#include "show/intro_scene.h"
#include "show/scenes.h"

namespace {

class MultitextureLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::Reset();
    headless::ShowAllGLExtensions();
    multitexture = {};
    ASSERT_TRUE(offscreen::Open(32, 32));
  }
  void TearDown() override {
    ReleaseIntroScene();
    headless::ShowAllGLExtensions();
    offscreen::Close();
    multitexture = {};
  }

  // Every message waiting in the queue, in order.
  static std::vector<platform::Message> TakeMessages() {
    std::vector<platform::Message> messages;
    platform::Message message;
    while (platform::PeekMessage(message)) messages.push_back(message);
    return messages;
  }
};

TEST_F(MultitextureLookup, ContextWithTheExtensionGivesBothFunctionsAndNoBox) {
  LookUpMultitextureEntryPoints();
  EXPECT_NE(multitexture.glActiveTextureARB, nullptr);
  EXPECT_NE(multitexture.glMultiTexCoord2fARB, nullptr);
  EXPECT_TRUE(headless::ShownBoxes().empty());
  EXPECT_TRUE(TakeMessages().empty());

  // The functions found are the context's own: selecting unit 1 through the pointer
  // is what GL reports back.
  multitexture.glActiveTextureARB(GL_TEXTURE1_ARB);
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
  EXPECT_EQ(active, GL_TEXTURE1_ARB);
  multitexture.glActiveTextureARB(GL_TEXTURE0_ARB);
}

TEST_F(MultitextureLookup, ContextWithoutTheExtensionShowsOneBoxAndPostsQuit) {
  headless::HideGLExtension("GL_ARB_multitexture");
  LookUpMultitextureEntryPoints();

  EXPECT_EQ(multitexture.glActiveTextureARB, nullptr);
  EXPECT_EQ(multitexture.glMultiTexCoord2fARB, nullptr);
  ASSERT_EQ(headless::ShownBoxes().size(), 1u);
  EXPECT_EQ(headless::ShownBoxes()[0].text, "no multitexturing support");
  EXPECT_EQ(headless::ShownBoxes()[0].caption, "Error");
  EXPECT_EQ(headless::ShownBoxes()[0].flags, static_cast<uint32_t>(platform::MB_OK));

  const std::vector<platform::Message> messages = TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].message, platform::WM_QUIT);
  EXPECT_EQ(messages[0].wParam, 0u);
}

TEST_F(MultitextureLookup, IntroLoaderGoesOnAfterTheFailure) {
  headless::HideGLExtension("GL_ARB_multitexture");
  LoadIntroScene();

  // The box came from the loader's lookup, and the loader still made its textures.
  EXPECT_EQ(headless::ShownBoxes().size(), 1u);
  const IntroSceneTextures textures = GetIntroSceneTextures();
  for (const GLuint name : {textures.meshScroll, textures.meshBase, textures.title, textures.text})
    EXPECT_NE(name, 0u);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(MultitextureLookup, IntroLoaderLooksUpOnceWithoutBoxOnAGoodContext) {
  LoadIntroScene();
  EXPECT_NE(multitexture.glActiveTextureARB, nullptr);
  EXPECT_NE(multitexture.glMultiTexCoord2fARB, nullptr);
  EXPECT_TRUE(headless::ShownBoxes().empty());
  EXPECT_TRUE(TakeMessages().empty());
}

}  // namespace
