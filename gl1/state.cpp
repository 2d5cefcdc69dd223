// state.cpp -- the fixed-function state on the CPU: capabilities, blending, depth,
// culling, fog, hints, the matrix stacks with GLU's perspective and look-at, the
// attribute stacks, the queries, and the checks that keep calls inside the subset.
//
// Stands on ES 3 for the state ES has itself (blending, depth, culling, scissor,
// dither, viewport, clears), which is mirrored as it changes; the rest only feeds the
// shaders. Every change first draws the batch that was built under the old state.
#include "gl1/state.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <string_view>

namespace gl1 {

// The one context that every GL entry point here reads and changes.
Context context;

namespace {

// Both attribute stacks hold at most this many saves; a push beyond that records
// GL_STACK_OVERFLOW.
constexpr int kAttribDepth = 16;

// The whole state is saved; only the groups in `mask` are restored from it.
struct SavedAttrib {
  GLbitfield mask = 0;
  ServerState state;
};
std::array<SavedAttrib, kAttribDepth> attribStack;
// The number of saved entries, which is also the next free slot.
int attribTop = 0;

struct SavedClientAttrib {
  GLbitfield mask = 0;
  PixelStore pixels;
};
std::array<SavedClientAttrib, kAttribDepth> clientAttribStack;
int clientAttribTop = 0;

// Kept alive for the whole run, because glGetString hands out its c_str.
std::string versionText;

// Assigns a new value, drawing the batch first when it really changes.
template <class T>
bool Change(T& field, const T& value) {
  // True only on a real change, so callers touch ES only then. The batch is flushed before the
  // assignment, so its triangles draw under the old value.
  if (field == value) return false;
  FlushBatch();
  field = value;
  return true;
}

void SetEsCapability(GLenum cap, bool on) {
  if (on) {
    ::glEnable(cap);
  } else {
    ::glDisable(cap);
  }
}

bool IsBlendFactor(GLenum f) {
  switch (f) {
    case GL_ZERO:
    case GL_ONE:
    case GL_SRC_COLOR:
    case GL_ONE_MINUS_SRC_COLOR:
    case GL_SRC_ALPHA:
    case GL_ONE_MINUS_SRC_ALPHA:
    case GL_DST_COLOR:
    case GL_ONE_MINUS_DST_COLOR:
      return true;
    default:
      return false;
  }
}

// Depends on the depth functions being one contiguous run of enum values from GL_NEVER to
// GL_ALWAYS.
bool IsDepthFunc(GLenum f) { return f >= GL_NEVER && f <= GL_ALWAYS; }

// The capability and whether ES keeps it too; null for a value outside the subset.
// Texture coordinate generation is in the subset only to be switched off.
bool* Capability(GLenum cap, bool enabling, bool& mirrored) {
  ServerState& s = context.state;
  // Capabilities in the first switch are kept by ES as well and must be mirrored to it.
  mirrored = true;
  switch (cap) {
    case GL_BLEND:
      return &s.blend;
    case GL_CULL_FACE:
      return &s.cullFace;
    case GL_DEPTH_TEST:
      return &s.depthTest;
    case GL_SCISSOR_TEST:
      return &s.scissorTest;
    case GL_DITHER:
      return &s.dither;
    default:
      break;
  }
  mirrored = false;
  // Texture enables and generation belong to the active unit, as GL's do.
  TextureUnit& unit = s.units[static_cast<size_t>(s.activeUnit)];
  switch (cap) {
    case GL_FOG:
      return &s.fog;
    case GL_LINE_SMOOTH:
      return &s.lineSmooth;
    case GL_TEXTURE_2D:
      return &unit.enabled;
    case GL_TEXTURE_GEN_S:
      // Only disabling is accepted; enabling returns null and so is rejected.
      return enabling ? nullptr : &unit.genS;
    case GL_TEXTURE_GEN_T:
      return enabling ? nullptr : &unit.genT;
    default:
      return nullptr;
  }
}

// A rejected capability leaves the state as it was. ES hears of a change only when the capability
// is mirrored and the value actually changed.
void SetCapability(const char* function, GLenum cap, bool on) {
  bool mirrored = false;
  bool* flag = Capability(cap, on, mirrored);
  if (flag == nullptr) return Reject(function, cap);
  if (Change(*flag, on) && mirrored) SetEsCapability(cap, on);
}

// Post-multiplies, top = top * m, so `m` applies to vertices before what was already on the stack.
void MultiplyCurrent(const Matrix& m) {
  FlushBatch();
  Matrix& top = CurrentStack().Top();
  top = Multiply(top, m);
}

// Copies the state of the groups in `mask` from one record to another. Of
// GL_TEXTURE_BIT the units' enables, bindings and environments are kept; the bound
// textures' own parameters, which GL saves too, are not: nothing the show pushes
// changes them.
void CopyGroups(GLbitfield mask, const ServerState& from, ServerState& to) {
  if (mask & GL_CURRENT_BIT) {
    to.color = from.color;
    to.texCoord = from.texCoord;
    to.normal = from.normal;
  }
  // Several groups copy the same fields, such as blend under both the enable and colour bits; all
  // read from one saved record, so the order of the groups does not matter.
  if (mask & GL_ENABLE_BIT) {
    to.blend = from.blend;
    to.cullFace = from.cullFace;
    to.depthTest = from.depthTest;
    to.fog = from.fog;
    to.scissorTest = from.scissorTest;
    to.lineSmooth = from.lineSmooth;
    to.dither = from.dither;
    for (size_t i = 0; i < kUnits; ++i) {
      to.units[i].enabled = from.units[i].enabled;
      to.units[i].genS = from.units[i].genS;
      to.units[i].genT = from.units[i].genT;
    }
  }
  if (mask & GL_COLOR_BUFFER_BIT) {
    to.blend = from.blend;
    to.dither = from.dither;
    to.blendSrc = from.blendSrc;
    to.blendDst = from.blendDst;
    to.clearColor = from.clearColor;
  }
  if (mask & GL_DEPTH_BUFFER_BIT) {
    to.depthTest = from.depthTest;
    to.depthFunc = from.depthFunc;
    to.depthMask = from.depthMask;
    to.clearDepth = from.clearDepth;
  }
  if (mask & GL_FOG_BIT) {
    to.fog = from.fog;
    to.fogMode = from.fogMode;
    to.fogDensity = from.fogDensity;
    to.fogStart = from.fogStart;
    to.fogEnd = from.fogEnd;
    to.fogColor = from.fogColor;
  }
  if (mask & GL_HINT_BIT) {
    to.perspectiveHint = from.perspectiveHint;
    to.lineSmoothHint = from.lineSmoothHint;
  }
  if (mask & GL_LINE_BIT) {
    to.lineWidth = from.lineWidth;
    to.lineSmooth = from.lineSmooth;
  }
  if (mask & GL_POLYGON_BIT) {
    to.cullFace = from.cullFace;
    to.cullFaceMode = from.cullFaceMode;
    to.polygonMode = from.polygonMode;
  }
  if (mask & GL_SCISSOR_BIT) {
    to.scissorTest = from.scissorTest;
    to.scissor = from.scissor;
  }
  // The units are copied whole: their enables, generation flags, bindings and environments.
  if (mask & GL_TEXTURE_BIT) {
    to.activeUnit = from.activeUnit;
    to.units = from.units;
  }
  if (mask & GL_TRANSFORM_BIT) to.matrixMode = from.matrixMode;
  if (mask & GL_VIEWPORT_BIT) to.viewport = from.viewport;
}

}  // namespace

// Debug builds stop at the first call outside the subset; release builds record GL_INVALID_ENUM
// and carry on.
void Reject(const char* function, GLenum value) {
#ifndef NDEBUG
  std::fprintf(stderr, "gl1: %s(0x%04X) is outside the GL 1.x subset this layer implements\n",
               function, value);
  std::abort();
#else
  (void)function;
  (void)value;
  RecordError(GL_INVALID_ENUM);
#endif
}

void RecordError(GLenum error) {
  // Only the first error is kept until glGetError reads it, as in GL.
  if (context.error == GL_NO_ERROR) context.error = error;
}

// Column-major, r = a * b: element (row, col) sits at col * 4 + row, so a translation lives in
// entries 12 to 14.
Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix r{};
  for (int col = 0; col < 4; ++col) {
    for (int row = 0; row < 4; ++row) {
      GLfloat sum = 0.0f;
      for (int k = 0; k < 4; ++k)
        sum += a[static_cast<size_t>(k * 4 + row)] * b[static_cast<size_t>(col * 4 + k)];
      r[static_cast<size_t>(col * 4 + row)] = sum;
    }
  }
  return r;
}

