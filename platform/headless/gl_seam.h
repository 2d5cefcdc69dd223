// gl_seam.h -- test seam of the headless platform's GL extension lookup, and the one
// rule both offscreen contexts (OSMesa's, and ES's under our GL 1.x subset) look
// extensions up by.
#pragma once

namespace headless {

// From now on platform::GetGLExtensionProc acts as if the current context lacked
// this extension.
void HideGLExtension(const char* extension);
// Lets every extension of the context be found again.
void ShowAllGLExtensions();

// Whether a context whose extension string is this list offers this extension, as
// the lookup should answer it: listed as a whole token, and not hidden by a test.
bool OffersGLExtension(const char* list, const char* extension);

}  // namespace headless
