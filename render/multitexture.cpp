// multitexture.cpp -- the two ARB_multitexture entry points, resolved once at start-up.
#include "render/multitexture.h"

MultitextureEntryPoints multitexture;

void LookUpMultitextureEntryPoints() {}
