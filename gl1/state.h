// state.h -- what the layer's source files share: GL 1.x's state kept on the CPU, the
// matrices, the checks on enums, and the hooks between the files. Internal to
// gl1/; callers see gl1.h only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "gl1/gl1.h"

namespace gl1 {

constexpr int kUnits = 2;

// Column-major, as GL stores it.
using Matrix = std::array<GLfloat, 16>;
Matrix Multiply(const Matrix& a, const Matrix& b);
constexpr Matrix kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The environment of one texture unit. Only the two combiner arguments the subset
// can name are kept; the third (GL_CONSTANT) would only serve interpolation.
struct TexEnv {
  GLenum mode = GL_MODULATE;
  GLenum combineRgb = GL_MODULATE;
  GLenum combineAlpha = GL_MODULATE;
  std::array<GLenum, 2> sourceRgb{GL_TEXTURE, GL_PREVIOUS_ARB};
  std::array<GLenum, 2> operandRgb{GL_SRC_COLOR, GL_SRC_COLOR};
  std::array<GLenum, 2> sourceAlpha{GL_TEXTURE, GL_PREVIOUS_ARB};
  std::array<GLenum, 2> operandAlpha{GL_SRC_ALPHA, GL_SRC_ALPHA};
};

struct TextureUnit {
  bool enabled = false;  // GL_TEXTURE_2D
  bool genS = false, genT = false;
  GLuint binding = 0;
  TexEnv env;
};

// The server state that glPushAttrib saves, in GL's initial values. The matrices are
// not part of it (GL keeps them on their own stacks).
struct ServerState {
  // GL_CURRENT_BIT
  std::array<GLfloat, 4> color{1, 1, 1, 1};
  std::array<std::array<GLfloat, 2>, kUnits> texCoord{};
  std::array<GLfloat, 3> normal{0, 0, 1};
  // Capabilities (GL_ENABLE_BIT and their own groups).
  bool blend = false, cullFace = false, depthTest = false, fog = false, scissorTest = false,
       lineSmooth = false, dither = true;
  // GL_COLOR_BUFFER_BIT
  GLenum blendSrc = GL_ONE, blendDst = GL_ZERO;
  std::array<GLfloat, 4> clearColor{0, 0, 0, 0};
  // GL_DEPTH_BUFFER_BIT
  GLenum depthFunc = GL_LESS;
  bool depthMask = true;
  GLfloat clearDepth = 1.0f;
  // GL_POLYGON_BIT
  GLenum cullFaceMode = GL_BACK;
  GLenum polygonMode = GL_FILL;  // front and back alike: the subset sets both at once
  // GL_LINE_BIT
  GLfloat lineWidth = 1.0f;
  // GL_FOG_BIT
  GLenum fogMode = GL_EXP;
  GLfloat fogDensity = 1.0f, fogStart = 0.0f, fogEnd = 1.0f;
  std::array<GLfloat, 4> fogColor{0, 0, 0, 0};
  // GL_HINT_BIT
  GLenum perspectiveHint = GL_DONT_CARE, lineSmoothHint = GL_DONT_CARE;
  // GL_SCISSOR_BIT, GL_VIEWPORT_BIT
  std::array<GLint, 4> scissor{0, 0, 0, 0};
  std::array<GLint, 4> viewport{0, 0, 0, 0};
  // GL_TRANSFORM_BIT
  GLenum matrixMode = GL_MODELVIEW;
  // GL_TEXTURE_BIT
  int activeUnit = 0;
  std::array<TextureUnit, kUnits> units{};
};

// The client state that glPushClientAttrib saves: the pixel store.
struct PixelStore {
  GLint packAlignment = 4, packRowLength = 0, packSkipRows = 0, packSkipPixels = 0;
  GLint unpackAlignment = 4, unpackRowLength = 0, unpackSkipRows = 0, unpackSkipPixels = 0;
};

struct MatrixStack {
  static constexpr int kDepth = 32;
  std::array<Matrix, kDepth> matrices;
  int top = 0;
  Matrix& Top() { return matrices[static_cast<size_t>(top)]; }
  const Matrix& Top() const { return matrices[static_cast<size_t>(top)]; }
};

struct Context {
  ServerState state;
  PixelStore pixels;
  MatrixStack modelview, projection;
  GLenum error = GL_NO_ERROR;
  bool inBegin = false;
  bool lost = false;  // the ES context is gone: nothing is drawn until it is restored
};
extern Context context;

// A value outside the subset: stops a debug build, naming the call; a release build
// records GL_INVALID_ENUM and the caller ignores the call.
void Reject(const char* function, GLenum value);
// Records a GL error (the first one stays until glGetError reads it).
void RecordError(GLenum error);
// Puts every ES state the shadow mirrors back from the shadow, after a pop.
void ApplyServerState();

// Between the files: immediate mode draws what it holds before any state changes
// (immediate.cpp), textures re-bind after a pop (textures.cpp), the shader of the
// current state (shaders.cpp).
void FlushBatch();
bool StartImmediate();
void StopImmediate();
void ApplyTextureBindings();
// Draws an untextured white quad over the viewport at this window depth, under
// whatever ES state the caller has set.
void DrawDepthProbe(GLfloat depth);
bool TextureSampled(const ServerState& state, size_t unit);
void StopTextures();
// After a lost context: each texture made again under its own name, from its source.
void RestoreTextures();

// What a draw needs of the shaders: the program for the current state, its uniforms
// set. `lines` selects the variant that draws wide lines from clip-space quads.
bool StartShaders();
void StopShaders();
// After a lost context: the programs and the batch's buffers are gone with it; their
// names are dropped without deleting them.
void ForgetShaders();
void ForgetImmediate();
void UseProgramFor(const ServerState& state, bool lines, const Matrix& modelviewProjection,
                   const Matrix& modelview);

// The modelview or projection stack the matrix mode names.
MatrixStack& CurrentStack();

}  // namespace gl1
