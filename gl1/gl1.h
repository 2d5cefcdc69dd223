// gl1.h -- the part of OpenGL 1.x (with GLU's perspective and look-at)
// that the show calls, written over OpenGL ES 3.0 / WebGL 2, for the browser and for
// tests on Mesa's GLES. render/gl.h includes this header when the build selects the
// layer, so the scenes call these functions by their usual names.
//
// Stands on <GLES3/gl3.h> for the types and the enums both APIs share; the GL 1.x
// enums are defined here with their GL values. The functions live in namespace gl1
// so that they never meet the ES functions of the same names at link time; the
// layer's own sources call ES as ::glName.
//
// Only the entry points and enums the show uses are here. A value outside that subset
// stops a debug build with the function's name; a release build ignores the call and
// records GL_INVALID_ENUM, as GL would for a value it does not know.
//
// One thread, one context: the layer's state is global, made by Start() once the
// ES context is current and released by Stop() before it goes.
#pragma once

#include <GLES3/gl3.h>

#include <functional>

typedef double GLdouble;
typedef double GLclampd;

typedef void (*PFNGLACTIVETEXTUREARBPROC)(GLenum texture);
typedef void (*PFNGLMULTITEXCOORD2FARBPROC)(GLenum target, GLfloat s, GLfloat t);

// Primitives and polygon modes.
#define GL_QUADS 0x0007
#define GL_POINT 0x1B00
#define GL_LINE 0x1B01
#define GL_FILL 0x1B02
#define GL_POLYGON_MODE 0x0B40
#define GL_LINE_SMOOTH 0x0B20

// Matrices and the state queries of the subset.
#define GL_MODELVIEW 0x1700
#define GL_PROJECTION 0x1701
#define GL_MATRIX_MODE 0x0BA0
#define GL_MODELVIEW_MATRIX 0x0BA6
#define GL_PROJECTION_MATRIX 0x0BA7
#define GL_CURRENT_COLOR 0x0B00
#define GL_STACK_OVERFLOW 0x0503
#define GL_STACK_UNDERFLOW 0x0504

// Fog.
#define GL_FOG 0x0B60
#define GL_FOG_DENSITY 0x0B62
#define GL_FOG_START 0x0B63
#define GL_FOG_END 0x0B64
#define GL_FOG_MODE 0x0B65
#define GL_FOG_COLOR 0x0B66
#define GL_EXP 0x0800
#define GL_EXP2 0x0801

// Hints without an ES counterpart.
#define GL_PERSPECTIVE_CORRECTION_HINT 0x0C50
#define GL_LINE_SMOOTH_HINT 0x0C52

// Texturing: coordinate generation (only ever switched off), environments, the
// combiner of ARB_texture_env_combine, the two units of ARB_multitexture.
#define GL_TEXTURE_GEN_S 0x0C60
#define GL_TEXTURE_GEN_T 0x0C61
#define GL_TEXTURE_ENV 0x2300
#define GL_TEXTURE_ENV_MODE 0x2200
#define GL_MODULATE 0x2100
#define GL_ADD 0x0104
#define GL_COMBINE_ARB 0x8570
#define GL_COMBINE_RGB_ARB 0x8571
#define GL_COMBINE_ALPHA_ARB 0x8572
#define GL_ADD_SIGNED_ARB 0x8574
#define GL_PRIMARY_COLOR_ARB 0x8577
#define GL_PREVIOUS_ARB 0x8578
#define GL_SOURCE0_RGB_ARB 0x8580
#define GL_SOURCE1_RGB_ARB 0x8581
#define GL_SOURCE0_ALPHA_ARB 0x8588
#define GL_SOURCE1_ALPHA_ARB 0x8589
#define GL_OPERAND0_RGB_ARB 0x8590
#define GL_OPERAND1_RGB_ARB 0x8591
#define GL_OPERAND0_ALPHA_ARB 0x8598
#define GL_OPERAND1_ALPHA_ARB 0x8599
#define GL_TEXTURE0_ARB 0x84C0
#define GL_TEXTURE1_ARB 0x84C1
#define GL_BGR 0x80E0
#define GL_BGR_EXT 0x80E0

// Attribute groups. GL_COLOR_BUFFER_BIT and GL_DEPTH_BUFFER_BIT come from ES.
#define GL_CURRENT_BIT 0x00000001
#define GL_LINE_BIT 0x00000004
#define GL_POLYGON_BIT 0x00000008
#define GL_FOG_BIT 0x00000080
#define GL_VIEWPORT_BIT 0x00000800
#define GL_TRANSFORM_BIT 0x00001000
#define GL_ENABLE_BIT 0x00002000
#define GL_HINT_BIT 0x00008000
#define GL_TEXTURE_BIT 0x00040000
#define GL_SCISSOR_BIT 0x00080000
#define GL_ALL_ATTRIB_BITS 0xFFFFFFFF
#define GL_CLIENT_PIXEL_STORE_BIT 0x00000001
#define GL_CLIENT_ALL_ATTRIB_BITS 0xFFFFFFFF

