// scenes.cpp -- the order the show's scenes are loaded in at start-up.
#include "show/scenes.h"

void LoadScenes() {
  LoadIntroScene();  // first: it looks up the multitexture entry points
  LoadPictureScene();
  LoadSlideshowScene();
  LoadTunnelScene();
  LoadCubeScene();
}
