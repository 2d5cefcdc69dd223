// textures.cpp -- texture objects, the two texture units and their environments, the
// pixel store, uploads (converted on the CPU to the RGBA bytes ES takes), and reading
// the frame back. No mipmap builder: the show's loaders build their chains on the CPU
// (render/mipmap_chain.h) whichever GL they draw through.
//
// Stands on ES 3's textures. Each texture's levels are recorded, because GL 1.x draws
// an incomplete texture as no texture while ES samples it as black. The names the
// caller holds are the layer's own, each standing for an ES texture, so that a context
// lost and restored gives every texture a new ES texture under the same name.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <tuple>
#include <vector>

#include "gl1/state.h"

namespace gl1 {

namespace {

// Per-name bookkeeping. The level sizes let Complete decide whether GL 1.x would sample the
// texture. The filters are mirrored so RestoreTextures can set them on a new ES texture. The
// default min filter is a mipmap one, so a texture with only level 0 stays incomplete until its
// min filter becomes GL_NEAREST or GL_LINEAR.
struct TextureRecord {
  GLuint es = 0;  // the ES texture; 0 for the default texture and unknown names
  // Sixteen slots because glTexImage2D refuses any level of 16 or more.
  std::array<std::array<GLsizei, 2>, 16> levels{};  // width, height; 0 while undefined
  GLenum minFilter = GL_NEAREST_MIPMAP_LINEAR;
  GLenum magFilter = GL_LINEAR;
  std::function<void()> source;  // makes the images again after a lost context
};

// Keyed by the layer's own names. Bound() uses operator[], so setting a parameter or uploading
// while name 0 or an unknown name is bound creates a record whose es is 0.
std::map<GLuint, TextureRecord> textures;
// Grows by one for each generated name; neither deletion nor StopTextures lowers it, so a deleted
// name is not handed out again.
GLuint lastName = 0;

// Names without a record come back as ES 0, so binding them in ES binds the default texture.
GLuint EsName(GLuint name) {
  const auto found = textures.find(name);
  return found != textures.end() ? found->second.es : 0;
}
// ToRgba returns a pointer into this buffer, which stays valid only until the next conversion or
// StopTextures.
std::vector<uint8_t> converted;  // the last upload in RGBA, kept for the next one

// With a mipmap filter, each level must halve the one before it, down to 1x1. For an 8x4 base, the
// levels must be 4x2, 2x1 and 1x1. A base-only 8x4 texture fails at level 1, whose recorded size
// is 0x0. A chain that is still above 1x1 after 16 levels also fails.
bool Complete(const TextureRecord& t) {
  const GLsizei width = t.levels[0][0], height = t.levels[0][1];
  if (width == 0 || height == 0) return false;
  if (t.minFilter == GL_NEAREST || t.minFilter == GL_LINEAR) return true;
  GLsizei w = width, h = height;
  for (size_t level = 0; level < t.levels.size(); ++level) {
    if (t.levels[level][0] != w || t.levels[level][1] != h) return false;
    if (w == 1 && h == 1) return true;
    w = std::max(1, w / 2);
    h = std::max(1, h / 2);
  }
  return false;
}

// The record behind the active unit's binding; it is created if absent.
TextureRecord& Bound() {
  const ServerState& s = context.state;
  return textures[s.units[static_cast<size_t>(s.activeUnit)].binding];
}

// RGB and BGR both count as three bytes per pixel.
int Channels(GLenum format) { return format == GL_RGBA ? 4 : 3; }

// The bytes of row `y` of an image in client memory, as the unpack settings lay it out.
const uint8_t* SourceRow(const uint8_t* pixels, GLsizei width, GLenum format, GLint y) {
  const PixelStore& p = context.pixels;
  const size_t channels = static_cast<size_t>(Channels(format));
  const size_t rowPixels = static_cast<size_t>(p.unpackRowLength > 0 ? p.unpackRowLength : width);
  const size_t alignment = static_cast<size_t>(p.unpackAlignment);
  const size_t stride = (rowPixels * channels + alignment - 1) / alignment * alignment;
  return pixels + static_cast<size_t>(p.unpackSkipRows + y) * stride +
         static_cast<size_t>(p.unpackSkipPixels) * channels;
}

// The image as tight RGBA rows; opaque when the texture keeps no alpha.
const uint8_t* ToRgba(const void* pixels, GLsizei width, GLsizei height, GLenum format,
                      bool opaque) {
  const auto* bytes = static_cast<const uint8_t*>(pixels);
  converted.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  uint8_t* out = converted.data();
  for (GLint y = 0; y < height; ++y) {
    const uint8_t* in = SourceRow(bytes, width, format, y);
    for (GLint x = 0; x < width; ++x, out += 4) {
      if (format == GL_RGBA) {
        std::copy_n(in, 4, out);
        in += 4;
      } else {
        const bool bgr = format == GL_BGR;
        out[0] = in[bgr ? 2 : 0];
        out[1] = in[1];
        out[2] = in[bgr ? 0 : 2];
        out[3] = 255;
        in += 3;
      }
      if (opaque) out[3] = 255;
    }
  }
  return converted.data();
}

// The legacy component counts 3 and 4 are accepted next to the named formats.
bool IsRgbInternal(GLint f) { return f == GL_RGB || f == GL_RGB8 || f == 3; }
bool IsRgbaInternal(GLint f) { return f == GL_RGBA || f == GL_RGBA8 || f == 4; }

// The depth of one pixel, found by drawing probes against it: ES cannot read depth.
// Each probe passes GL_LESS when it is nearer than what is stored; the search
// narrows to the stored value within the buffer's precision. The pixel's colour is
// put back afterwards.
GLfloat ProbeDepth(GLint x, GLint y) {
  // The read colour is the value later cleared back into the pixel.
  uint8_t saved[4] = {};
  ::glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, saved);
  // With no depth bits, the search still runs three steps and the half-step correction is zero.
  GLint bits = 0;
  ::glGetIntegerv(GL_DEPTH_BITS, &bits);
  ::glEnable(GL_SCISSOR_TEST);
  ::glScissor(x, y, 1, 1);
  ::glDisable(GL_BLEND);
  ::glDisable(GL_CULL_FACE);
  ::glDisable(GL_DITHER);
  ::glEnable(GL_DEPTH_TEST);
  ::glDepthFunc(GL_LESS);
  ::glDepthMask(GL_FALSE);
  ::glClearColor(0, 0, 0, 0);
  // Invariant: the probe passes at `low` and fails at `high`, so the stored value lies between
  // them.
  double low = 0.0, high = 1.0;
  // Each step halves the interval; for a 24-bit buffer that is 26 halvings, two more than its
  // precision.
  for (int step = 0; step < std::max(bits, 1) + 2; ++step) {
    const double middle = (low + high) / 2.0;
    ::glClear(GL_COLOR_BUFFER_BIT);
    // The scissor confines the probe to the one pixel. Depth writes are masked, so probing never
    // changes the stored depth.
    DrawDepthProbe(static_cast<GLfloat>(middle));
    uint8_t probe[4] = {};
    ::glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, probe);
    (probe[0] != 0 ? low : high) = middle;
  }
  ::glClearColor(saved[0] / 255.0f, saved[1] / 255.0f, saved[2] / 255.0f, saved[3] / 255.0f);
  ::glClear(GL_COLOR_BUFFER_BIT);
  // Puts back the blend, cull, dither, depth, scissor and clear-colour settings changed above,
  // from the shadow.
  ApplyServerState();
  // The boundary lies half a step of the buffer below the stored value.
  const double step = bits > 0 ? 1.0 / ((1 << std::min(bits, 30)) - 1) : 0.0;
  // Example: a 16-bit buffer gives step = 1/65535, and `high` is raised by half of that, never
  // past 1.
  return static_cast<GLfloat>(std::min(1.0, high + step / 2.0));
}

}  // namespace

