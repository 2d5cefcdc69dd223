// web_gl.cpp -- the platform's side of the GL 1.x subset in the browser.
#include "platform/web/web_gl.h"

#include <emscripten/html5_webgl.h>

#include <cstring>

namespace web_gl {

bool AttachContext() { return true; }
void DetachContext() {}

void* ExtensionProc(const char* extension, const char* name) {
  if (std::strcmp(extension, "GL_ARB_multitexture") != 0) return nullptr;
  return emscripten_webgl_get_proc_address(name);
}

}  // namespace web_gl
