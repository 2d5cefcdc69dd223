// gl.h -- OpenGL 1.x with GLU and the extension tokens the scenes use: the one place
// the core includes the GL headers. A build that defines KV2005_GL1 gets the same
// names from our own GL 1.x subset over OpenGL ES 3 (gl1/), for the browser
// and for the tests that hold it against Mesa's fixed-function pipeline.
#pragma once

#if defined(KV2005_GL1)
// The ES header gives the types and shared enums only; every GL call is the layer's.
#define GL_GLES_PROTOTYPES 0
#include "gl1/gl1.h"
using namespace gl1;
#else

#if defined(_WIN32) && !defined(APIENTRY)
// Windows' GL headers want these from <windows.h>; defining them here keeps the whole
// of <windows.h> (and its macros) out of the portable core.
#define APIENTRY __stdcall
#define WINGDIAPI __declspec(dllimport)
#define CALLBACK __stdcall
#endif

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#endif
