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

// Sets the active texture unit's environment to combine the previous unit's result
// (argument 0) with this unit's texture (argument 1), both as plain colour, by this
// function: GL_MODULATE for a product, GL_ADD_SIGNED_ARB for a sum centred on grey.
void CombineWithPreviousUnit(GLenum function);
