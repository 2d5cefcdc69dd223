// scenes.h -- the five scenes' loaders and renderers, and the timeline that picks one.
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

// Refreshes musicSeconds, then draws the scene of the moment.
void RenderTimeline();
// Draws the scene whose slot holds the current musicSeconds, inside a save and
// restore of all GL attributes; nothing when no slot holds it.
void RenderSceneAtMusicTime();
