// gl.h -- OpenGL 1.x with GLU and the extension tokens the scenes use.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
