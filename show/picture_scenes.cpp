// picture_scenes.cpp -- the picture scene (slot 3) and the slideshow (slot 4): each
// frame the dark blue background and the picture of the moment added over it.
#include "show/picture_scenes.h"

#include <span>

#include "audio/music.h"
#include "render/bitmap_texture.h"
#include "render/overlay.h"
#include "show/scenes.h"

std::array<GLuint, pictureSchedule.size()> pictureTextures{};
std::array<GLuint, slideshowSchedule.size()> slideshowTextures{};

namespace {

// Loads each bitmap once, in load order, into the span that shows it.
void LoadScheduleTextures(std::span<const uint16_t> loadOrder,
                          std::span<const PictureSpan> schedule, std::span<GLuint> textures) {
  for (const uint16_t resourceId : loadOrder) {
    const GLuint texture = LoadBitmapTexture(resourceId);
    for (size_t i = 0; i < schedule.size(); ++i) {
      if (schedule[i].resourceId == resourceId) textures[i] = texture;
    }
  }
}

void RenderSchedule(std::span<const PictureSpan> schedule, std::span<const GLuint> textures) {
  glClearColor(0.0f, 0.0f, 10.0f / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // The quad at depth 0 (window depth 0.5) passes everywhere against the depth
  // buffer just cleared to 1; culling off lets the clockwise quad through.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDisable(GL_CULL_FACE);

  const float t = musicSeconds;
  for (size_t i = 0; i < schedule.size(); ++i) {
    if (SpanHolds(schedule[i], t)) DrawOverlay(textures[i], 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
  }
}

}  // namespace

void LoadPictureScene() {
  LoadScheduleTextures(pictureLoadOrder, pictureSchedule, pictureTextures);
}

void LoadSlideshowScene() {
  LoadScheduleTextures(slideshowLoadOrder, slideshowSchedule, slideshowTextures);
}

void RenderPictureScene() { RenderSchedule(pictureSchedule, pictureTextures); }

void RenderSlideshowScene() { RenderSchedule(slideshowSchedule, slideshowTextures); }
