// intro_scene.cpp -- the tumbling title over the dark blue field and the rising invitation text.
#include "show/scenes.h"

void LoadIntroScene() {}
void RenderIntroScene() {}
void ReleaseIntroScene() {}