// A unit samples only when enabled and its bound record is complete. A name with no record counts
// as unsampled.
bool TextureSampled(const ServerState& s, size_t unit) {
  if (!s.units[unit].enabled) return false;
  const auto found = textures.find(s.units[unit].binding);
  return found != textures.end() && Complete(found->second);
}

// Needed after a pop or a refill, when ES bindings may differ from the shadow. The ES active unit
// is set back last so later binds reach the caller's unit.
void ApplyTextureBindings() {
  const ServerState& s = context.state;
  for (size_t u = 0; u < kUnits; ++u) {
    ::glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + u));
    ::glBindTexture(GL_TEXTURE_2D, EsName(s.units[u].binding));
  }
  ::glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + s.activeUnit));
}

// Deletes every ES texture and frees the conversion buffer. lastName keeps its value.
void StopTextures() {
  for (const auto& [name, record] : textures)
    if (record.es != 0) ::glDeleteTextures(1, &record.es);
  textures.clear();
  converted.clear();
  converted.shrink_to_fit();
}

// Only two units exist; the shadow and ES are kept on the same active unit so glBindTexture
// reaches the right one.
void glActiveTextureARB(GLenum texture) {
  if (texture != GL_TEXTURE0_ARB && texture != GL_TEXTURE1_ARB)
    return Reject("glActiveTextureARB", texture);
  context.state.activeUnit = static_cast<int>(texture - GL_TEXTURE0_ARB);
  ::glActiveTexture(texture);
}

