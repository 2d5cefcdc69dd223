// multitexture.h -- the two ARB_multitexture functions, looked up once at start-up.
#pragma once

#include "render/gl.h"

struct MultitextureEntryPoints {
  PFNGLACTIVETEXTUREARBPROC glActiveTextureARB = nullptr;
  PFNGLMULTITEXCOORD2FARBPROC glMultiTexCoord2fARB = nullptr;
};
extern MultitextureEntryPoints multitexture;

// Fills `multitexture`; when the context lacks either function, says so in a box
// and posts the quit message.
void LookUpMultitextureEntryPoints();
