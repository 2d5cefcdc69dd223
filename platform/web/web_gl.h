// web_gl.h -- the platform's side of the GL 1.x subset that the show draws through in
// the browser: set up on the page's WebGL 2 context, and the multitexture entry points
// handed out by name.
#pragma once

namespace web_gl {

// After the WebGL 2 context is made current: the subset's state on it.
bool AttachContext();
void DetachContext();
// Draws what the subset still holds back, before the frame is presented.
void FinishFrame();
// The browser took the context away / gave it back (current again): the subset stops
// drawing, then makes its objects again. False when it could not.
void ContextLost();
bool ContextRestored();
// An extension's entry point, or null when the subset does not offer the extension.
void* ExtensionProc(const char* extension, const char* name);

}  // namespace web_gl