namespace {

// Makes a texture's images again from its source, on unit 0, the caller's pixel store,
// unit and binding put back afterwards.
void Refill(const std::function<void(GLuint, TextureRecord&)>& each) {
  ServerState& s = context.state;
  const PixelStore pixels = context.pixels;
  const int unit = s.activeUnit;
  const GLuint binding = s.units[0].binding;
  context.pixels = PixelStore{};
  s.activeUnit = 0;
  ::glActiveTexture(GL_TEXTURE0);
  for (auto& [name, record] : textures) {
    if (name == 0) continue;
    each(name, record);
  }
  s.units[0].binding = binding;
  s.activeUnit = unit;
  context.pixels = pixels;
  ApplyTextureBindings();
}

// The old sizes are cleared so completeness reflects only what the source uploads again. A texture
// without a source ends with no levels and is not sampled.
void MakeImages(GLuint name, TextureRecord& record) {
  ::glBindTexture(GL_TEXTURE_2D, record.es);
  record.levels = {};
  context.state.units[0].binding = name;
  if (record.source) record.source();
}

}  // namespace

// The old ES name is dropped without deletion, as it went with the lost context. The new ES
// texture starts with ES's default filters, so the recorded ones are set before the images.
void RestoreTextures() {
  Refill([](GLuint name, TextureRecord& record) {
    record.es = 0;
    ::glGenTextures(1, &record.es);
    ::glBindTexture(GL_TEXTURE_2D, record.es);
    ::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(record.minFilter));
    ::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(record.magFilter));
    MakeImages(name, record);
  });
}

// Pending immediate-mode vertices are drawn first, since they were meant to sample the old images.
void RefillTexture(GLuint texture) {
  if (texture == 0 || textures.find(texture) == textures.end())
    return RecordError(GL_INVALID_VALUE);
  FlushBatch();
  Refill([texture](GLuint name, TextureRecord& record) {
    if (name == texture) MakeImages(name, record);
  });
}

// Only names from glGenTextures that are still alive may take a source; name 0 is refused.
void SetTextureSource(GLuint texture, std::function<void()> source) {
  const auto found = textures.find(texture);
  if (texture == 0 || found == textures.end()) return RecordError(GL_INVALID_VALUE);
  found->second.source = std::move(source);
}

// Each name gets its ES texture at once, so binding it later never has to create one. `names` must
// hold n entries.
void glGenTextures(GLsizei n, GLuint* names) {
  if (n < 0) return RecordError(GL_INVALID_VALUE);
  for (GLsizei i = 0; i < n; ++i) {
    TextureRecord record;
    ::glGenTextures(1, &record.es);
    names[i] = ++lastName;
    textures.emplace(names[i], std::move(record));
  }
}

// Name 0 and unknown names are skipped quietly. Units bound to a deleted name fall back to 0 in
// the shadow, so later pops and rebinds do not refer to it.
void glDeleteTextures(GLsizei n, const GLuint* names) {
  if (n < 0) return RecordError(GL_INVALID_VALUE);
  FlushBatch();
  for (GLsizei i = 0; i < n; ++i) {
    if (names[i] == 0) continue;
    const auto found = textures.find(names[i]);
    if (found == textures.end()) continue;
    if (found->second.es != 0) ::glDeleteTextures(1, &found->second.es);
    textures.erase(found);
    for (TextureUnit& unit : context.state.units)
      if (unit.binding == names[i]) unit.binding = 0;
  }
}

// Rebinding the current name returns before the flush, so repeated binds cost no draw.
void glBindTexture(GLenum target, GLuint texture) {
  if (target != GL_TEXTURE_2D) return Reject("glBindTexture", target);
  ServerState& s = context.state;
  GLuint& binding = s.units[static_cast<size_t>(s.activeUnit)].binding;
  if (binding == texture) return;
  FlushBatch();
  binding = texture;
  ::glBindTexture(GL_TEXTURE_2D, EsName(texture));
}

