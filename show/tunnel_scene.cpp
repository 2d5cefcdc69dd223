// tunnel_scene.cpp -- the swaying, fogged tube whose wall streams towards the viewer.
#include "show/scenes.h"

void LoadTunnelScene() {}
void RenderTunnelScene() {}
