// overlay.h -- a textured, additively blended square in normalised device coordinates.
#pragma once

#include "render/gl.h"

void DrawOverlay(GLuint texture, float intensity, float halfSize, float centerX, float centerY,
                 float depth);