// The record is updated before the ES call because Complete and RestoreTextures read the filters
// from it.
void glTexParameteri(GLenum target, GLenum pname, GLint param) {
  if (target != GL_TEXTURE_2D) return Reject("glTexParameteri", target);
  const auto value = static_cast<GLenum>(param);
  if (pname == GL_TEXTURE_MIN_FILTER) {
    if (value != GL_NEAREST && value != GL_LINEAR && value != GL_NEAREST_MIPMAP_NEAREST &&
        value != GL_LINEAR_MIPMAP_NEAREST && value != GL_NEAREST_MIPMAP_LINEAR &&
        value != GL_LINEAR_MIPMAP_LINEAR)
      return Reject("glTexParameteri", value);
    FlushBatch();
    Bound().minFilter = value;
  } else if (pname == GL_TEXTURE_MAG_FILTER) {
    if (value != GL_NEAREST && value != GL_LINEAR) return Reject("glTexParameteri", value);
    FlushBatch();
    Bound().magFilter = value;
  } else {
    return Reject("glTexParameteri", pname);
  }
  ::glTexParameteri(target, pname, param);
}

// The change is built on a copy and discarded if the value is invalid. The array index relies on
// the ARB enums for arguments 0 and 1 being consecutive. Alpha operands accept only the two alpha
// forms, while RGB operands accept all four.
void glTexEnvi(GLenum target, GLenum pname, GLint param) {
  if (target != GL_TEXTURE_ENV) return Reject("glTexEnvi", target);
  const auto v = static_cast<GLenum>(param);
  ServerState& s = context.state;
  TexEnv env = s.units[static_cast<size_t>(s.activeUnit)].env;
  const bool isSource = v == GL_TEXTURE || v == GL_PREVIOUS_ARB || v == GL_PRIMARY_COLOR_ARB;
  const bool isAlphaOperand = v == GL_SRC_ALPHA || v == GL_ONE_MINUS_SRC_ALPHA;
  const bool isRgbOperand = isAlphaOperand || v == GL_SRC_COLOR || v == GL_ONE_MINUS_SRC_COLOR;
  const bool isFunction =
      v == GL_REPLACE || v == GL_MODULATE || v == GL_ADD || v == GL_ADD_SIGNED_ARB;
  bool valid = true;
  switch (pname) {
    case GL_TEXTURE_ENV_MODE:
      valid = v == GL_MODULATE || v == GL_REPLACE || v == GL_ADD || v == GL_COMBINE_ARB;
      env.mode = v;
      break;
    case GL_COMBINE_RGB_ARB:
      valid = isFunction;
      env.combineRgb = v;
      break;
    case GL_COMBINE_ALPHA_ARB:
      valid = isFunction;
      env.combineAlpha = v;
      break;
    case GL_SOURCE0_RGB_ARB:
    case GL_SOURCE1_RGB_ARB:
      valid = isSource;
      env.sourceRgb[pname - GL_SOURCE0_RGB_ARB] = v;
      break;
    case GL_SOURCE0_ALPHA_ARB:
    case GL_SOURCE1_ALPHA_ARB:
      valid = isSource;
      env.sourceAlpha[pname - GL_SOURCE0_ALPHA_ARB] = v;
      break;
    case GL_OPERAND0_RGB_ARB:
    case GL_OPERAND1_RGB_ARB:
      valid = isRgbOperand;
      env.operandRgb[pname - GL_OPERAND0_RGB_ARB] = v;
      break;
    case GL_OPERAND0_ALPHA_ARB:
    case GL_OPERAND1_ALPHA_ARB:
      valid = isAlphaOperand;
      env.operandAlpha[pname - GL_OPERAND0_ALPHA_ARB] = v;
      break;
    default:
      return Reject("glTexEnvi", pname);
  }
  if (!valid) return Reject("glTexEnvi", v);
  TexEnv& current = s.units[static_cast<size_t>(s.activeUnit)].env;
  // A call that changes nothing returns without flushing the batch.
  if (std::tie(current.mode, current.combineRgb, current.combineAlpha, current.sourceRgb,
               current.operandRgb, current.sourceAlpha, current.operandAlpha) ==
      std::tie(env.mode, env.combineRgb, env.combineAlpha, env.sourceRgb, env.operandRgb,
               env.sourceAlpha, env.operandAlpha))
    return;
  FlushBatch();
  current = env;
}

