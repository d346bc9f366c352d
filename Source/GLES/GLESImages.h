// Pictures on their way to the pipeline's textures: formats the core profile no longer has, GLU's
// scaling and its mipmap building, done on the CPU (a browser has no GLU, and GLU's own code would call the
// driver's fixed-function entry points).
#pragma once

#include "Source/OpenGLEntryPoints.h"

#include <cstdint>
#include <functional>
#include <vector>

// What a texture upload sends to the driver: an internal format it has, and the pixels in a form it
// takes. internalFormat 0: a format the pipeline cannot give.
struct TGLESImage {
    GLint internalFormat = 0;
    GLenum format = GL_RGBA, type = GL_UNSIGNED_BYTE;
    const void* pixels = nullptr;
    std::vector<std::uint8_t> storage;
    const void* Pixels() const { return storage.empty() ? pixels : storage.data(); }
};

// The upload of an image with the given internal format; `baseFormat` is set to the texture's base format
// as the shaders tell them apart (0 RGBA, 1 RGB, 2 alpha, 3 luminance, 4 luminance-alpha, 5 intensity).
// Alpha, luminance and intensity textures are kept as RGBA with their values where the shaders read them.
TGLESImage GLESImageForUpload(GLint internalFormat, GLsizei width, GLsizei height, GLenum format, GLenum type,
                              const void* pixels, int& baseFormat);

// Scales an image of unsigned bytes as GLU does (box filter over the covered area, edges wrapping, exact
// halving where the sizes halve); 0 on success, a GLU error otherwise. Rows are tightly packed but for the
// alignments given.
GLint GLESScaleImage(GLenum format, GLint widthIn, GLint heightIn, GLenum typeIn, const void* in,
                     GLint widthOut, GLint heightOut, GLenum typeOut, void* out, GLint unpackAlignment = 4,
                     GLint packAlignment = 4);

// Builds every mipmap level as GLU does (the nearest power-of-two sizes within maxSize, then each level
// scaled from the one before) and hands each to `upload` (target, level, internal format, width, height,
// format, type, pixels).
using TGLESUpload = std::function<void(GLenum, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*)>;
GLint GLESBuild2DMipmaps(GLenum target, GLint internalFormat, GLint width, GLint height, GLenum format,
                         GLenum type, const void* data, GLint maxSize, const TGLESUpload& upload);
