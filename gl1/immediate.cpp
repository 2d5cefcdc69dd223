// immediate.cpp -- glBegin/glEnd with GL_TRIANGLES and GL_QUADS: vertices gathered with
// the current colour and texture coordinates, turned into triangles at glEnd, and
// drawn in one batch until the state changes. In line polygon mode each polygon is
// culled here and its edges become quads of the line width, since ES has no polygon
// mode and WebGL draws no line wider than one pixel.
//
// Stands on ES 3's vertex arrays and buffers, and on the shaders of shaders.cpp.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "gl1/state.h"

namespace gl1 {

namespace {

struct Vertex {
  std::array<GLfloat, 4> position;  // object space; clip space for line quads
  std::array<GLfloat, 4> color;
  std::array<GLfloat, 2> texCoord0, texCoord1;
  std::array<GLfloat, 2> line;  // line quads: eye distance for fog, pixels from the centre
};

// A batch of this many vertices fills 1.5 MB; the cube lattice's frame needs 7776.
constexpr size_t kBatchVertices = 24576;

GLuint vertexArray = 0;
GLuint vertexBuffer = 0;
std::vector<Vertex> batch;      // triangles waiting to be drawn under the current state
bool batchIsLines = false;      // whether `batch` holds line quads in clip space
std::vector<Vertex> primitive;  // the vertices since glBegin
GLenum primitiveMode = GL_TRIANGLES;

void AppendTriangle(const Vertex& a, const Vertex& b, const Vertex& c) {
  if (batch.size() + 3 > kBatchVertices) FlushBatch();
  batch.push_back(a);
  batch.push_back(b);
  batch.push_back(c);
}

using Clip = std::array<GLfloat, 4>;

Clip Transform(const Matrix& m, const std::array<GLfloat, 4>& v) {
  Clip r{};
  for (size_t row = 0; row < 4; ++row)
    r[row] = m[row] * v[0] + m[4 + row] * v[1] + m[8 + row] * v[2] + m[12 + row] * v[3];
  return r;
}

// Whether the polygon faces the viewer (counter-clockwise in window coordinates).
bool FacesFront(const Clip* clip, size_t count) {
  double area = 0.0;
  const bool allInFront =
      std::all_of(clip, clip + count, [](const Clip& c) { return c[3] > 0.0f; });
  if (allInFront) {
    for (size_t i = 0; i < count; ++i) {
      const Clip& a = clip[i];
      const Clip& b = clip[(i + 1) % count];
      area += static_cast<double>(a[0] / a[3]) * (b[1] / b[3]) -
              static_cast<double>(b[0] / b[3]) * (a[1] / a[3]);
    }
    return area > 0.0;
  }
  // With a corner behind the eye the homogeneous determinant still tells the turn.
  const Clip& a = clip[0];
  const Clip& b = clip[1];
  const Clip& c = clip[2];
  const double det = static_cast<double>(a[0]) * (b[1] * c[3] - c[1] * b[3]) -
                     static_cast<double>(b[0]) * (a[1] * c[3] - c[1] * a[3]) +
                     static_cast<double>(c[0]) * (a[1] * b[3] - b[1] * a[3]);
  return (det > 0.0) == (a[3] * b[3] * c[3] > 0.0f);
}

struct LinePoint {
  Clip clip;
  const Vertex* vertex;
  GLfloat fogDistance;
};

// One edge as a quad `width` pixels wide (plus a pixel of fringe for smoothing),
// clipped first against the near plane so no corner is behind the eye.
void AppendEdge(LinePoint p, LinePoint q, const ServerState& s) {
  const auto distance = [](const Clip& c) { return c[2] + c[3]; };  // >= 0 inside near
  const GLfloat dp = distance(p.clip), dq = distance(q.clip);
  if (dp < 0.0f && dq < 0.0f) return;
  Vertex pv = *p.vertex, qv = *q.vertex;
  const auto cut = [&](LinePoint& out, Vertex& outVertex, const LinePoint& in,
                       const Vertex& inVertex, GLfloat dOut, GLfloat dIn) {
    const GLfloat t = dOut / (dOut - dIn);
    for (size_t i = 0; i < 4; ++i) {
      out.clip[i] += t * (in.clip[i] - out.clip[i]);
      outVertex.color[i] += t * (inVertex.color[i] - outVertex.color[i]);
    }
    for (size_t i = 0; i < 2; ++i) {
      outVertex.texCoord0[i] += t * (inVertex.texCoord0[i] - outVertex.texCoord0[i]);
      outVertex.texCoord1[i] += t * (inVertex.texCoord1[i] - outVertex.texCoord1[i]);
    }
    out.fogDistance += t * (in.fogDistance - out.fogDistance);
  };
  if (dp < 0.0f) cut(p, pv, q, qv, dp, dq);
  if (dq < 0.0f) cut(q, qv, p, pv, dq, dp);

  const GLfloat halfWidthPx = s.lineWidth * 0.5f + (s.lineSmooth ? 1.0f : 0.0f);
  const GLfloat vw = static_cast<GLfloat>(std::max(1, s.viewport[2]));
  const GLfloat vh = static_cast<GLfloat>(std::max(1, s.viewport[3]));
  // The edge's direction in pixels, and the normal to it.
  const GLfloat dx = (q.clip[0] / q.clip[3] - p.clip[0] / p.clip[3]) * vw * 0.5f;
  const GLfloat dy = (q.clip[1] / q.clip[3] - p.clip[1] / p.clip[3]) * vh * 0.5f;
  const GLfloat length = std::sqrt(dx * dx + dy * dy);
  if (length == 0.0f) return;
  const GLfloat nx = -dy / length * halfWidthPx * 2.0f / vw;
  const GLfloat ny = dx / length * halfWidthPx * 2.0f / vh;
  const auto corner = [&](const LinePoint& at, const Vertex& v, GLfloat side) {
    Vertex out = v;
    out.position = {at.clip[0] + side * nx * at.clip[3], at.clip[1] + side * ny * at.clip[3],
                    at.clip[2], at.clip[3]};
    out.line = {at.fogDistance, side * halfWidthPx};
    return out;
  };
  const Vertex a = corner(p, pv, -1.0f), b = corner(p, pv, 1.0f);
  const Vertex c = corner(q, qv, 1.0f), d = corner(q, qv, -1.0f);
  AppendTriangle(a, b, c);
  AppendTriangle(a, c, d);
}

// The polygon's edges as line quads, unless culling removes the polygon.
void AppendPolygonEdges(const Vertex* corners, size_t count) {
  const ServerState& s = context.state;
  const Matrix& modelview = context.modelview.Top();
  const Matrix mvp = Multiply(context.projection.Top(), modelview);
  std::array<Clip, 4> clip{};
  std::array<LinePoint, 4> points{};
  for (size_t i = 0; i < count; ++i) {
    clip[i] = Transform(mvp, corners[i].position);
    const Clip eye = Transform(modelview, corners[i].position);
    points[i] = {clip[i], &corners[i], std::fabs(eye[2])};
  }
  if (s.cullFace) {
    if (s.cullFaceMode == GL_FRONT_AND_BACK) return;
    const bool front = FacesFront(clip.data(), count);
    if (front == (s.cullFaceMode == GL_FRONT)) return;
  }
  for (size_t i = 0; i < count; ++i) AppendEdge(points[i], points[(i + 1) % count], s);
}

void AppendPolygon(const Vertex* corners, size_t count) {
  if (context.state.polygonMode == GL_LINE) return AppendPolygonEdges(corners, count);
  if (count == 3) return AppendTriangle(corners[0], corners[1], corners[2]);
  // A quad as two triangles sharing the 1-3 diagonal, the split Mesa's own
  // pipeline makes, so that a quad that is not flat bends the same way.
  AppendTriangle(corners[0], corners[1], corners[3]);
  AppendTriangle(corners[1], corners[2], corners[3]);
}

void SetAttribPointers() {
  constexpr auto stride = static_cast<GLsizei>(sizeof(Vertex));
  const auto offset = [](size_t bytes) { return reinterpret_cast<const void*>(bytes); };
  ::glEnableVertexAttribArray(0);
  ::glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, offset(offsetof(Vertex, position)));
  ::glEnableVertexAttribArray(1);
  ::glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, offset(offsetof(Vertex, color)));
  ::glEnableVertexAttribArray(2);
  ::glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, offset(offsetof(Vertex, texCoord0)));
  ::glEnableVertexAttribArray(3);
  ::glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, offset(offsetof(Vertex, texCoord1)));
  ::glEnableVertexAttribArray(4);
  ::glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, stride, offset(offsetof(Vertex, line)));
}

}  // namespace

