// shaders.cpp -- the fixed-function pipeline as GLSL ES 3.00 programs, generated from
// the state in use (each texture unit and its environment, the fog mode, wide lines)
// and kept by that state, so each combination is compiled once.
//
// Stands on ES 3's shader objects. The order of the fragment stages is GL 1.x's:
// texture environments in unit order, fog, then line coverage into alpha.
#include <cstdio>
#include <map>
#include <string>

#include "gl1/state.h"

namespace gl1 {

namespace {

// What the generated source depends on, and nothing else.
using ShaderKey = std::array<GLenum, 27>;

struct Program {
  GLuint id = 0;
  GLint modelviewProjection = -1, eyeRow = -1, fog = -1, fogColor = -1, lineReach = -1;
};

// Compiled programs keyed by the state their source depends on. A failed build is stored too, with
// id 0, so it is not tried again.
std::map<ShaderKey, Program> programs;

enum FogKind : GLenum { kNoFog = 0, kLinearFog = 1, kExpFog = 2, kExp2Fog = 3 };

// Each unit takes twelve entries (a sampled flag, the mode and ten combine values). A unit that is
// not sampled, or a mode other than combine, leaves its entries zero, so states that generate the
// same source share one key.
ShaderKey KeyFor(const ServerState& s, bool lines, const std::array<bool, kUnits>& sampled) {
  ShaderKey key{};
  size_t k = 0;
  key[k++] = lines ? 1 : 0;
  key[k++] = lines && s.lineSmooth ? 1 : 0;
  GLenum fog = kNoFog;
  // Any fog mode other than linear or exp is treated as exp2.
  if (s.fog) fog = s.fogMode == GL_LINEAR ? kLinearFog : s.fogMode == GL_EXP ? kExpFog : kExp2Fog;
  key[k++] = fog;
  for (size_t u = 0; u < kUnits; ++u) {
    if (!sampled[u]) {
      k += 12;
      continue;
    }
    const TexEnv& e = s.units[u].env;
    key[k++] = 1;
    key[k++] = e.mode;
    if (e.mode != GL_COMBINE_ARB) {
      k += 10;
      continue;
    }
    for (const GLenum v : {e.combineRgb, e.combineAlpha, e.sourceRgb[0], e.sourceRgb[1],
                           e.operandRgb[0], e.operandRgb[1], e.sourceAlpha[0], e.sourceAlpha[1],
                           e.operandAlpha[0], e.operandAlpha[1]})
      key[k++] = v;
  }
  return key;
}

// Any source other than the texture or the primary colour reads the running colour of the earlier
// stages.
std::string Source(GLenum source, const std::string& texel) {
  if (source == GL_TEXTURE) return texel;
  if (source == GL_PRIMARY_COLOR_ARB) return "vColor";
  return "color";
}

// GL_SRC_COLOR, and any operand not listed, read the source's rgb unchanged.
std::string OperandRgb(GLenum operand, const std::string& s) {
  switch (operand) {
    case GL_ONE_MINUS_SRC_COLOR:
      return "(1.0 - " + s + ".rgb)";
    case GL_SRC_ALPHA:
      return "vec3(" + s + ".a)";
    case GL_ONE_MINUS_SRC_ALPHA:
      return "vec3(1.0 - " + s + ".a)";
    default:
      return s + ".rgb";
  }
}

std::string OperandAlpha(GLenum operand, const std::string& s) {
  return operand == GL_ONE_MINUS_SRC_ALPHA ? "(1.0 - " + s + ".a)" : s + ".a";
}

std::string Combine(GLenum function, const std::string& a0, const std::string& a1,
                    const char* half) {
  switch (function) {
    case GL_REPLACE:
      return a0;
    case GL_ADD:
      return a0 + " + " + a1;
    case GL_ADD_SIGNED_ARB:
      return a0 + " + " + a1 + " - " + half;
    default:
      return a0 + " * " + a1;
  }
}

// One unit's environment applied to `color`, the running fragment colour.
std::string UnitStage(size_t unit, const TexEnv& e) {
  const std::string n = std::to_string(unit);
  const std::string texel = "texel" + n;
  // The texel is named after its unit, so two units' stages can sit in one shader without
  // clashing.
  std::string code = "  vec4 " + texel + " = texture(uTexture" + n + ", vTexCoord" + n + ");\n";
  switch (e.mode) {
    case GL_REPLACE:
      code += "  color = " + texel + ";\n";
      break;
    case GL_ADD:
      // Add sums the colours but multiplies alpha: 0.6 + 0.7 gives 1.3, and the clamp below brings
      // it to 1.0.
      code += "  color = vec4(color.rgb + " + texel + ".rgb, color.a * " + texel + ".a);\n";
      break;
    case GL_COMBINE_ARB: {
      const std::string rgb =
          Combine(e.combineRgb, OperandRgb(e.operandRgb[0], Source(e.sourceRgb[0], texel)),
                  OperandRgb(e.operandRgb[1], Source(e.sourceRgb[1], texel)), "vec3(0.5)");
      const std::string alpha =
          Combine(e.combineAlpha, OperandAlpha(e.operandAlpha[0], Source(e.sourceAlpha[0], texel)),
                  OperandAlpha(e.operandAlpha[1], Source(e.sourceAlpha[1], texel)), "0.5");
      code += "  color = vec4(" + rgb + ", " + alpha + ");\n";
      break;
    }
    default:  // GL_MODULATE
      code += "  color = color * " + texel + ";\n";
      break;
  }
  // The clamp after every unit keeps each environment's input within 0-1, as fixed-function
  // colours are.
  return code + "  color = clamp(color, 0.0, 1.0);\n";
}

std::string VertexSource(const ShaderKey& key) {
  // Only the lines flag shapes the vertex stage; fog and texturing are all in the fragment stage.
  const bool lines = key[0] != 0;
  std::string code =
      "#version 300 es\n"
      "uniform mat4 uModelviewProjection;\n"
      "uniform vec4 uEyeRow;\n"
      "layout(location = 0) in vec4 aPosition;\n"
      "layout(location = 1) in vec4 aColor;\n"
      "layout(location = 2) in vec2 aTexCoord0;\n"
      "layout(location = 3) in vec2 aTexCoord1;\n"
      "layout(location = 4) in vec2 aLine;\n"
      "out vec4 vColor;\n"
      "out vec2 vTexCoord0;\n"
      "out vec2 vTexCoord1;\n"
      "out float vFogDistance;\n"
      "out float vAcross;\n"
      "void main() {\n";
  if (lines) {
    // The quads of wide lines come in clip space with their fog distance worked out.
    code +=
        "  gl_Position = aPosition;\n"
        "  vFogDistance = aLine.x;\n"
        "  vAcross = aLine.y;\n";
  } else {
    // uEyeRow is the modelview's third row, so the dot product is the vertex's eye-space z, and
    // its size is the fog distance.
    code +=
        "  gl_Position = uModelviewProjection * aPosition;\n"
        "  vFogDistance = abs(dot(uEyeRow, aPosition));\n"
        "  vAcross = 0.0;\n";
  }
  code +=
      "  vColor = clamp(aColor, 0.0, 1.0);\n"
      "  vTexCoord0 = aTexCoord0;\n"
      "  vTexCoord1 = aTexCoord1;\n"
      "}\n";
  return code;
}

std::string FragmentSource(const ShaderKey& key, const ServerState& s,
                           const std::array<bool, kUnits>& sampled) {
  std::string code =
      "#version 300 es\n"
      "precision highp float;\n"
      "uniform sampler2D uTexture0;\n"
      "uniform sampler2D uTexture1;\n"
      "uniform vec4 uFog;\n"  // start, end, 1 / (end - start), density
      "uniform vec4 uFogColor;\n"
      "uniform float uLineReach;\n"  // half the line width plus half a pixel
      "in vec4 vColor;\n"
      "in vec2 vTexCoord0;\n"
      "in vec2 vTexCoord1;\n"
      "in float vFogDistance;\n"
      "in float vAcross;\n"
      "out vec4 fragColor;\n"
      "void main() {\n"
      "  vec4 color = vColor;\n";
  for (size_t u = 0; u < kUnits; ++u) {
    // `s` and `sampled` must be the ones `key` was made from. KeyFor keeps every environment field
    // read here, so a cached program matches its key.
    if (sampled[u]) code += UnitStage(u, s.units[u].env);
  }
  switch (key[2]) {
    case kLinearFog:
      // uFog.z is 1 / (end - start): with start 10, end 30 and distance 20, fog is (30 - 20) *
      // 0.05 = 0.5.
      code += "  float fog = (uFog.y - vFogDistance) * uFog.z;\n";
      break;
    case kExpFog:
      code += "  float fog = exp(-uFog.w * vFogDistance);\n";
      break;
    case kExp2Fog:
      code += "  float fog = exp(-(uFog.w * vFogDistance) * (uFog.w * vFogDistance));\n";
      break;
    default:
      break;
  }
  // A fog factor of 1 keeps the fragment's colour and 0 gives the fog colour.
  if (key[2] != kNoFog)
    code += "  color.rgb = mix(uFogColor.rgb, color.rgb, clamp(fog, 0.0, 1.0));\n";
  // Width 2 gives a reach of 1.5 and quads reaching 2 pixels out: alpha is 1 at the centre, 0.5 at
  // 1 pixel and 0 at the quad's edge.
  if (key[1] != 0) {
    // The share of the pixel the line covers, as alpha: vAcross is the distance from
    // the line's centre in pixels.
    code += "  color.a *= clamp(uLineReach - abs(vAcross), 0.0, 1.0);\n";
  }
  code +=
      "  fragColor = color;\n"
      "}\n";
  return code;
}

// Returns 0 after printing the log (cut to 1024 bytes) and the source, and deleting the shader.
GLuint Compile(GLenum kind, const std::string& source) {
  const GLuint shader = ::glCreateShader(kind);
  const char* text = source.c_str();
  ::glShaderSource(shader, 1, &text, nullptr);
  ::glCompileShader(shader);
  GLint ok = GL_FALSE;
  ::glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == GL_FALSE) {
    char log[1024] = {};
    ::glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    std::fprintf(stderr, "gl1: a generated shader does not compile: %s\n%s", log, text);
    ::glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Returns a Program with id 0 if either shader fails to compile or the link fails.
Program Build(const ShaderKey& key, const ServerState& s, const std::array<bool, kUnits>& sampled) {
  Program program;
  const GLuint vertex = Compile(GL_VERTEX_SHADER, VertexSource(key));
  const GLuint fragment = Compile(GL_FRAGMENT_SHADER, FragmentSource(key, s, sampled));
  if (vertex == 0 || fragment == 0) {
    if (vertex != 0) ::glDeleteShader(vertex);
    if (fragment != 0) ::glDeleteShader(fragment);
    return program;
  }
  // The shaders are deleted once linked; the program keeps what it needs.
  const GLuint id = ::glCreateProgram();
  ::glAttachShader(id, vertex);
  ::glAttachShader(id, fragment);
  ::glLinkProgram(id);
  ::glDeleteShader(vertex);
  ::glDeleteShader(fragment);
  GLint ok = GL_FALSE;
  ::glGetProgramiv(id, GL_LINK_STATUS, &ok);
  if (ok == GL_FALSE) {
    std::fprintf(stderr, "gl1: a generated program does not link\n");
    ::glDeleteProgram(id);
    return program;
  }
  program.id = id;
  // Uniforms a generated program does not use come back as -1, and GL ignores uniform calls at -1.
  program.modelviewProjection = ::glGetUniformLocation(id, "uModelviewProjection");
  program.eyeRow = ::glGetUniformLocation(id, "uEyeRow");
  program.fog = ::glGetUniformLocation(id, "uFog");
  program.fogColor = ::glGetUniformLocation(id, "uFogColor");
  program.lineReach = ::glGetUniformLocation(id, "uLineReach");
  ::glUseProgram(id);
  ::glUniform1i(::glGetUniformLocation(id, "uTexture0"), 0);
  ::glUniform1i(::glGetUniformLocation(id, "uTexture1"), 1);
  return program;
}

}  // namespace

// Start fails if even this program cannot be built.
bool StartShaders() {
  // The one program every context can draw with: untextured, unfogged triangles.
  const ServerState initial;
  const std::array<bool, kUnits> none{};
  const ShaderKey key = KeyFor(initial, false, none);
  const Program program = Build(key, initial, none);
  if (program.id == 0) return false;
  programs.emplace(key, program);
  return true;
}

void StopShaders() {
  for (auto& [key, program] : programs) ::glDeleteProgram(program.id);
  programs.clear();
}

// For a lost context: the program names belong to it and are not deleted, only forgotten.
void ForgetShaders() { programs.clear(); }

// Finds or builds the program for this state and draws nothing; FlushBatch and DrawDepthProbe call
// it just before their draw.
void UseProgramFor(const ServerState& s, bool lines, const Matrix& modelviewProjection,
                   const Matrix& modelview) {
  std::array<bool, kUnits> sampled{};
  for (size_t u = 0; u < kUnits; ++u) sampled[u] = TextureSampled(s, u);
  const ShaderKey key = KeyFor(s, lines, sampled);
  auto found = programs.find(key);
  if (found == programs.end()) {
    found = programs.emplace(key, Build(key, s, sampled)).first;
  }
  const Program& program = found->second;
  ::glUseProgram(program.id);
  // A failed build leaves program 0 bound and sets no uniforms.
  if (program.id == 0) return;
  ::glUniformMatrix4fv(program.modelviewProjection, 1, GL_FALSE, modelviewProjection.data());
  ::glUniform4f(program.eyeRow, modelview[2], modelview[6], modelview[10], modelview[14]);
  // A zero fog range would divide by zero, so 1 is sent instead.
  const GLfloat range = s.fogEnd - s.fogStart;
  ::glUniform4f(program.fog, s.fogStart, s.fogEnd, range != 0.0f ? 1.0f / range : 1.0f,
                s.fogDensity);
  ::glUniform4fv(program.fogColor, 1, s.fogColor.data());
  ::glUniform1f(program.lineReach, s.lineWidth * 0.5f + 0.5f);
}

}  // namespace gl1
