// gl.h -- OpenGL 1.x with GLU and the extension tokens the scenes use: the one place
// the core includes the GL headers.
#pragma once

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