namespace gl1 {

// The layer's own entry points: not GL, called by the platform that owns the context.
// Makes the layer's ES objects and puts ES in GL 1.x's initial state; the ES 3 context
// must be current. False (with the reason on stderr) when a shader cannot be built.
bool Start();
// Releases everything Start() and the drawing made, with the context still current.
void Stop();
// Draws the vertices still waiting in the batch; call before presenting a frame.
void FinishFrame();
// What a platform's extension lookup answers: the subset's function of this name
// among those it offers through extensions (glActiveTextureARB, glMultiTexCoord2fARB);
// null for any other name. The extension string (glGetString) says which extensions
// those are.
void* LookUpFunction(const char* name);
// A browser may take the ES context away and give it back empty. The platform calls
// ContextLost() when it goes (from then on drawing draws nothing) and Restore() once it
// is back and current: the layer makes its programs and buffers again, makes every
// texture again under the name the caller holds, from the texture's source (below),
// and puts ES back in the GL 1.x state the caller had. False when a shader cannot be
// built.
void ContextLost();
bool Restore();
// How a texture's images are made again after a lost context: `source` is called with
// the texture bound on unit 0, its filters set and the pixel store at GL's defaults,
// and uploads the levels with glTexImage2D as they were first made. A texture with no
// source comes back with no images (drawn as no texture).
void SetTextureSource(GLuint texture, std::function<void()> source);
// Makes a texture's images from its source now, as a restore does: for a texture whose
// source had nothing to give when it was made (a picture that had not arrived yet).
void RefillTexture(GLuint texture);

// Immediate mode.
void glBegin(GLenum mode);
void glEnd();
void glVertex3f(GLfloat x, GLfloat y, GLfloat z);
void glTexCoord2f(GLfloat s, GLfloat t);
void glMultiTexCoord2fARB(GLenum target, GLfloat s, GLfloat t);
void glNormal3f(GLfloat x, GLfloat y, GLfloat z);
void glColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
void glColor4fv(const GLfloat* rgba);
void glColor4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a);

// Matrices.
void glMatrixMode(GLenum mode);
void glLoadIdentity();
void glLoadMatrixf(const GLfloat* m);
void glPushMatrix();
void glPopMatrix();
void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z);
void glScalef(GLfloat x, GLfloat y, GLfloat z);
void glViewport(GLint x, GLint y, GLsizei width, GLsizei height);

// Fixed-function state.
void glEnable(GLenum cap);
void glDisable(GLenum cap);
void glBlendFunc(GLenum sfactor, GLenum dfactor);
void glDepthFunc(GLenum func);
void glDepthMask(GLboolean flag);
void glCullFace(GLenum mode);
void glPolygonMode(GLenum face, GLenum mode);
void glLineWidth(GLfloat width);
void glScissor(GLint x, GLint y, GLsizei width, GLsizei height);
void glHint(GLenum target, GLenum mode);
void glFogf(GLenum pname, GLfloat param);
void glFogfv(GLenum pname, const GLfloat* params);
void glClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
void glClearDepth(GLclampd depth);
void glClear(GLbitfield mask);
void glPushAttrib(GLbitfield mask);
void glPopAttrib();
void glPushClientAttrib(GLbitfield mask);
void glPopClientAttrib();

// Textures and pixels.
void glActiveTextureARB(GLenum texture);
void glGenTextures(GLsizei n, GLuint* textures);
void glDeleteTextures(GLsizei n, const GLuint* textures);
void glBindTexture(GLenum target, GLuint texture);
void glTexParameteri(GLenum target, GLenum pname, GLint param);
void glTexEnvi(GLenum target, GLenum pname, GLint param);
void glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
                  GLint border, GLenum format, GLenum type, const void* pixels);
void glPixelStorei(GLenum pname, GLint param);
void glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                  void* pixels);

// Queries and synchronisation.
GLenum glGetError();
void glGetFloatv(GLenum pname, GLfloat* params);
void glGetIntegerv(GLenum pname, GLint* params);
const GLubyte* glGetString(GLenum name);
void glFinish();

// GLU.
void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar);
void gluLookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centerX, GLdouble centerY,
               GLdouble centerZ, GLdouble upX, GLdouble upY, GLdouble upZ);

}  // namespace gl1
