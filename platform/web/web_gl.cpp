// web_gl.cpp -- the platform's side of the GL 1.x subset in the browser: the subset's
// state made on the page's WebGL 2 context, and its functions handed out by name.
#include "platform/web/web_gl.h"

#include <string_view>

#include "gl1/gl1.h"

namespace web_gl {
namespace {

bool started = false;

// True when the space-separated list names the extension exactly.
bool ListsExtension(std::string_view list, std::string_view extension) {
  while (!list.empty()) {
    const size_t end = list.find(' ');
    if (list.substr(0, end) == extension) return true;
    if (end == std::string_view::npos) break;
    list.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace

bool AttachContext() {
  started = gl1::Start();
  return started;
}

void DetachContext() {
  if (started) gl1::Stop();
  started = false;
}

void FinishFrame() {
  if (started) gl1::FinishFrame();
}

void ContextLost() {
  if (started) gl1::ContextLost();
}

// Not started yet: Start() makes everything on the restored context in its time.
bool ContextRestored() { return !started || gl1::Restore(); }

void* ExtensionProc(const char* extension, const char* name) {
  if (!started || extension == nullptr || name == nullptr) return nullptr;
  const auto* list = reinterpret_cast<const char*>(gl1::glGetString(GL_EXTENSIONS));
  if (list == nullptr || !ListsExtension(list, extension)) return nullptr;
  return gl1::LookUpFunction(name);
}

}  // namespace web_gl