// Checks go in order: target, internal format, format, type, then sizes. ES always receives RGBA8.
// An RGB internal format is stored opaque even from RGBA data.
void glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
                  GLint border, GLenum format, GLenum type, const void* pixels) {
  if (target != GL_TEXTURE_2D) return Reject("glTexImage2D", target);
  if (!IsRgbInternal(internalformat) && !IsRgbaInternal(internalformat))
    return Reject("glTexImage2D", static_cast<GLenum>(internalformat));
  if (format != GL_RGBA && format != GL_RGB && format != GL_BGR)
    return Reject("glTexImage2D", format);
  if (type != GL_UNSIGNED_BYTE) return Reject("glTexImage2D", type);
  if (level < 0 || level >= 16 || width < 0 || height < 0 || border != 0)
    return RecordError(GL_INVALID_VALUE);
  FlushBatch();
  const PixelStore& p = context.pixels;
  const bool opaque = IsRgbInternal(internalformat);
  // RGBA rows with nothing to skip go up as they are; everything else is converted.
  const bool direct = format == GL_RGBA && !opaque && p.unpackRowLength == 0 &&
                      p.unpackSkipRows == 0 && p.unpackSkipPixels == 0;
  const void* data = pixels;
  // A null image skips conversion; ES then allocates the level with undefined contents, and the
  // size is still recorded.
  if (pixels != nullptr && !direct) data = ToRgba(pixels, width, height, format, opaque);
  ::glPixelStorei(GL_UNPACK_ALIGNMENT, direct ? p.unpackAlignment : 4);
  ::glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
  // Recorded under the active unit's binding, which Complete reads.
  Bound().levels[static_cast<size_t>(level)] = {width, height};
}

// Settings are only recorded here. Pack settings reach ES in glReadPixels, and unpack settings
// drive the CPU conversion, except that a direct upload passes the unpack alignment through.
void glPixelStorei(GLenum pname, GLint param) {
  PixelStore& p = context.pixels;
  GLint* field = nullptr;
  switch (pname) {
    case GL_PACK_ALIGNMENT:
      field = &p.packAlignment;
      break;
    case GL_PACK_ROW_LENGTH:
      field = &p.packRowLength;
      break;
    case GL_PACK_SKIP_ROWS:
      field = &p.packSkipRows;
      break;
    case GL_PACK_SKIP_PIXELS:
      field = &p.packSkipPixels;
      break;
    case GL_UNPACK_ALIGNMENT:
      field = &p.unpackAlignment;
      break;
    case GL_UNPACK_ROW_LENGTH:
      field = &p.unpackRowLength;
      break;
    case GL_UNPACK_SKIP_ROWS:
      field = &p.unpackSkipRows;
      break;
    case GL_UNPACK_SKIP_PIXELS:
      field = &p.unpackSkipPixels;
      break;
    default:
      return Reject("glPixelStorei", pname);
  }
  const bool alignment = pname == GL_PACK_ALIGNMENT || pname == GL_UNPACK_ALIGNMENT;
  // Alignment must be 1, 2, 4 or 8; the other settings just must not be negative.
  if (alignment ? (param != 1 && param != 2 && param != 4 && param != 8) : param < 0)
    return RecordError(GL_INVALID_VALUE);
  *field = param;
}

void glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                  void* pixels) {
  if (width < 0 || height < 0) return RecordError(GL_INVALID_VALUE);
  FlushBatch();
  const PixelStore& p = context.pixels;
  if (format == GL_RGBA && type == GL_UNSIGNED_BYTE) {
    ::glPixelStorei(GL_PACK_ALIGNMENT, p.packAlignment);
    ::glPixelStorei(GL_PACK_ROW_LENGTH, p.packRowLength);
    ::glPixelStorei(GL_PACK_SKIP_ROWS, p.packSkipRows);
    ::glPixelStorei(GL_PACK_SKIP_PIXELS, p.packSkipPixels);
    ::glReadPixels(x, y, width, height, format, type, pixels);
    return;
  }
  // Row length and skips count floats. Example: width 4, skipRows 1 and skipPixels 2 start at
  // float 6. Each pixel costs a full probe search.
  if (format == GL_DEPTH_COMPONENT && type == GL_FLOAT) {
    // Floats are 4-byte aligned whatever the alignment asks.
    const GLint rowLength = p.packRowLength > 0 ? p.packRowLength : width;
    auto* out = static_cast<GLfloat*>(pixels) + p.packSkipRows * rowLength + p.packSkipPixels;
    for (GLint row = 0; row < height; ++row)
      for (GLint column = 0; column < width; ++column)
        out[row * rowLength + column] = ProbeDepth(x + column, y + row);
    return;
  }
  // When the format is known, the type is named as the rejected value; otherwise the format is.
  Reject("glReadPixels", format == GL_RGBA || format == GL_DEPTH_COMPONENT ? type : format);
}

}  // namespace gl1
