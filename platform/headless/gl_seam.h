// gl_seam.h -- test seam of the headless platform's GL extension lookup.
#pragma once

namespace headless {

// From now on platform::GetGLExtensionProc acts as if the current context lacked
// this extension.
void HideGLExtension(const char* extension);
// Lets every extension of the context be found again.
void ShowAllGLExtensions();

}  // namespace headless
