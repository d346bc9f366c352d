// The engine's OpenGL exceptions and the error checks used around drawing.
#pragma once

#include "Toolkit/Classes.h"

// Context misuse and window-system failures ("Context not created", "Cannot alter an active context"...).
TABLETS_EXCEPTION(EGLContext, Exception);
// An OpenGL error: the GLU text of the first pending error.
TABLETS_EXCEPTION(EOpenGLError, Exception);

// Calls glGetError until it returns 0, at most seven times.
void DrainGLErrors();
// Reads glGetError; when an error is pending, drains up to seven more and raises EOpenGLError with
// gluErrorString of the first one.
void CheckGLErrors();
