// gl_seam.cpp -- which extensions the headless contexts offer: their own list, less
// those a test has hidden.
#include "platform/headless/gl_seam.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string> hiddenExtensions;

// Whether the extension string lists this exact token.
bool ListsExtension(std::string_view list, std::string_view extension) {
  if (extension.empty()) return false;
  while (!list.empty()) {
    const size_t space = list.find(' ');
    if (list.substr(0, space) == extension) return true;
    if (space == std::string_view::npos) break;
    list.remove_prefix(space + 1);
  }
  return false;
}

}  // namespace

namespace headless {

void HideGLExtension(const char* extension) {
  if (extension != nullptr) hiddenExtensions.emplace_back(extension);
}

void ShowAllGLExtensions() { hiddenExtensions.clear(); }

bool OffersGLExtension(const char* list, const char* extension) {
  if (list == nullptr || extension == nullptr) return false;
  if (std::find(hiddenExtensions.begin(), hiddenExtensions.end(), extension) !=
      hiddenExtensions.end()) {
    return false;
  }
  return ListsExtension(list, extension);
}

}  // namespace headless