bool StartImmediate() {
  batch.clear();
  batch.reserve(kBatchVertices);
  primitive.clear();
  primitive.reserve(1024);
  ::glGenVertexArrays(1, &vertexArray);
  ::glBindVertexArray(vertexArray);
  ::glGenBuffers(1, &vertexBuffer);
  ::glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
  SetAttribPointers();
  return vertexArray != 0 && vertexBuffer != 0;
}

void StopImmediate() {
  batch.clear();
  primitive.clear();
  if (vertexBuffer != 0) ::glDeleteBuffers(1, &vertexBuffer);
  if (vertexArray != 0) ::glDeleteVertexArrays(1, &vertexArray);
  vertexBuffer = 0;
  vertexArray = 0;
}

void ForgetImmediate() {
  batch.clear();
  vertexBuffer = 0;
  vertexArray = 0;
}

void FlushBatch() {
  if (batch.empty()) return;
  // A lost context draws nothing; what was batched for it is dropped.
  if (context.lost) {
    batch.clear();
    return;
  }
  const ServerState& s = context.state;
  const Matrix& modelview = context.modelview.Top();
  if (batchIsLines) {
    UseProgramFor(s, true, kIdentity, modelview);
    // Culling was done per polygon; the quads' own turn means nothing.
    if (s.cullFace) ::glDisable(GL_CULL_FACE);
  } else {
    UseProgramFor(s, false, Multiply(context.projection.Top(), modelview), modelview);
  }
  ::glBindVertexArray(vertexArray);
  ::glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
  // A fresh store of just the batch's size each time, so the draw before need not
  // finish first and WebGL clears no more than it must.
  ::glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch.size() * sizeof(Vertex)),
                 batch.data(), GL_STREAM_DRAW);
  ::glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(batch.size()));
  if (batchIsLines && s.cullFace) ::glEnable(GL_CULL_FACE);
  batch.clear();
}

