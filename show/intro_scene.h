// intro_scene.h -- what the intro scene lets its tests see: the two values it moves
// after the gate, the texture names its loader made, and its mesh.
#pragma once

#include "render/gl.h"
#include "show/textured_mesh.h"

// From this music time on (strictly after it) the aim point drifts and the invitation
// text rises.
inline constexpr float kIntroGateSeconds = 13.73f;

// Aim point x of the camera: 20 until the gate, then rising 15 per second while below 340.
extern float lookAtX;
// The text overlay's centre is at y = -textSlide: 1 until the gate, then falling 0.125
// per second while above -1.25.
extern float textSlide;

struct IntroSceneTextures {
  GLuint meshScroll;  // kMeshPatternBitmap, texture unit 1 of the mesh pass
  GLuint meshBase;    // kValleyBitmap, texture unit 0 of the mesh pass
  GLuint title;       // kTitleBitmap, the two title quads
  GLuint text;        // kInvitationBitmap, the rising invitation text
};
IntroSceneTextures GetIntroSceneTextures();

// The knot both mesh passes draw; tests hide it to look at the title alone.
TexturedMesh& GetIntroMesh();