MatrixStack& CurrentStack() {
  // glMatrixMode accepts only the two modes, so anything else here is the modelview.
  return context.state.matrixMode == GL_PROJECTION ? context.projection : context.modelview;
}

// Sends every mirrored value to ES at once, for when ES may disagree with the record: after Start,
// Restore and glPopAttrib.
void ApplyServerState() {
  const ServerState& s = context.state;
  SetEsCapability(GL_BLEND, s.blend);
  SetEsCapability(GL_CULL_FACE, s.cullFace);
  SetEsCapability(GL_DEPTH_TEST, s.depthTest);
  SetEsCapability(GL_SCISSOR_TEST, s.scissorTest);
  SetEsCapability(GL_DITHER, s.dither);
  ::glBlendFunc(s.blendSrc, s.blendDst);
  ::glDepthFunc(s.depthFunc);
  ::glDepthMask(s.depthMask ? GL_TRUE : GL_FALSE);
  ::glCullFace(s.cullFaceMode);
  ::glClearColor(s.clearColor[0], s.clearColor[1], s.clearColor[2], s.clearColor[3]);
  ::glClearDepthf(s.clearDepth);
  ::glScissor(s.scissor[0], s.scissor[1], s.scissor[2], s.scissor[3]);
  ::glViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
  ApplyTextureBindings();
}

