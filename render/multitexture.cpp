// multitexture.cpp -- the two ARB_multitexture entry points, resolved once at start-up.
//
// Stands on the platform's extension lookup (platform/platform.h), which answers null
// for a function whose extension the current context does not offer; that is what
// lets a driver without multitexturing reach the failure path below.
#include "render/multitexture.h"

#include "platform/platform.h"

MultitextureEntryPoints multitexture;

void LookUpMultitextureEntryPoints() {
  multitexture.glActiveTextureARB = reinterpret_cast<PFNGLACTIVETEXTUREARBPROC>(
      platform::GetGLExtensionProc("GL_ARB_multitexture", "glActiveTextureARB"));
  multitexture.glMultiTexCoord2fARB = reinterpret_cast<PFNGLMULTITEXCOORD2FARBPROC>(
      platform::GetGLExtensionProc("GL_ARB_multitexture", "glMultiTexCoord2fARB"));
  if (multitexture.glActiveTextureARB != nullptr && multitexture.glMultiTexCoord2fARB != nullptr)
    return;
  // Start-up carries on; the main loop takes the quit request before the first
  // frame, so nothing ever calls through a null pointer.
  platform::MessageBox("no multitexturing support", "Error", platform::MB_OK);
  platform::PostQuitMessage(0);
}

void CombineWithPreviousUnit(GLenum function) {
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, static_cast<GLint>(function));
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_PREVIOUS_ARB);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_TEXTURE);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
}
