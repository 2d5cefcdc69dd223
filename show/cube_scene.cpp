// cube_scene.cpp -- the tumbling lattice of multitextured cubes that darkens a grey field.
#include "show/scenes.h"

void LoadCubeScene() {}
void RenderCubeScene() {}