bool Start() {
  context = Context{};
  // Only the bottom of each stack is set; entries above it are written by glPushMatrix before use.
  context.modelview.matrices[0] = kIdentity;
  context.projection.matrices[0] = kIdentity;
  attribTop = 0;
  clientAttribTop = 0;
  // GL's first viewport and scissor box are the drawable's size, as ES's are.
  ::glGetIntegerv(GL_VIEWPORT, context.state.viewport.data());
  context.state.scissor = context.state.viewport;
  // A null version string from ES gives "ES" in the text instead.
  const auto* esVersion = reinterpret_cast<const char*>(::glGetString(GL_VERSION));
  versionText = std::string("1.3 (GL 1.x subset over ") + (esVersion ? esVersion : "ES") + ")";
  // Shaders come first, then the vertex buffers; Stop releases whichever of them was made.
  if (!StartShaders() || !StartImmediate()) {
    Stop();
    return false;
  }
  ApplyServerState();
  return true;
}

void Stop() {
  StopImmediate();
  StopShaders();
  StopTextures();
}

void FinishFrame() { FlushBatch(); }

// The batch is drawn before the flag is set; after it, FlushBatch drops batches instead.
void ContextLost() {
  FlushBatch();
  context.lost = true;
}

// Clears the flag before anything else, so later flushes draw again. The old names died with the
// lost context, so they are forgotten rather than deleted, then everything is made anew and the ES
// state sent again.
bool Restore() {
  context.lost = false;
  ForgetImmediate();
  ForgetShaders();
  if (!StartShaders() || !StartImmediate()) return false;
  RestoreTextures();
  ApplyServerState();
  return true;
}

// A null name is treated as empty and finds nothing; only these two ARB entry points are handed
// out.
void* LookUpFunction(const char* name) {
  const std::string_view wanted = name != nullptr ? name : "";
  if (wanted == "glActiveTextureARB") return reinterpret_cast<void*>(&glActiveTextureARB);
  if (wanted == "glMultiTexCoord2fARB") return reinterpret_cast<void*>(&glMultiTexCoord2fARB);
  return nullptr;
}

void glEnable(GLenum cap) { SetCapability("glEnable", cap, true); }
void glDisable(GLenum cap) { SetCapability("glDisable", cap, false); }

void glBlendFunc(GLenum sfactor, GLenum dfactor) {
  // Both factors are checked before anything changes, so a bad second factor leaves the first as
  // it was.
  if (!IsBlendFactor(sfactor)) return Reject("glBlendFunc", sfactor);
  if (!IsBlendFactor(dfactor)) return Reject("glBlendFunc", dfactor);
  ServerState& s = context.state;
  if (s.blendSrc == sfactor && s.blendDst == dfactor) return;
  FlushBatch();
  s.blendSrc = sfactor;
  s.blendDst = dfactor;
  ::glBlendFunc(sfactor, dfactor);
}