void DrawDepthProbe(GLfloat depth) {
  FlushBatch();
  // A quad over the whole viewport at one window depth (the depth range is 0-1).
  const GLfloat z = depth * 2.0f - 1.0f;
  Vertex v{};
  v.color = {1, 1, 1, 1};
  const std::array<std::array<GLfloat, 2>, 6> corners{
      {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}}};
  for (const auto& c : corners) {
    v.position = {c[0], c[1], z, 1.0f};
    batch.push_back(v);
  }
  UseProgramFor(ServerState{}, false, kIdentity, kIdentity);
  ::glBindVertexArray(vertexArray);
  ::glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
  ::glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch.size() * sizeof(Vertex)),
                 batch.data(), GL_STREAM_DRAW);
  ::glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(batch.size()));
  batch.clear();
}

void glBegin(GLenum mode) {
  if (mode != GL_TRIANGLES && mode != GL_QUADS) return Reject("glBegin", mode);
  if (context.inBegin) return RecordError(GL_INVALID_OPERATION);
  const bool lines = context.state.polygonMode == GL_LINE;
  if (lines != batchIsLines) {
    FlushBatch();
    batchIsLines = lines;
  }
  context.inBegin = true;
  primitiveMode = mode;
  primitive.clear();
}

void glEnd() {
  if (!context.inBegin) return RecordError(GL_INVALID_OPERATION);
  context.inBegin = false;
  const size_t corners = primitiveMode == GL_QUADS ? 4 : 3;
  // Vertices that do not complete a polygon are dropped, as GL drops them.
  for (size_t first = 0; first + corners <= primitive.size(); first += corners)
    AppendPolygon(&primitive[first], corners);
  primitive.clear();
}

void glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
  const ServerState& s = context.state;
  Vertex v;
  v.position = {x, y, z, 1.0f};
  v.color = s.color;
  v.texCoord0 = s.texCoord[0];
  v.texCoord1 = s.texCoord[1];
  v.line = {0.0f, 0.0f};
  // Outside glBegin/glEnd a vertex means nothing; GL ignores it too.
  if (context.inBegin) primitive.push_back(v);
}

void glTexCoord2f(GLfloat s, GLfloat t) { context.state.texCoord[0] = {s, t}; }

void glMultiTexCoord2fARB(GLenum target, GLfloat s, GLfloat t) {
  if (target != GL_TEXTURE0_ARB && target != GL_TEXTURE1_ARB)
    return Reject("glMultiTexCoord2fARB", target);
  context.state.texCoord[target - GL_TEXTURE0_ARB] = {s, t};
}

// No lighting in the subset: the normal is kept as GL keeps it, and used by nothing.
void glNormal3f(GLfloat x, GLfloat y, GLfloat z) { context.state.normal = {x, y, z}; }

void glColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) { context.state.color = {r, g, b, a}; }

void glColor4fv(const GLfloat* rgba) { glColor4f(rgba[0], rgba[1], rgba[2], rgba[3]); }

void glColor4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a) {
  glColor4f(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
}

}  // namespace gl1
