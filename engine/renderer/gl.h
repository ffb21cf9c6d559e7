// The OpenGL ES 3.0 entry points: native GLES through EGL, or WebGL2 in the wasm build.
#pragma once

#include <GLES3/gl3.h>
#ifdef __EMSCRIPTEN__
#include <webgl/webgl2.h>
#endif