void glDepthFunc(GLenum func) {
  if (!IsDepthFunc(func)) return Reject("glDepthFunc", func);
  if (Change(context.state.depthFunc, func)) ::glDepthFunc(func);
}

void glDepthMask(GLboolean flag) {
  if (Change(context.state.depthMask, flag != GL_FALSE)) ::glDepthMask(flag);
}

void glCullFace(GLenum mode) {
  if (mode != GL_FRONT && mode != GL_BACK && mode != GL_FRONT_AND_BACK)
    return Reject("glCullFace", mode);
  if (Change(context.state.cullFaceMode, mode)) ::glCullFace(mode);
}

// ES is not told: immediate.cpp reads the mode at glBegin and draws edges itself.
void glPolygonMode(GLenum face, GLenum mode) {
  // Front and back always get the same mode in the subset.
  if (face != GL_FRONT_AND_BACK) return Reject("glPolygonMode", face);
  if (mode != GL_FILL && mode != GL_LINE) return Reject("glPolygonMode", mode);
  Change(context.state.polygonMode, mode);
}

void glLineWidth(GLfloat width) {
  // The negated test also catches NaN.
  if (!(width > 0.0f)) return RecordError(GL_INVALID_VALUE);
  Change(context.state.lineWidth, width);
}

void glScissor(GLint x, GLint y, GLsizei width, GLsizei height) {
  // A negative size records the error and changes neither the record nor ES.
  if (width < 0 || height < 0) return RecordError(GL_INVALID_VALUE);
  if (Change(context.state.scissor, std::array<GLint, 4>{x, y, width, height}))
    ::glScissor(x, y, width, height);
}

void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  if (width < 0 || height < 0) return RecordError(GL_INVALID_VALUE);
  if (Change(context.state.viewport, std::array<GLint, 4>{x, y, width, height}))
    ::glViewport(x, y, width, height);
}

void glHint(GLenum target, GLenum mode) {
  // The mode is checked before the target, so a bad mode is reported even for an unknown target.
  if (mode != GL_NICEST && mode != GL_FASTEST && mode != GL_DONT_CARE)
    return Reject("glHint", mode);
  // Neither hint changes what ES draws: it interpolates with perspective always, and
  // the layer's smooth lines have one quality.
  if (target == GL_PERSPECTIVE_CORRECTION_HINT) {
    context.state.perspectiveHint = mode;
  } else if (target == GL_LINE_SMOOTH_HINT) {
    context.state.lineSmoothHint = mode;
  } else {
    Reject("glHint", target);
  }
}

void glFogf(GLenum pname, GLfloat param) {
  ServerState& s = context.state;
  switch (pname) {
    case GL_FOG_MODE: {
      // The mode comes as a float and is cast to an enum before the check.
      const auto mode = static_cast<GLenum>(param);
      if (mode != GL_LINEAR && mode != GL_EXP && mode != GL_EXP2) return Reject("glFogf", mode);
      Change(s.fogMode, mode);
      return;
    }
    case GL_FOG_DENSITY:
      // A negative density is an error; zero is accepted and gives no exp fog.
      if (param < 0.0f) return RecordError(GL_INVALID_VALUE);
      Change(s.fogDensity, param);
      return;
    case GL_FOG_START:
      Change(s.fogStart, param);
      return;
    case GL_FOG_END:
      Change(s.fogEnd, param);
      return;
    default:
      Reject("glFogf", pname);
  }
}

void glFogfv(GLenum pname, const GLfloat* params) {
  // The colour is clamped to 0-1 before being compared; every other parameter goes through glFogf
  // with the first element.
  if (pname == GL_FOG_COLOR) {
    std::array<GLfloat, 4> color{};
    for (size_t i = 0; i < 4; ++i) color[i] = std::fmin(1.0f, std::fmax(0.0f, params[i]));
    Change(context.state.fogColor, color);
    return;
  }
  glFogf(pname, params[0]);
}

void glClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  // Clamping before the comparison means values that differ only outside 0-1 cause no flush.
  const auto clamp = [](GLfloat v) { return std::fmin(1.0f, std::fmax(0.0f, v)); };
  if (Change(context.state.clearColor,
             std::array<GLfloat, 4>{clamp(r), clamp(g), clamp(b), clamp(a)}))
    ::glClearColor(clamp(r), clamp(g), clamp(b), clamp(a));
}

