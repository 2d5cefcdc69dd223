// mesh_pass.cpp -- the intro's mesh passes drawn on a test mesh, for the comparison
// of our GL 1.x subset with Mesa's pipeline: unit 1 added signed over unit 0, then the
// back faces' edges as wide smooth lines, drawn by the intro's own pass function with
// the intro's state, on a torus at a few tumbling angles, with nothing else in
// the frame. Built twice: against Mesa's GL 1.x (OSMesa) and against the subset (ES 3
// on EGL). Writes mesh-N.png for each angle into the folder it is given.
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "platform/headless/offscreen.h"
#include "render/bitmap_texture.h"
#include "render/gl.h"
#include "show/textured_mesh.h"
#include "tools/capture/png_file.h"

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 300;
constexpr int kAround = 24;  // segments around the ring
constexpr int kAcross = 12;  // segments around the tube

// A torus of ring radius 90 and tube radius 35, each quad two triangles wound
// counter-clockwise seen from outside, textured twice around the ring.
void BuildTorus(TexturedMesh& mesh) {
  AllocateMesh(mesh, (kAround + 1) * (kAcross + 1), kAround * kAcross * 2);
  const auto index = [](int i, int j) { return i * (kAcross + 1) + j; };
  for (int i = 0; i <= kAround; ++i) {
    for (int j = 0; j <= kAcross; ++j) {
      const double u = 2.0 * std::numbers::pi * i / kAround;
      const double v = 2.0 * std::numbers::pi * j / kAcross;
      MeshVertex& vertex = mesh.vertices[index(i, j)];
      const double r = 90.0 + 35.0 * std::cos(v);
      vertex.position = {static_cast<float>(r * std::cos(u)), static_cast<float>(r * std::sin(u)),
                         static_cast<float>(35.0 * std::sin(v))};
      vertex.normal = {static_cast<float>(std::cos(v) * std::cos(u)),
                       static_cast<float>(std::cos(v) * std::sin(u)),
                       static_cast<float>(std::sin(v))};
      vertex.texCoord = {2.0f * static_cast<float>(i) / kAround, static_cast<float>(j) / kAcross};
    }
  }
  int face = 0;
  for (int i = 0; i < kAround; ++i) {
    for (int j = 0; j < kAcross; ++j) {
      const int a = index(i, j), b = index(i + 1, j), c = index(i + 1, j + 1), d = index(i, j + 1);
      mesh.faces[face++].vertexIndex[0] = a;
      mesh.faces[face - 1].vertexIndex[1] = b;
      mesh.faces[face - 1].vertexIndex[2] = c;
      mesh.faces[face++].vertexIndex[0] = a;
      mesh.faces[face - 1].vertexIndex[1] = c;
      mesh.faces[face - 1].vertexIndex[2] = d;
    }
  }
}

// The intro's camera and its two mesh passes (the show's own function), and nothing
// else, at tumbling time t.
void DrawFrame(const TexturedMesh& mesh, GLuint base, GLuint scroll, float t) {
  glClearColor(0.0f, 0.0f, 10.0f / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluPerspective(75.0, 1.33333, 1.0, 5000.0);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glEnable(GL_LINE_SMOOTH);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  gluLookAt(0.0, 0.0, -1300.0, 20.0, -50.0, 0.0, 0.0, 1.0, 0.0);
  glRotatef(62.43f * t, 0.0f, 0.0f, 1.0f);
  glRotatef(43.43f * t, 0.0f, 1.0f, 0.0f);
  glRotatef(39.43f * t, 1.0f, 0.0f, 0.0f);

  glPushAttrib(GL_TEXTURE_BIT);
  glScalef(4.5f, 4.5f, 4.5f);
  DrawMeshPasses(mesh, base, scroll, 0.2f * t);
  glPopAttrib();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  if (!offscreen::Open(kWidth, kHeight)) {
    std::fprintf(stderr, "no offscreen context\n");
    return 1;
  }
  TexturedMesh mesh;
  InitMesh(mesh);
  BuildTorus(mesh);
  const GLuint scroll = LoadBitmapTexture(101);
  const GLuint base = LoadBitmapTexture(201);
  int status = 0;
  for (const float t : {0.5f, 2.0f, 7.0f}) {
    DrawFrame(mesh, base, scroll, t);
    const std::vector<uint8_t> rgba = offscreen::ReadPixels();
    capture::RgbImage image{kWidth, kHeight, {}};
    for (int y = kHeight - 1; y >= 0; --y)
      for (int x = 0; x < kWidth; ++x)
        for (int c = 0; c < 3; ++c)
          image.pixels.push_back(
              rgba[(static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4 +
                   static_cast<size_t>(c)]);
    std::string error;
    const std::string path =
        std::string(argv[1]) + "/mesh-" + std::to_string(static_cast<int>(t * 10)) + ".png";
    if (!capture::WritePng(path, image, 1, error)) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
      status = 1;
    }
  }
  FreeMesh(mesh);
  offscreen::Close();
  return status;
}
