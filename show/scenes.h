// scenes.h -- the five scenes' loaders and renderers.
#pragma once

void LoadIntroScene();
void RenderIntroScene();
void ReleaseIntroScene();

void LoadCubeScene();
void RenderCubeScene();

void LoadPictureScene();
void LoadSlideshowScene();
void RenderPictureScene();
void RenderSlideshowScene();

void LoadTunnelScene();
void RenderTunnelScene();
