// The OpenGL error checks.
#include "Source/GLErrors.h"

#include "Source/OpenGLEntryPoints.h"

void DrainGLErrors() {
    // Bounded: a lost context may report an error forever.
    for (int i = 0; i < 7; ++i)
        if (gl::GetError() == GL_NO_ERROR) return;
}

void CheckGLErrors() {
    GLenum first = gl::GetError();
    if (first == GL_NO_ERROR) return;
    for (int i = 0; i < 7; ++i)
        if (gl::GetError() == GL_NO_ERROR) break;
    const GLubyte* text = glu::ErrorString(first);
    throw EOpenGLError(text ? reinterpret_cast<const char*>(text) : Format("OpenGL error 0x%X", first));
}
