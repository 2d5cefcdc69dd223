// gl.h -- OpenGL 1.x with GLU and the extension tokens the scenes use: the one place
// the core includes the GL headers. A build that defines KV2005_GL1 gets the same
// names from our own GL 1.x subset over OpenGL ES 3 (gl1/), for the browser
// and for the tests that hold it against Mesa's fixed-function pipeline.
#pragma once

#if defined(KV2005_GL1)
// The ES header gives the types and shared enums only; every GL call is the layer's.
#define GL_GLES_PROTOTYPES 0
#include "gl1/gl1.h"
// The subset's GL and GLU entry points by their usual names; its own start-up and
// function look-up stay in namespace gl1, for the platform that makes the context.
using gl1::glActiveTextureARB;
using gl1::glBegin;
using gl1::glBindTexture;
using gl1::glBlendFunc;
using gl1::glClear;
using gl1::glClearColor;
using gl1::glClearDepth;
using gl1::glColor4f;
using gl1::glColor4fv;
using gl1::glColor4ub;
using gl1::glCullFace;
using gl1::glDeleteTextures;
using gl1::glDepthFunc;
using gl1::glDepthMask;
using gl1::glDisable;
using gl1::glEnable;
using gl1::glEnd;
using gl1::glFinish;
using gl1::glFogf;
using gl1::glFogfv;
using gl1::glGenTextures;
using gl1::glGetError;
using gl1::glGetFloatv;
using gl1::glGetIntegerv;
using gl1::glHint;
using gl1::glLineWidth;
using gl1::glLoadIdentity;
using gl1::glLoadMatrixf;
using gl1::glMatrixMode;
using gl1::glMultiTexCoord2fARB;
using gl1::glNormal3f;
using gl1::glPixelStorei;
using gl1::glPolygonMode;
using gl1::glPopAttrib;
using gl1::glPopClientAttrib;
using gl1::glPopMatrix;
using gl1::glPushAttrib;
using gl1::glPushClientAttrib;
using gl1::glPushMatrix;
using gl1::glReadPixels;
using gl1::glRotatef;
using gl1::glScalef;
using gl1::glScissor;
using gl1::glTexCoord2f;
using gl1::glTexEnvi;
using gl1::glTexImage2D;
using gl1::glTexParameteri;
using gl1::gluLookAt;
using gl1::gluPerspective;
using gl1::glVertex3f;
using gl1::glViewport;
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