void glClearDepth(GLclampd depth) {
  const auto d = static_cast<GLfloat>(std::fmin(1.0, std::fmax(0.0, depth)));
  if (Change(context.state.clearDepth, d)) ::glClearDepthf(d);
}

void glClear(GLbitfield mask) {
  // Any bit outside the three buffer bits is rejected. The flush comes first so geometry drawn
  // before the clear is not drawn after it.
  if (mask &
      ~static_cast<GLbitfield>(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT))
    return Reject("glClear", mask);
  FlushBatch();
  ::glClear(mask);
}

void glMatrixMode(GLenum mode) {
  if (mode != GL_MODELVIEW && mode != GL_PROJECTION) return Reject("glMatrixMode", mode);
  // No flush: which stack is current changes nothing the batch is drawn with.
  context.state.matrixMode = mode;
}

void glLoadIdentity() {
  FlushBatch();
  CurrentStack().Top() = kIdentity;
}

void glLoadMatrixf(const GLfloat* m) {
  FlushBatch();
  Matrix& top = CurrentStack().Top();
  for (size_t i = 0; i < 16; ++i) top[i] = m[i];
}

// No flush, since the top matrix stays the same; the push fails once top + 1 reaches the stack's
// depth.
void glPushMatrix() {
  MatrixStack& stack = CurrentStack();
  if (stack.top + 1 >= MatrixStack::kDepth) return RecordError(GL_STACK_OVERFLOW);
  stack.matrices[static_cast<size_t>(stack.top + 1)] = stack.Top();
  ++stack.top;
}

void glPopMatrix() {
  MatrixStack& stack = CurrentStack();
  // An underflow returns before the flush, so nothing is drawn for a failed call.
  if (stack.top == 0) return RecordError(GL_STACK_UNDERFLOW);
  FlushBatch();
  --stack.top;
}

void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
  const GLfloat length = std::sqrt(x * x + y * y + z * z);
  // A zero axis has no direction, so the matrix is left as it is.
  if (length == 0.0f) return;
  x /= length;
  y /= length;
  z /= length;
  const GLfloat radians = angle * static_cast<GLfloat>(std::numbers::pi / 180.0);
  const GLfloat c = std::cos(radians), s = std::sin(radians), k = 1.0f - c;
  // The rotation about the unit axis, written column by column for column-major storage.
  MultiplyCurrent({x * x * k + c, y * x * k + z * s, x * z * k - y * s, 0,  // column 0
                   x * y * k - z * s, y * y * k + c, y * z * k + x * s, 0,  // column 1
                   x * z * k + y * s, y * z * k - x * s, z * z * k + c, 0,  // column 2
                   0, 0, 0, 1});
}

void glScalef(GLfloat x, GLfloat y, GLfloat z) {
  MultiplyCurrent({x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1});
}

void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
  // With fovy 90 the half angle is 45 degrees and the cotangent 1, so m[0] is 1 / aspect and m[5]
  // is 1.
  const double radians = fovy / 2.0 * std::numbers::pi / 180.0;
  const double depth = zFar - zNear;
  const double sine = std::sin(radians);
  // A degenerate frustum leaves the matrix alone, as GLU does.
  if (depth == 0.0 || sine == 0.0 || aspect == 0.0) return;
  const double cotangent = std::cos(radians) / sine;
  Matrix m{};
  m[0] = static_cast<GLfloat>(cotangent / aspect);
  m[5] = static_cast<GLfloat>(cotangent);
  m[10] = static_cast<GLfloat>(-(zFar + zNear) / depth);
  m[11] = -1.0f;
  m[14] = static_cast<GLfloat>(-2.0 * zNear * zFar / depth);
  MultiplyCurrent(m);
}

void gluLookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centerX, GLdouble centerY,
               GLdouble centerZ, GLdouble upX, GLdouble upY, GLdouble upZ) {
  using Vec = std::array<GLfloat, 3>;
  const auto normalize = [](Vec v) {
    const GLfloat length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length != 0.0f)
      for (GLfloat& c : v) c /= length;
    return v;
  };
  const auto cross = [](const Vec& a, const Vec& b) {
    return Vec{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  };
  const Vec forward =
      normalize({static_cast<GLfloat>(centerX - eyeX), static_cast<GLfloat>(centerY - eyeY),
                 static_cast<GLfloat>(centerZ - eyeZ)});
  // Side is forward crossed with the given up; up is then made again from side and forward, so all
  // three are at right angles.
  const Vec side = normalize(cross(
      forward, {static_cast<GLfloat>(upX), static_cast<GLfloat>(upY), static_cast<GLfloat>(upZ)}));
  const Vec up = cross(side, forward);
  MultiplyCurrent({side[0], up[0], -forward[0], 0, side[1], up[1], -forward[1], 0, side[2], up[2],
                   -forward[2], 0, 0, 0, 0, 1});
  // Post-multiplied after the rotation, so vertices are moved by minus the eye first and then
  // turned.
  MultiplyCurrent({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, static_cast<GLfloat>(-eyeX),
                   static_cast<GLfloat>(-eyeY), static_cast<GLfloat>(-eyeZ), 1});
}

void glPushAttrib(GLbitfield mask) {
  if (attribTop >= kAttribDepth) return RecordError(GL_STACK_OVERFLOW);
  // Every group is saved whatever the mask; the mask only limits what glPopAttrib restores.
  attribStack[static_cast<size_t>(attribTop++)] = {mask, context.state};
}

void glPopAttrib() {
  if (attribTop == 0) return RecordError(GL_STACK_UNDERFLOW);
  FlushBatch();
  const SavedAttrib& saved = attribStack[static_cast<size_t>(--attribTop)];
  CopyGroups(saved.mask, saved.state, context.state);
  // All of ES is sent again, since any mirrored field may have been restored.
  ApplyServerState();
}

void glPushClientAttrib(GLbitfield mask) {
  if (clientAttribTop >= kAttribDepth) return RecordError(GL_STACK_OVERFLOW);
  clientAttribStack[static_cast<size_t>(clientAttribTop++)] = {mask, context.pixels};
}

void glPopClientAttrib() {
  if (clientAttribTop == 0) return RecordError(GL_STACK_UNDERFLOW);
  const SavedClientAttrib& saved = clientAttribStack[static_cast<size_t>(--clientAttribTop)];
  // Only the pixel store group is kept; any other bit in the mask has no effect.
  if (saved.mask & GL_CLIENT_PIXEL_STORE_BIT) context.pixels = saved.pixels;
}

GLenum glGetError() {
  const GLenum error = context.error;
  context.error = GL_NO_ERROR;
  // The layer's own error comes first; only when it has none is ES asked for its error.
  return error != GL_NO_ERROR ? error : ::glGetError();
}

void glGetFloatv(GLenum pname, GLfloat* params) {
  const ServerState& s = context.state;
  switch (pname) {
    case GL_CURRENT_COLOR:
      for (size_t i = 0; i < 4; ++i) params[i] = s.color[i];
      return;
    case GL_MODELVIEW_MATRIX:
    case GL_PROJECTION_MATRIX: {
      const Matrix& m =
          pname == GL_MODELVIEW_MATRIX ? context.modelview.Top() : context.projection.Top();
      // The top of the stack, in column-major order as stored.
      for (size_t i = 0; i < 16; ++i) params[i] = m[i];
      return;
    }
    default:
      Reject("glGetFloatv", pname);
  }
}

void glGetIntegerv(GLenum pname, GLint* params) {
  switch (pname) {
    case GL_MATRIX_MODE:
      *params = static_cast<GLint>(context.state.matrixMode);
      return;
    case GL_VIEWPORT:
      for (size_t i = 0; i < 4; ++i) params[i] = context.state.viewport[i];
      return;
    case GL_DEPTH_BITS:
    // These two come straight from ES.
    case GL_MAX_TEXTURE_SIZE:
      ::glGetIntegerv(pname, params);
      return;
    default:
      Reject("glGetIntegerv", pname);
  }
}

const GLubyte* glGetString(GLenum name) {
  switch (name) {
    case GL_EXTENSIONS:
      // A fixed list naming the two ARB features the layer implements.
      return reinterpret_cast<const GLubyte*>("GL_ARB_multitexture GL_ARB_texture_env_combine");
    case GL_VERSION:
      return reinterpret_cast<const GLubyte*>(versionText.c_str());
    case GL_VENDOR:
    case GL_RENDERER:
      return ::glGetString(name);
    default:
      Reject("glGetString", name);
      return nullptr;
  }
}

void glFinish() {
  // The layer's batch has to reach ES before ES can finish it.
  FlushBatch();
  ::glFinish();
}

}  // namespace gl1
