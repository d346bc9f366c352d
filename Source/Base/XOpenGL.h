// Texture-coordinate routing: geometry sends its texture coordinates through the Routed* entry points,
// and a process-wide mode decides where they go: nowhere, to unit 0, to units 0 and 1, to unit 1 only,
// or to a list of units. The same geometry, compiled once into a display list, so feeds whichever units
// the material in force uses; selection passes route to nowhere.
//
// A mode switch rebinds the fifteen entry points once, so a vertex costs one indirect call and no test
// of the mode. The state starts in mtcmNull. Main thread only; the calls need a current context.
#pragma once

#include "Source/OpenGLEntryPoints.h"

#include <vector>

enum TMapTexCoordMode { mtcmUndefined, mtcmNull, mtcmMain, mtcmDual, mtcmSecond, mtcmArbitrary };

// The implementations bound for the current mode, one per routed entry point.
struct TRoutedEntryPoints {
    void (*TexCoord2f)(GLfloat s, GLfloat t);
    void (*TexCoord2fv)(const GLfloat* v);
    void (*TexCoord3f)(GLfloat s, GLfloat t, GLfloat r);
    void (*TexCoord3fv)(const GLfloat* v);
    void (*TexCoord4f)(GLfloat s, GLfloat t, GLfloat r, GLfloat q);
    void (*TexCoord4fv)(const GLfloat* v);
    void (*TexGenf)(GLenum coord, GLenum pname, GLfloat param);
    void (*TexGenfv)(GLenum coord, GLenum pname, const GLfloat* params);
    void (*TexGeni)(GLenum coord, GLenum pname, GLint param);
    void (*TexGeniv)(GLenum coord, GLenum pname, const GLint* params);
    void (*TexCoordPointer)(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer);
    void (*EnableClientState)(GLenum array);
    void (*DisableClientState)(GLenum array);
    void (*Enable)(GLenum cap);
    void (*Disable)(GLenum cap);
};

namespace xgl_detail {
extern TRoutedEntryPoints routed;
}

// Each takes the arguments of the OpenGL function of the same name.
inline void RoutedTexCoord2f(GLfloat s, GLfloat t) {
    xgl_detail::routed.TexCoord2f(s, t);
}
inline void RoutedTexCoord2fv(const GLfloat* v) {
    xgl_detail::routed.TexCoord2fv(v);
}
inline void RoutedTexCoord3f(GLfloat s, GLfloat t, GLfloat r) {
    xgl_detail::routed.TexCoord3f(s, t, r);
}
inline void RoutedTexCoord3fv(const GLfloat* v) {
    xgl_detail::routed.TexCoord3fv(v);
}
inline void RoutedTexCoord4f(GLfloat s, GLfloat t, GLfloat r, GLfloat q) {
    xgl_detail::routed.TexCoord4f(s, t, r, q);
}
inline void RoutedTexCoord4fv(const GLfloat* v) {
    xgl_detail::routed.TexCoord4fv(v);
}
inline void RoutedTexGenf(GLenum coord, GLenum pname, GLfloat param) {
    xgl_detail::routed.TexGenf(coord, pname, param);
}
inline void RoutedTexGenfv(GLenum coord, GLenum pname, const GLfloat* params) {
    xgl_detail::routed.TexGenfv(coord, pname, params);
}
inline void RoutedTexGeni(GLenum coord, GLenum pname, GLint param) {
    xgl_detail::routed.TexGeni(coord, pname, param);
}
inline void RoutedTexGeniv(GLenum coord, GLenum pname, const GLint* params) {
    xgl_detail::routed.TexGeniv(coord, pname, params);
}
inline void RoutedTexCoordPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
    xgl_detail::routed.TexCoordPointer(size, type, stride, pointer);
}
inline void RoutedEnableClientState(GLenum array) {
    xgl_detail::routed.EnableClientState(array);
}
inline void RoutedDisableClientState(GLenum array) {
    xgl_detail::routed.DisableClientState(array);
}
inline void RoutedEnable(GLenum cap) {
    xgl_detail::routed.Enable(cap);
}
inline void RoutedDisable(GLenum cap) {
    xgl_detail::routed.Disable(cap);
}

// Select a mode (inside a routing block, only remember it). The modes that reach unit 1 or a unit list
// need GL_ARB_multitexture, else "Assertion failure".
void RouteTexCoordsToNull();
void RouteTexCoordsToMain();
void RouteTexCoordsToDual();
void RouteTexCoordsToSecond();
// Stores the unit list (GL_TEXTURE0_ARB + i each), then selects mtcmArbitrary.
void RouteTexCoordsToUnits(const std::vector<GLenum>& units);
// Units GL_TEXTURE0_ARB + i for every set bit i of the low 8 bits, in rising order.
void RouteTexCoordsToUnitMask(unsigned mask);
// Adds the units of `mask` to those of the mode in force (the pending one inside a block); "Assertion
// failure" in a mode without units.
void AddRoutedUnits(unsigned mask);

// Routing blocks nest; only the last mode requested inside takes effect, at the closing EndRouting.
void BeginRouting();
void EndRouting();

TMapTexCoordMode CurrentTexCoordMode();
const std::vector<GLenum>& RoutedUnits();
