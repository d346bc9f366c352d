// The one list of every OpenGL and GLU function the engine may call. Each entry is
//   X(kind, return type, name without prefix, (parameters), (argument names), "argument kinds")
// kind GL11 (OpenGL 1.1, taken from the library itself), GLLATER (1.2 to 1.5 and extensions, looked up
// by name and possibly absent) or GLU. The argument kinds tell the recording table how to log each
// argument, one space-separated token per argument:
//   n  a plain number, shown as its C type prints      e  an enumerant, shown by name
//   E  an int that usually holds an enumerant (names from 0x100 up, small values as numbers)
//   P  a primitive mode (GL_POINTS ... GL_POLYGON)     B  a blend factor (GL_ZERO, GL_ONE, ...)
//   x  a bit mask, shown as GL_..._BIT names           b  a boolean (GL_TRUE / GL_FALSE)
//   *N a pointer to N values, copied                   *P a pointer whose count follows the pname before it
//   *C a pointer to as many values as argument 0 says  p  a pointer that is not followed (data, arrays)
//   o  an output pointer (the recording table answers through it)
//   Iwhft  image data sized by the arguments at indexes w, h, f(ormat), t(ype), copied as bytes
#pragma once

// clang-format off
#define TABLETS_GL11_ENTRY_POINTS(X) \
    X(GL11, void, ClearIndex, (GLfloat c), (c), "n") \
    X(GL11, void, ClearColor, (GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha), (red, green, blue, alpha), "n n n n") \
    X(GL11, void, Clear, (GLbitfield mask), (mask), "x") \
    X(GL11, void, IndexMask, (GLuint mask), (mask), "n") \
    X(GL11, void, ColorMask, (GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha), (red, green, blue, alpha), "b b b b") \
    X(GL11, void, AlphaFunc, (GLenum func, GLclampf ref), (func, ref), "e n") \
    X(GL11, void, BlendFunc, (GLenum sfactor, GLenum dfactor), (sfactor, dfactor), "B B") \
    X(GL11, void, LogicOp, (GLenum opcode), (opcode), "e") \
    X(GL11, void, CullFace, (GLenum mode), (mode), "e") \
    X(GL11, void, FrontFace, (GLenum mode), (mode), "e") \
    X(GL11, void, PointSize, (GLfloat size), (size), "n") \
    X(GL11, void, LineWidth, (GLfloat width), (width), "n") \
    X(GL11, void, LineStipple, (GLint factor, GLushort pattern), (factor, pattern), "n n") \
    X(GL11, void, PolygonMode, (GLenum face, GLenum mode), (face, mode), "e e") \
    X(GL11, void, PolygonOffset, (GLfloat factor, GLfloat units), (factor, units), "n n") \
    X(GL11, void, PolygonStipple, (const GLubyte *mask), (mask), "p") \
    X(GL11, void, GetPolygonStipple, (GLubyte *mask), (mask), "o") \
    X(GL11, void, EdgeFlag, (GLboolean flag), (flag), "b") \
    X(GL11, void, EdgeFlagv, (const GLboolean *flag), (flag), "*1") \
    X(GL11, void, Scissor, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height), "n n n n") \
    X(GL11, void, ClipPlane, (GLenum plane, const GLdouble *equation), (plane, equation), "e p") \
    X(GL11, void, GetClipPlane, (GLenum plane, GLdouble *equation), (plane, equation), "e o") \
    X(GL11, void, DrawBuffer, (GLenum mode), (mode), "e") \
    X(GL11, void, ReadBuffer, (GLenum mode), (mode), "e") \
    X(GL11, void, Enable, (GLenum cap), (cap), "e") \
    X(GL11, void, Disable, (GLenum cap), (cap), "e") \
    X(GL11, GLboolean, IsEnabled, (GLenum cap), (cap), "e") \
    X(GL11, void, EnableClientState, (GLenum cap), (cap), "e") \
    X(GL11, void, DisableClientState, (GLenum cap), (cap), "e") \
    X(GL11, void, GetBooleanv, (GLenum pname, GLboolean *params), (pname, params), "e o") \
    X(GL11, void, GetDoublev, (GLenum pname, GLdouble *params), (pname, params), "e o") \
    X(GL11, void, GetFloatv, (GLenum pname, GLfloat *params), (pname, params), "e o") \
    X(GL11, void, GetIntegerv, (GLenum pname, GLint *params), (pname, params), "e o") \
    X(GL11, void, PushAttrib, (GLbitfield mask), (mask), "x") \
    X(GL11, void, PopAttrib, (), (), "") \
    X(GL11, void, PushClientAttrib, (GLbitfield mask), (mask), "x") \
    X(GL11, void, PopClientAttrib, (), (), "") \
    X(GL11, GLint, RenderMode, (GLenum mode), (mode), "e") \
    X(GL11, GLenum, GetError, (), (), "") \
    X(GL11, const GLubyte *, GetString, (GLenum name), (name), "e") \
    X(GL11, void, Finish, (), (), "") \
    X(GL11, void, Flush, (), (), "") \
    X(GL11, void, Hint, (GLenum target, GLenum mode), (target, mode), "e e") \
    X(GL11, void, ClearDepth, (GLclampd depth), (depth), "n") \
    X(GL11, void, DepthFunc, (GLenum func), (func), "e") \
    X(GL11, void, DepthMask, (GLboolean flag), (flag), "b") \
    X(GL11, void, DepthRange, (GLclampd near_val, GLclampd far_val), (near_val, far_val), "n n") \
    X(GL11, void, ClearAccum, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha), (red, green, blue, alpha), "n n n n") \
    X(GL11, void, Accum, (GLenum op, GLfloat value), (op, value), "e n") \
    X(GL11, void, MatrixMode, (GLenum mode), (mode), "e") \
    X(GL11, void, Ortho, (GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble near_val, GLdouble far_val), (left, right, bottom, top, near_val, far_val), "n n n n n n") \
    X(GL11, void, Frustum, (GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble near_val, GLdouble far_val), (left, right, bottom, top, near_val, far_val), "n n n n n n") \
    X(GL11, void, Viewport, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height), "n n n n") \
    X(GL11, void, PushMatrix, (), (), "") \
    X(GL11, void, PopMatrix, (), (), "") \
    X(GL11, void, LoadIdentity, (), (), "") \
    X(GL11, void, LoadMatrixd, (const GLdouble *m), (m), "*16") \
    X(GL11, void, LoadMatrixf, (const GLfloat *m), (m), "*16") \
    X(GL11, void, MultMatrixd, (const GLdouble *m), (m), "*16") \
    X(GL11, void, MultMatrixf, (const GLfloat *m), (m), "*16") \
    X(GL11, void, Rotated, (GLdouble angle, GLdouble x, GLdouble y, GLdouble z), (angle, x, y, z), "n n n n") \
    X(GL11, void, Rotatef, (GLfloat angle, GLfloat x, GLfloat y, GLfloat z), (angle, x, y, z), "n n n n") \
    X(GL11, void, Scaled, (GLdouble x, GLdouble y, GLdouble z), (x, y, z), "n n n") \
    X(GL11, void, Scalef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z), "n n n") \
    X(GL11, void, Translated, (GLdouble x, GLdouble y, GLdouble z), (x, y, z), "n n n") \
    X(GL11, void, Translatef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z), "n n n") \
    X(GL11, GLboolean, IsList, (GLuint list), (list), "n") \
    X(GL11, void, DeleteLists, (GLuint list, GLsizei range), (list, range), "n n") \
    X(GL11, GLuint, GenLists, (GLsizei range), (range), "n") \
    X(GL11, void, NewList, (GLuint list, GLenum mode), (list, mode), "n e") \
    X(GL11, void, EndList, (), (), "") \
    X(GL11, void, CallList, (GLuint list), (list), "n") \
    X(GL11, void, CallLists, (GLsizei n, GLenum type, const GLvoid *lists), (n, type, lists), "n e p") \
    X(GL11, void, ListBase, (GLuint base), (base), "n") \
    X(GL11, void, Begin, (GLenum mode), (mode), "P") \
    X(GL11, void, End, (), (), "") \
    X(GL11, void, Vertex2d, (GLdouble x, GLdouble y), (x, y), "n n") \
    X(GL11, void, Vertex2f, (GLfloat x, GLfloat y), (x, y), "n n") \
    X(GL11, void, Vertex2i, (GLint x, GLint y), (x, y), "n n") \
    X(GL11, void, Vertex2s, (GLshort x, GLshort y), (x, y), "n n") \
    X(GL11, void, Vertex3d, (GLdouble x, GLdouble y, GLdouble z), (x, y, z), "n n n") \
    X(GL11, void, Vertex3f, (GLfloat x, GLfloat y, GLfloat z), (x, y, z), "n n n") \
    X(GL11, void, Vertex3i, (GLint x, GLint y, GLint z), (x, y, z), "n n n") \
    X(GL11, void, Vertex3s, (GLshort x, GLshort y, GLshort z), (x, y, z), "n n n") \
    X(GL11, void, Vertex4d, (GLdouble x, GLdouble y, GLdouble z, GLdouble w), (x, y, z, w), "n n n n") \
    X(GL11, void, Vertex4f, (GLfloat x, GLfloat y, GLfloat z, GLfloat w), (x, y, z, w), "n n n n") \
    X(GL11, void, Vertex4i, (GLint x, GLint y, GLint z, GLint w), (x, y, z, w), "n n n n") \
    X(GL11, void, Vertex4s, (GLshort x, GLshort y, GLshort z, GLshort w), (x, y, z, w), "n n n n") \
    X(GL11, void, Vertex2dv, (const GLdouble *v), (v), "*2") \
    X(GL11, void, Vertex2fv, (const GLfloat *v), (v), "*2") \
    X(GL11, void, Vertex2iv, (const GLint *v), (v), "*2") \
    X(GL11, void, Vertex2sv, (const GLshort *v), (v), "*2") \
    X(GL11, void, Vertex3dv, (const GLdouble *v), (v), "*3") \
    X(GL11, void, Vertex3fv, (const GLfloat *v), (v), "*3") \
    X(GL11, void, Vertex3iv, (const GLint *v), (v), "*3") \
    X(GL11, void, Vertex3sv, (const GLshort *v), (v), "*3") \
    X(GL11, void, Vertex4dv, (const GLdouble *v), (v), "*4") \
    X(GL11, void, Vertex4fv, (const GLfloat *v), (v), "*4") \
    X(GL11, void, Vertex4iv, (const GLint *v), (v), "*4") \
    X(GL11, void, Vertex4sv, (const GLshort *v), (v), "*4") \
    X(GL11, void, Normal3b, (GLbyte nx, GLbyte ny, GLbyte nz), (nx, ny, nz), "n n n") \
    X(GL11, void, Normal3d, (GLdouble nx, GLdouble ny, GLdouble nz), (nx, ny, nz), "n n n") \
    X(GL11, void, Normal3f, (GLfloat nx, GLfloat ny, GLfloat nz), (nx, ny, nz), "n n n") \
    X(GL11, void, Normal3i, (GLint nx, GLint ny, GLint nz), (nx, ny, nz), "n n n") \
    X(GL11, void, Normal3s, (GLshort nx, GLshort ny, GLshort nz), (nx, ny, nz), "n n n") \
    X(GL11, void, Normal3bv, (const GLbyte *v), (v), "*3") \
    X(GL11, void, Normal3dv, (const GLdouble *v), (v), "*3") \
    X(GL11, void, Normal3fv, (const GLfloat *v), (v), "*3") \
    X(GL11, void, Normal3iv, (const GLint *v), (v), "*3") \
    X(GL11, void, Normal3sv, (const GLshort *v), (v), "*3") \
    X(GL11, void, Indexd, (GLdouble c), (c), "n") \
    X(GL11, void, Indexf, (GLfloat c), (c), "n") \
    X(GL11, void, Indexi, (GLint c), (c), "n") \
    X(GL11, void, Indexs, (GLshort c), (c), "n") \
    X(GL11, void, Indexub, (GLubyte c), (c), "n") \
    X(GL11, void, Indexdv, (const GLdouble *c), (c), "*1") \
    X(GL11, void, Indexfv, (const GLfloat *c), (c), "*1") \
    X(GL11, void, Indexiv, (const GLint *c), (c), "*1") \
    X(GL11, void, Indexsv, (const GLshort *c), (c), "*1") \
    X(GL11, void, Indexubv, (const GLubyte *c), (c), "*1") \
    X(GL11, void, Color3b, (GLbyte red, GLbyte green, GLbyte blue), (red, green, blue), "n n n") \
    X(GL11, void, Color3d, (GLdouble red, GLdouble green, GLdouble blue), (red, green, blue), "n n n") \
    X(GL11, void, Color3f, (GLfloat red, GLfloat green, GLfloat blue), (red, green, blue), "n n n") \
    X(GL11, void, Color3i, (GLint red, GLint green, GLint blue), (red, green, blue), "n n n") \
    X(GL11, void, Color3s, (GLshort red, GLshort green, GLshort blue), (red, green, blue), "n n n") \
    X(GL11, void, Color3ub, (GLubyte red, GLubyte green, GLubyte blue), (red, green, blue), "n n n") \
    X(GL11, void, Color3ui, (GLuint red, GLuint green, GLuint blue), (red, green, blue), "n n n") \
    X(GL11, void, Color3us, (GLushort red, GLushort green, GLushort blue), (red, green, blue), "n n n") \
    X(GL11, void, Color4b, (GLbyte red, GLbyte green, GLbyte blue, GLbyte alpha), (red, green, blue, alpha), "n n n n") \
    X(GL11, void, Color4d, (GLdouble red, GLdouble green, GLdouble blue, GLdouble alpha), (red, green, blue, alpha), "n n n n") \
    X(GL11, void, Color4f, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha), (red, green, blue, alpha), "n n n n") \
    X(GL11, void, Color4i, (GLint red, GLint green, GLint blue, GLint alpha), (red, green, blue, alpha), "n n n n") \
    X(GL11, void, Color4s, (GLshort red, GLshort green, GLshort blue, GLshort alpha), (red, green, blue, alpha), "n n n n") \
    X(GL11, void, Color4ub, (GLubyte red, GLubyte green, GLubyte blue, GLubyte alpha), (red, green, blue, alpha), "n n n n") \
    X(GL11, void, Color4ui, (GLuint red, GLuint green, GLuint blue, GLuint alpha), (red, green, blue, alpha), "n n n n") \
    X(GL11, void, Color4us, (GLushort red, GLushort green, GLushort blue, GLushort alpha), (red, green, blue, alpha), "n n n n") \
    X(GL11, void, Color3bv, (const GLbyte *v), (v), "*3") \
    X(GL11, void, Color3dv, (const GLdouble *v), (v), "*3") \
    X(GL11, void, Color3fv, (const GLfloat *v), (v), "*3") \
    X(GL11, void, Color3iv, (const GLint *v), (v), "*3") \
    X(GL11, void, Color3sv, (const GLshort *v), (v), "*3") \
    X(GL11, void, Color3ubv, (const GLubyte *v), (v), "*3") \
    X(GL11, void, Color3uiv, (const GLuint *v), (v), "*3") \
    X(GL11, void, Color3usv, (const GLushort *v), (v), "*3") \
    X(GL11, void, Color4bv, (const GLbyte *v), (v), "*4") \
    X(GL11, void, Color4dv, (const GLdouble *v), (v), "*4") \
    X(GL11, void, Color4fv, (const GLfloat *v), (v), "*4") \
    X(GL11, void, Color4iv, (const GLint *v), (v), "*4") \
    X(GL11, void, Color4sv, (const GLshort *v), (v), "*4") \
    X(GL11, void, Color4ubv, (const GLubyte *v), (v), "*4") \
    X(GL11, void, Color4uiv, (const GLuint *v), (v), "*4") \
    X(GL11, void, Color4usv, (const GLushort *v), (v), "*4") \
    X(GL11, void, TexCoord1d, (GLdouble s), (s), "n") \
    X(GL11, void, TexCoord1f, (GLfloat s), (s), "n") \
    X(GL11, void, TexCoord1i, (GLint s), (s), "n") \
    X(GL11, void, TexCoord1s, (GLshort s), (s), "n") \
    X(GL11, void, TexCoord2d, (GLdouble s, GLdouble t), (s, t), "n n") \
    X(GL11, void, TexCoord2f, (GLfloat s, GLfloat t), (s, t), "n n") \
    X(GL11, void, TexCoord2i, (GLint s, GLint t), (s, t), "n n") \
    X(GL11, void, TexCoord2s, (GLshort s, GLshort t), (s, t), "n n") \
    X(GL11, void, TexCoord3d, (GLdouble s, GLdouble t, GLdouble r), (s, t, r), "n n n") \
    X(GL11, void, TexCoord3f, (GLfloat s, GLfloat t, GLfloat r), (s, t, r), "n n n") \
    X(GL11, void, TexCoord3i, (GLint s, GLint t, GLint r), (s, t, r), "n n n") \
    X(GL11, void, TexCoord3s, (GLshort s, GLshort t, GLshort r), (s, t, r), "n n n") \
    X(GL11, void, TexCoord4d, (GLdouble s, GLdouble t, GLdouble r, GLdouble q), (s, t, r, q), "n n n n") \
    X(GL11, void, TexCoord4f, (GLfloat s, GLfloat t, GLfloat r, GLfloat q), (s, t, r, q), "n n n n") \
    X(GL11, void, TexCoord4i, (GLint s, GLint t, GLint r, GLint q), (s, t, r, q), "n n n n") \
    X(GL11, void, TexCoord4s, (GLshort s, GLshort t, GLshort r, GLshort q), (s, t, r, q), "n n n n") \
    X(GL11, void, TexCoord1dv, (const GLdouble *v), (v), "*1") \
    X(GL11, void, TexCoord1fv, (const GLfloat *v), (v), "*1") \
    X(GL11, void, TexCoord1iv, (const GLint *v), (v), "*1") \
    X(GL11, void, TexCoord1sv, (const GLshort *v), (v), "*1") \
    X(GL11, void, TexCoord2dv, (const GLdouble *v), (v), "*2") \
    X(GL11, void, TexCoord2fv, (const GLfloat *v), (v), "*2") \
    X(GL11, void, TexCoord2iv, (const GLint *v), (v), "*2") \
    X(GL11, void, TexCoord2sv, (const GLshort *v), (v), "*2") \
    X(GL11, void, TexCoord3dv, (const GLdouble *v), (v), "*3") \
    X(GL11, void, TexCoord3fv, (const GLfloat *v), (v), "*3") \
    X(GL11, void, TexCoord3iv, (const GLint *v), (v), "*3") \
    X(GL11, void, TexCoord3sv, (const GLshort *v), (v), "*3") \
    X(GL11, void, TexCoord4dv, (const GLdouble *v), (v), "*4") \
    X(GL11, void, TexCoord4fv, (const GLfloat *v), (v), "*4") \
    X(GL11, void, TexCoord4iv, (const GLint *v), (v), "*4") \
    X(GL11, void, TexCoord4sv, (const GLshort *v), (v), "*4") \
    X(GL11, void, RasterPos2d, (GLdouble x, GLdouble y), (x, y), "n n") \
    X(GL11, void, RasterPos2f, (GLfloat x, GLfloat y), (x, y), "n n") \
    X(GL11, void, RasterPos2i, (GLint x, GLint y), (x, y), "n n") \
    X(GL11, void, RasterPos2s, (GLshort x, GLshort y), (x, y), "n n") \
    X(GL11, void, RasterPos3d, (GLdouble x, GLdouble y, GLdouble z), (x, y, z), "n n n") \
    X(GL11, void, RasterPos3f, (GLfloat x, GLfloat y, GLfloat z), (x, y, z), "n n n") \
    X(GL11, void, RasterPos3i, (GLint x, GLint y, GLint z), (x, y, z), "n n n") \
    X(GL11, void, RasterPos3s, (GLshort x, GLshort y, GLshort z), (x, y, z), "n n n") \
    X(GL11, void, RasterPos4d, (GLdouble x, GLdouble y, GLdouble z, GLdouble w), (x, y, z, w), "n n n n") \
    X(GL11, void, RasterPos4f, (GLfloat x, GLfloat y, GLfloat z, GLfloat w), (x, y, z, w), "n n n n") \
    X(GL11, void, RasterPos4i, (GLint x, GLint y, GLint z, GLint w), (x, y, z, w), "n n n n") \
    X(GL11, void, RasterPos4s, (GLshort x, GLshort y, GLshort z, GLshort w), (x, y, z, w), "n n n n") \
    X(GL11, void, RasterPos2dv, (const GLdouble *v), (v), "*2") \
    X(GL11, void, RasterPos2fv, (const GLfloat *v), (v), "*2") \
    X(GL11, void, RasterPos2iv, (const GLint *v), (v), "*2") \
    X(GL11, void, RasterPos2sv, (const GLshort *v), (v), "*2") \
    X(GL11, void, RasterPos3dv, (const GLdouble *v), (v), "*3") \
    X(GL11, void, RasterPos3fv, (const GLfloat *v), (v), "*3") \
    X(GL11, void, RasterPos3iv, (const GLint *v), (v), "*3") \
    X(GL11, void, RasterPos3sv, (const GLshort *v), (v), "*3") \
    X(GL11, void, RasterPos4dv, (const GLdouble *v), (v), "*4") \
    X(GL11, void, RasterPos4fv, (const GLfloat *v), (v), "*4") \
    X(GL11, void, RasterPos4iv, (const GLint *v), (v), "*4") \
    X(GL11, void, RasterPos4sv, (const GLshort *v), (v), "*4") \
    X(GL11, void, Rectd, (GLdouble x1, GLdouble y1, GLdouble x2, GLdouble y2), (x1, y1, x2, y2), "n n n n") \
    X(GL11, void, Rectf, (GLfloat x1, GLfloat y1, GLfloat x2, GLfloat y2), (x1, y1, x2, y2), "n n n n") \
    X(GL11, void, Recti, (GLint x1, GLint y1, GLint x2, GLint y2), (x1, y1, x2, y2), "n n n n") \
    X(GL11, void, Rects, (GLshort x1, GLshort y1, GLshort x2, GLshort y2), (x1, y1, x2, y2), "n n n n") \
    X(GL11, void, Rectdv, (const GLdouble *v1, const GLdouble *v2), (v1, v2), "*2 *2") \
    X(GL11, void, Rectfv, (const GLfloat *v1, const GLfloat *v2), (v1, v2), "*2 *2") \
    X(GL11, void, Rectiv, (const GLint *v1, const GLint *v2), (v1, v2), "*2 *2") \
    X(GL11, void, Rectsv, (const GLshort *v1, const GLshort *v2), (v1, v2), "*2 *2") \
    X(GL11, void, VertexPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid *ptr), (size, type, stride, ptr), "n e n p") \
    X(GL11, void, NormalPointer, (GLenum type, GLsizei stride, const GLvoid *ptr), (type, stride, ptr), "e n p") \
    X(GL11, void, ColorPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid *ptr), (size, type, stride, ptr), "n e n p") \
    X(GL11, void, IndexPointer, (GLenum type, GLsizei stride, const GLvoid *ptr), (type, stride, ptr), "e n p") \
    X(GL11, void, TexCoordPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid *ptr), (size, type, stride, ptr), "n e n p") \
    X(GL11, void, EdgeFlagPointer, (GLsizei stride, const GLvoid *ptr), (stride, ptr), "n p") \
    X(GL11, void, GetPointerv, (GLenum pname, GLvoid **params), (pname, params), "e o") \
    X(GL11, void, ArrayElement, (GLint i), (i), "n") \
    X(GL11, void, DrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count), "P n n") \
    X(GL11, void, DrawElements, (GLenum mode, GLsizei count, GLenum type, const GLvoid *indices), (mode, count, type, indices), "P n e p") \
    X(GL11, void, InterleavedArrays, (GLenum format, GLsizei stride, const GLvoid *pointer), (format, stride, pointer), "e n p") \
    X(GL11, void, ShadeModel, (GLenum mode), (mode), "e") \
    X(GL11, void, Lightf, (GLenum light, GLenum pname, GLfloat param), (light, pname, param), "e e n") \
    X(GL11, void, Lighti, (GLenum light, GLenum pname, GLint param), (light, pname, param), "e e n") \
    X(GL11, void, Lightfv, (GLenum light, GLenum pname, const GLfloat *params), (light, pname, params), "e e *P") \
    X(GL11, void, Lightiv, (GLenum light, GLenum pname, const GLint *params), (light, pname, params), "e e *P") \
    X(GL11, void, GetLightfv, (GLenum light, GLenum pname, GLfloat *params), (light, pname, params), "e e o") \
    X(GL11, void, GetLightiv, (GLenum light, GLenum pname, GLint *params), (light, pname, params), "e e o") \
    X(GL11, void, LightModelf, (GLenum pname, GLfloat param), (pname, param), "e n") \
    X(GL11, void, LightModeli, (GLenum pname, GLint param), (pname, param), "e E") \
    X(GL11, void, LightModelfv, (GLenum pname, const GLfloat *params), (pname, params), "e *P") \
    X(GL11, void, LightModeliv, (GLenum pname, const GLint *params), (pname, params), "e *P") \
    X(GL11, void, Materialf, (GLenum face, GLenum pname, GLfloat param), (face, pname, param), "e e n") \
    X(GL11, void, Materiali, (GLenum face, GLenum pname, GLint param), (face, pname, param), "e e n") \
    X(GL11, void, Materialfv, (GLenum face, GLenum pname, const GLfloat *params), (face, pname, params), "e e *P") \
    X(GL11, void, Materialiv, (GLenum face, GLenum pname, const GLint *params), (face, pname, params), "e e *P") \
    X(GL11, void, GetMaterialfv, (GLenum face, GLenum pname, GLfloat *params), (face, pname, params), "e e o") \
    X(GL11, void, GetMaterialiv, (GLenum face, GLenum pname, GLint *params), (face, pname, params), "e e o") \
    X(GL11, void, ColorMaterial, (GLenum face, GLenum mode), (face, mode), "e e") \
    X(GL11, void, PixelZoom, (GLfloat xfactor, GLfloat yfactor), (xfactor, yfactor), "n n") \
    X(GL11, void, PixelStoref, (GLenum pname, GLfloat param), (pname, param), "e n") \
    X(GL11, void, PixelStorei, (GLenum pname, GLint param), (pname, param), "e E") \
    X(GL11, void, PixelTransferf, (GLenum pname, GLfloat param), (pname, param), "e n") \
    X(GL11, void, PixelTransferi, (GLenum pname, GLint param), (pname, param), "e n") \
    X(GL11, void, PixelMapfv, (GLenum map, GLsizei mapsize, const GLfloat *values), (map, mapsize, values), "e n p") \
    X(GL11, void, PixelMapuiv, (GLenum map, GLsizei mapsize, const GLuint *values), (map, mapsize, values), "e n p") \
    X(GL11, void, PixelMapusv, (GLenum map, GLsizei mapsize, const GLushort *values), (map, mapsize, values), "e n p") \
    X(GL11, void, GetPixelMapfv, (GLenum map, GLfloat *values), (map, values), "e o") \
    X(GL11, void, GetPixelMapuiv, (GLenum map, GLuint *values), (map, values), "e o") \
    X(GL11, void, GetPixelMapusv, (GLenum map, GLushort *values), (map, values), "e o") \
    X(GL11, void, Bitmap, (GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove, GLfloat ymove, const GLubyte *bitmap), (width, height, xorig, yorig, xmove, ymove, bitmap), "n n n n n n p") \
    X(GL11, void, ReadPixels, (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid *pixels), (x, y, width, height, format, type, pixels), "n n n n e e o") \
    X(GL11, void, DrawPixels, (GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid *pixels), (width, height, format, type, pixels), "n n e e p") \
    X(GL11, void, CopyPixels, (GLint x, GLint y, GLsizei width, GLsizei height, GLenum type), (x, y, width, height, type), "n n n n e") \
    X(GL11, void, StencilFunc, (GLenum func, GLint ref, GLuint mask), (func, ref, mask), "e n n") \
    X(GL11, void, StencilMask, (GLuint mask), (mask), "n") \
    X(GL11, void, StencilOp, (GLenum fail, GLenum zfail, GLenum zpass), (fail, zfail, zpass), "e e e") \
    X(GL11, void, ClearStencil, (GLint s), (s), "n") \
    X(GL11, void, TexGend, (GLenum coord, GLenum pname, GLdouble param), (coord, pname, param), "e e n") \
    X(GL11, void, TexGenf, (GLenum coord, GLenum pname, GLfloat param), (coord, pname, param), "e e n") \
    X(GL11, void, TexGeni, (GLenum coord, GLenum pname, GLint param), (coord, pname, param), "e e E") \
    X(GL11, void, TexGendv, (GLenum coord, GLenum pname, const GLdouble *params), (coord, pname, params), "e e *P") \
    X(GL11, void, TexGenfv, (GLenum coord, GLenum pname, const GLfloat *params), (coord, pname, params), "e e *P") \
    X(GL11, void, TexGeniv, (GLenum coord, GLenum pname, const GLint *params), (coord, pname, params), "e e *P") \
    X(GL11, void, GetTexGendv, (GLenum coord, GLenum pname, GLdouble *params), (coord, pname, params), "e e o") \
    X(GL11, void, GetTexGenfv, (GLenum coord, GLenum pname, GLfloat *params), (coord, pname, params), "e e o") \
    X(GL11, void, GetTexGeniv, (GLenum coord, GLenum pname, GLint *params), (coord, pname, params), "e e o") \
    X(GL11, void, TexEnvf, (GLenum target, GLenum pname, GLfloat param), (target, pname, param), "e e n") \
    X(GL11, void, TexEnvi, (GLenum target, GLenum pname, GLint param), (target, pname, param), "e e E") \
    X(GL11, void, TexEnvfv, (GLenum target, GLenum pname, const GLfloat *params), (target, pname, params), "e e *P") \
    X(GL11, void, TexEnviv, (GLenum target, GLenum pname, const GLint *params), (target, pname, params), "e e *P") \
    X(GL11, void, GetTexEnvfv, (GLenum target, GLenum pname, GLfloat *params), (target, pname, params), "e e o") \
    X(GL11, void, GetTexEnviv, (GLenum target, GLenum pname, GLint *params), (target, pname, params), "e e o") \
    X(GL11, void, TexParameterf, (GLenum target, GLenum pname, GLfloat param), (target, pname, param), "e e n") \
    X(GL11, void, TexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param), "e e E") \
    X(GL11, void, TexParameterfv, (GLenum target, GLenum pname, const GLfloat *params), (target, pname, params), "e e *P") \
    X(GL11, void, TexParameteriv, (GLenum target, GLenum pname, const GLint *params), (target, pname, params), "e e *P") \
    X(GL11, void, GetTexParameterfv, (GLenum target, GLenum pname, GLfloat *params), (target, pname, params), "e e o") \
    X(GL11, void, GetTexParameteriv, (GLenum target, GLenum pname, GLint *params), (target, pname, params), "e e o") \
    X(GL11, void, GetTexLevelParameterfv, (GLenum target, GLint level, GLenum pname, GLfloat *params), (target, level, pname, params), "e n e o") \
    X(GL11, void, GetTexLevelParameteriv, (GLenum target, GLint level, GLenum pname, GLint *params), (target, level, pname, params), "e n e o") \
    X(GL11, void, TexImage1D, (GLenum target, GLint level, GLint internalFormat, GLsizei width, GLint border, GLenum format, GLenum type, const GLvoid *pixels), (target, level, internalFormat, width, border, format, type, pixels), "e n E n n e e p") \
    X(GL11, void, TexImage2D, (GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border, GLenum format, GLenum type, const GLvoid *pixels), (target, level, internalFormat, width, height, border, format, type, pixels), "e n E n n n e e I3467") \
    X(GL11, void, GetTexImage, (GLenum target, GLint level, GLenum format, GLenum type, GLvoid *pixels), (target, level, format, type, pixels), "e n e e o") \
    X(GL11, void, GenTextures, (GLsizei n, GLuint *textures), (n, textures), "n o") \
    X(GL11, void, DeleteTextures, (GLsizei n, const GLuint *textures), (n, textures), "n *C") \
    X(GL11, void, BindTexture, (GLenum target, GLuint texture), (target, texture), "e n") \
    X(GL11, void, PrioritizeTextures, (GLsizei n, const GLuint *textures, const GLclampf *priorities), (n, textures, priorities), "n *C *C") \
    X(GL11, GLboolean, AreTexturesResident, (GLsizei n, const GLuint *textures, GLboolean *residences), (n, textures, residences), "n *C o") \
    X(GL11, GLboolean, IsTexture, (GLuint texture), (texture), "n") \
    X(GL11, void, TexSubImage1D, (GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format, GLenum type, const GLvoid *pixels), (target, level, xoffset, width, format, type, pixels), "e n n n e e p") \
    X(GL11, void, TexSubImage2D, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid *pixels), (target, level, xoffset, yoffset, width, height, format, type, pixels), "e n n n n n e e I4567") \
    X(GL11, void, CopyTexImage1D, (GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width, GLint border), (target, level, internalformat, x, y, width, border), "e n E n n n n") \
    X(GL11, void, CopyTexImage2D, (GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width, GLsizei height, GLint border), (target, level, internalformat, x, y, width, height, border), "e n E n n n n n") \
    X(GL11, void, CopyTexSubImage1D, (GLenum target, GLint level, GLint xoffset, GLint x, GLint y, GLsizei width), (target, level, xoffset, x, y, width), "e n n n n n") \
    X(GL11, void, CopyTexSubImage2D, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width, GLsizei height), (target, level, xoffset, yoffset, x, y, width, height), "e n n n n n n n") \
    X(GL11, void, Map1d, (GLenum target, GLdouble u1, GLdouble u2, GLint stride, GLint order, const GLdouble *points), (target, u1, u2, stride, order, points), "e n n n n p") \
    X(GL11, void, Map1f, (GLenum target, GLfloat u1, GLfloat u2, GLint stride, GLint order, const GLfloat *points), (target, u1, u2, stride, order, points), "e n n n n p") \
    X(GL11, void, Map2d, (GLenum target, GLdouble u1, GLdouble u2, GLint ustride, GLint uorder, GLdouble v1, GLdouble v2, GLint vstride, GLint vorder, const GLdouble *points), (target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points), "e n n n n n n n n p") \
    X(GL11, void, Map2f, (GLenum target, GLfloat u1, GLfloat u2, GLint ustride, GLint uorder, GLfloat v1, GLfloat v2, GLint vstride, GLint vorder, const GLfloat *points), (target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points), "e n n n n n n n n p") \
    X(GL11, void, GetMapdv, (GLenum target, GLenum query, GLdouble *v), (target, query, v), "e e o") \
    X(GL11, void, GetMapfv, (GLenum target, GLenum query, GLfloat *v), (target, query, v), "e e o") \
    X(GL11, void, GetMapiv, (GLenum target, GLenum query, GLint *v), (target, query, v), "e e o") \
    X(GL11, void, EvalCoord1d, (GLdouble u), (u), "n") \
    X(GL11, void, EvalCoord1f, (GLfloat u), (u), "n") \
    X(GL11, void, EvalCoord1dv, (const GLdouble *u), (u), "*1") \
    X(GL11, void, EvalCoord1fv, (const GLfloat *u), (u), "*1") \
    X(GL11, void, EvalCoord2d, (GLdouble u, GLdouble v), (u, v), "n n") \
    X(GL11, void, EvalCoord2f, (GLfloat u, GLfloat v), (u, v), "n n") \
    X(GL11, void, EvalCoord2dv, (const GLdouble *u), (u), "*2") \
    X(GL11, void, EvalCoord2fv, (const GLfloat *u), (u), "*2") \
    X(GL11, void, MapGrid1d, (GLint un, GLdouble u1, GLdouble u2), (un, u1, u2), "n n n") \
    X(GL11, void, MapGrid1f, (GLint un, GLfloat u1, GLfloat u2), (un, u1, u2), "n n n") \
    X(GL11, void, MapGrid2d, (GLint un, GLdouble u1, GLdouble u2, GLint vn, GLdouble v1, GLdouble v2), (un, u1, u2, vn, v1, v2), "n n n n n n") \
    X(GL11, void, MapGrid2f, (GLint un, GLfloat u1, GLfloat u2, GLint vn, GLfloat v1, GLfloat v2), (un, u1, u2, vn, v1, v2), "n n n n n n") \
    X(GL11, void, EvalPoint1, (GLint i), (i), "n") \
    X(GL11, void, EvalPoint2, (GLint i, GLint j), (i, j), "n n") \
    X(GL11, void, EvalMesh1, (GLenum mode, GLint i1, GLint i2), (mode, i1, i2), "e n n") \
    X(GL11, void, EvalMesh2, (GLenum mode, GLint i1, GLint i2, GLint j1, GLint j2), (mode, i1, i2, j1, j2), "e n n n n") \
    X(GL11, void, Fogf, (GLenum pname, GLfloat param), (pname, param), "e n") \
    X(GL11, void, Fogi, (GLenum pname, GLint param), (pname, param), "e E") \
    X(GL11, void, Fogfv, (GLenum pname, const GLfloat *params), (pname, params), "e *P") \
    X(GL11, void, Fogiv, (GLenum pname, const GLint *params), (pname, params), "e *P") \
    X(GL11, void, FeedbackBuffer, (GLsizei size, GLenum type, GLfloat *buffer), (size, type, buffer), "n e o") \
    X(GL11, void, PassThrough, (GLfloat token), (token), "n") \
    X(GL11, void, SelectBuffer, (GLsizei size, GLuint *buffer), (size, buffer), "n o") \
    X(GL11, void, InitNames, (), (), "") \
    X(GL11, void, LoadName, (GLuint name), (name), "n") \
    X(GL11, void, PushName, (GLuint name), (name), "n") \
    X(GL11, void, PopName, (), (), "")

// Core names and their ARB or EXT forms are separate entries (ActiveTexture and ActiveTextureARB,
// BlendColor and BlendColorEXT), so each one is looked up and may be absent on its own. *C takes
// its count from argument 0: DeleteBuffers(2, ids) copies two names. MultiDrawArrays has its count
// in argument 3, so its first and count arrays are marked p and are not followed. TexImage3D
// pixels are p as well, so 3D image data is logged as a pointer only. Internal formats are E where
// the parameter is GLint and e where it is GLenum.
#define TABLETS_GLLATER_ENTRY_POINTS(X) \
    X(GLLATER, void, TexImage3D, (GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLsizei depth, GLint border, GLenum format, GLenum type, const GLvoid *pixels), (target, level, internalFormat, width, height, depth, border, format, type, pixels), "e n E n n n n e e p") \
    X(GLLATER, void, TexSubImage3D, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type, const GLvoid *pixels), (target, level, xoffset, yoffset, zoffset, width, height, depth, format, type, pixels), "e n n n n n n n e e p") \
    X(GLLATER, void, CopyTexSubImage3D, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLint x, GLint y, GLsizei width, GLsizei height), (target, level, xoffset, yoffset, zoffset, x, y, width, height), "e n n n n n n n n") \
    X(GLLATER, void, DrawRangeElements, (GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type, const GLvoid *indices), (mode, start, end, count, type, indices), "P n n n e p") \
    X(GLLATER, void, BlendColor, (GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha), (red, green, blue, alpha), "n n n n") \
    X(GLLATER, void, BlendEquation, (GLenum mode), (mode), "e") \
    X(GLLATER, void, ActiveTexture, (GLenum texture), (texture), "e") \
    X(GLLATER, void, ClientActiveTexture, (GLenum texture), (texture), "e") \
    X(GLLATER, void, MultiTexCoord2f, (GLenum target, GLfloat s, GLfloat t), (target, s, t), "e n n") \
    X(GLLATER, void, MultiTexCoord2fv, (GLenum target, const GLfloat *v), (target, v), "e *2") \
    X(GLLATER, void, CompressedTexImage2D, (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLint border, GLsizei imageSize, const GLvoid *data), (target, level, internalformat, width, height, border, imageSize, data), "e n e n n n n p") \
    X(GLLATER, void, GetCompressedTexImage, (GLenum target, GLint lod, GLvoid *img), (target, lod, img), "e n o") \
    X(GLLATER, void, SampleCoverage, (GLclampf value, GLboolean invert), (value, invert), "n b") \
    X(GLLATER, void, LoadTransposeMatrixf, (const GLfloat *m), (m), "*16") \
    X(GLLATER, void, MultTransposeMatrixf, (const GLfloat *m), (m), "*16") \
    X(GLLATER, void, BlendFuncSeparate, (GLenum sfactorRGB, GLenum dfactorRGB, GLenum sfactorAlpha, GLenum dfactorAlpha), (sfactorRGB, dfactorRGB, sfactorAlpha, dfactorAlpha), "B B B B") \
    X(GLLATER, void, MultiDrawArrays, (GLenum mode, const GLint *first, const GLsizei *count, GLsizei drawcount), (mode, first, count, drawcount), "P p p n") \
    X(GLLATER, void, PointParameterf, (GLenum pname, GLfloat param), (pname, param), "e n") \
    X(GLLATER, void, PointParameterfv, (GLenum pname, const GLfloat *params), (pname, params), "e *P") \
    X(GLLATER, void, FogCoordf, (GLfloat coord), (coord), "n") \
    X(GLLATER, void, SecondaryColor3f, (GLfloat red, GLfloat green, GLfloat blue), (red, green, blue), "n n n") \
    X(GLLATER, void, WindowPos2f, (GLfloat x, GLfloat y), (x, y), "n n") \
    X(GLLATER, void, GenQueries, (GLsizei n, GLuint *ids), (n, ids), "n o") \
    X(GLLATER, void, DeleteQueries, (GLsizei n, const GLuint *ids), (n, ids), "n *C") \
    X(GLLATER, GLboolean, IsQuery, (GLuint id), (id), "n") \
    X(GLLATER, void, BeginQuery, (GLenum target, GLuint id), (target, id), "e n") \
    X(GLLATER, void, EndQuery, (GLenum target), (target), "e") \
    X(GLLATER, void, GetQueryObjectuiv, (GLuint id, GLenum pname, GLuint *params), (id, pname, params), "n e o") \
    X(GLLATER, void, GenBuffers, (GLsizei n, GLuint *buffers), (n, buffers), "n o") \
    X(GLLATER, void, DeleteBuffers, (GLsizei n, const GLuint *buffers), (n, buffers), "n *C") \
    X(GLLATER, GLboolean, IsBuffer, (GLuint buffer), (buffer), "n") \
    X(GLLATER, void, BindBuffer, (GLenum target, GLuint buffer), (target, buffer), "e n") \
    X(GLLATER, void, BufferData, (GLenum target, GLsizeiptr size, const GLvoid *data, GLenum usage), (target, size, data, usage), "e n p e") \
    X(GLLATER, void, BufferSubData, (GLenum target, GLintptr offset, GLsizeiptr size, const GLvoid *data), (target, offset, size, data), "e n n p") \
    X(GLLATER, GLvoid *, MapBuffer, (GLenum target, GLenum access), (target, access), "e e") \
    X(GLLATER, GLboolean, UnmapBuffer, (GLenum target), (target), "e") \
    X(GLLATER, void, ActiveTextureARB, (GLenum texture), (texture), "e") \
    X(GLLATER, void, ClientActiveTextureARB, (GLenum texture), (texture), "e") \
    X(GLLATER, void, MultiTexCoord1fARB, (GLenum target, GLfloat s), (target, s), "e n") \
    X(GLLATER, void, MultiTexCoord1fvARB, (GLenum target, const GLfloat *v), (target, v), "e *1") \
    X(GLLATER, void, MultiTexCoord2fARB, (GLenum target, GLfloat s, GLfloat t), (target, s, t), "e n n") \
    X(GLLATER, void, MultiTexCoord2fvARB, (GLenum target, const GLfloat *v), (target, v), "e *2") \
    X(GLLATER, void, MultiTexCoord3fARB, (GLenum target, GLfloat s, GLfloat t, GLfloat r), (target, s, t, r), "e n n n") \
    X(GLLATER, void, MultiTexCoord3fvARB, (GLenum target, const GLfloat *v), (target, v), "e *3") \
    X(GLLATER, void, MultiTexCoord4fARB, (GLenum target, GLfloat s, GLfloat t, GLfloat r, GLfloat q), (target, s, t, r, q), "e n n n n") \
    X(GLLATER, void, MultiTexCoord4fvARB, (GLenum target, const GLfloat *v), (target, v), "e *4") \
    X(GLLATER, void, CompressedTexImage2DARB, (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLint border, GLsizei imageSize, const GLvoid *data), (target, level, internalformat, width, height, border, imageSize, data), "e n e n n n n p") \
    X(GLLATER, void, GetCompressedTexImageARB, (GLenum target, GLint level, GLvoid *img), (target, level, img), "e n o") \
    X(GLLATER, void, LoadTransposeMatrixfARB, (const GLfloat *m), (m), "*16") \
    X(GLLATER, void, MultTransposeMatrixfARB, (const GLfloat *m), (m), "*16") \
    X(GLLATER, void, SampleCoverageARB, (GLclampf value, GLboolean invert), (value, invert), "n b") \
    X(GLLATER, void, PointParameterfARB, (GLenum pname, GLfloat param), (pname, param), "e n") \
    X(GLLATER, void, PointParameterfvARB, (GLenum pname, const GLfloat *params), (pname, params), "e *P") \
    X(GLLATER, void, GenBuffersARB, (GLsizei n, GLuint *buffers), (n, buffers), "n o") \
    X(GLLATER, void, DeleteBuffersARB, (GLsizei n, const GLuint *buffers), (n, buffers), "n *C") \
    X(GLLATER, void, BindBufferARB, (GLenum target, GLuint buffer), (target, buffer), "e n") \
    X(GLLATER, void, BufferDataARB, (GLenum target, GLsizeiptrARB size, const GLvoid *data, GLenum usage), (target, size, data, usage), "e n p e") \
    X(GLLATER, void, GenQueriesARB, (GLsizei n, GLuint *ids), (n, ids), "n o") \
    X(GLLATER, void, DeleteQueriesARB, (GLsizei n, const GLuint *ids), (n, ids), "n *C") \
    X(GLLATER, void, BeginQueryARB, (GLenum target, GLuint id), (target, id), "e n") \
    X(GLLATER, void, EndQueryARB, (GLenum target), (target), "e") \
    X(GLLATER, void, GetQueryObjectuivARB, (GLuint id, GLenum pname, GLuint *params), (id, pname, params), "n e o") \
    X(GLLATER, void, BlendColorEXT, (GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha), (red, green, blue, alpha), "n n n n") \
    X(GLLATER, void, BlendEquationEXT, (GLenum mode), (mode), "e") \
    X(GLLATER, void, BlendFuncSeparateEXT, (GLenum sfactorRGB, GLenum dfactorRGB, GLenum sfactorAlpha, GLenum dfactorAlpha), (sfactorRGB, dfactorRGB, sfactorAlpha, dfactorAlpha), "B B B B") \
    X(GLLATER, void, LockArraysEXT, (GLint first, GLsizei count), (first, count), "n n") \
    X(GLLATER, void, UnlockArraysEXT, (), (), "") \
    X(GLLATER, void, MultiDrawArraysEXT, (GLenum mode, const GLint *first, const GLsizei *count, GLsizei primcount), (mode, first, count, primcount), "P p p n") \
    X(GLLATER, void, DrawRangeElementsEXT, (GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type, const GLvoid *indices), (mode, start, end, count, type, indices), "P n n n e p") \
    X(GLLATER, void, FogCoordfEXT, (GLfloat coord), (coord), "n") \
    X(GLLATER, void, SecondaryColor3fEXT, (GLfloat red, GLfloat green, GLfloat blue), (red, green, blue), "n n n") \
    X(GLLATER, void, TexImage3DEXT, (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLsizei depth, GLint border, GLenum format, GLenum type, const GLvoid *pixels), (target, level, internalformat, width, height, depth, border, format, type, pixels), "e n e n n n n e e p") \
    X(GLLATER, void, ActiveStencilFaceEXT, (GLenum face), (face), "e") \
    X(GLLATER, void, GenerateMipmapEXT, (GLenum target), (target), "e") \
    X(GLLATER, void, ResizeBuffersMESA, (), (), "")

// Names here lack the glu prefix, so GetString also appears in the GL11 list; only the kind column
// tells the two entries apart. In Build2DMipmaps, I2345 means width, height, format and type sit
// at arguments 2, 3, 4 and 5, and the data at argument 6 is copied. The digits follow the order w,
// h, f, t rather than the argument order: ScaleImage's I1203 takes format from argument 0 and
// sizes dataIn by wIn, hIn and typeIn, while its dataOut is an output. Project and UnProject copy
// two 16-value matrices and a 4-value viewport and answer through three outputs.
#define TABLETS_GLU_ENTRY_POINTS(X) \
    X(GLU, const GLubyte *, ErrorString, (GLenum error), (error), "e") \
    X(GLU, const GLubyte *, GetString, (GLenum name), (name), "e") \
    X(GLU, void, PickMatrix, (GLdouble x, GLdouble y, GLdouble delX, GLdouble delY, GLint *viewport), (x, y, delX, delY, viewport), "n n n n *4") \
    X(GLU, void, Perspective, (GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar), (fovy, aspect, zNear, zFar), "n n n n") \
    X(GLU, void, Ortho2D, (GLdouble left, GLdouble right, GLdouble bottom, GLdouble top), (left, right, bottom, top), "n n n n") \
    X(GLU, void, LookAt, (GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centerX, GLdouble centerY, GLdouble centerZ, GLdouble upX, GLdouble upY, GLdouble upZ), (eyeX, eyeY, eyeZ, centerX, centerY, centerZ, upX, upY, upZ), "n n n n n n n n n") \
    X(GLU, GLint, Build2DMipmaps, (GLenum target, GLint internalFormat, GLsizei width, GLsizei height, GLenum format, GLenum type, const void *data), (target, internalFormat, width, height, format, type, data), "e E n n e e I2345") \
    X(GLU, GLint, ScaleImage, (GLenum format, GLsizei wIn, GLsizei hIn, GLenum typeIn, const void *dataIn, GLsizei wOut, GLsizei hOut, GLenum typeOut, GLvoid *dataOut), (format, wIn, hIn, typeIn, dataIn, wOut, hOut, typeOut, dataOut), "e n n e I1203 n n e o") \
    X(GLU, GLint, Project, (GLdouble objX, GLdouble objY, GLdouble objZ, const GLdouble *model, const GLdouble *proj, const GLint *view, GLdouble *winX, GLdouble *winY, GLdouble *winZ), (objX, objY, objZ, model, proj, view, winX, winY, winZ), "n n n *16 *16 *4 o o o") \
    X(GLU, GLint, UnProject, (GLdouble winX, GLdouble winY, GLdouble winZ, const GLdouble *model, const GLdouble *proj, const GLint *view, GLdouble *objX, GLdouble *objY, GLdouble *objZ), (winX, winY, winZ, model, proj, view, objX, objY, objZ), "n n n *16 *16 *4 o o o")

// Expands the three lists one after another in the order GL11, GLLATER, GLU, so a single X sees
// every entry and can branch on the kind in its first argument. The expansions sit side by side
// with nothing between them, so X must produce text that can follow itself, such as a declaration
// ending in a semicolon or an initializer ending in a comma. GetString occurs twice across the
// combined lists, so an X that builds identifiers from the name alone, without the kind, would
// define that identifier twice.
#define TABLETS_GL_ENTRY_POINTS(X) TABLETS_GL11_ENTRY_POINTS(X) TABLETS_GLLATER_ENTRY_POINTS(X) TABLETS_GLU_ENTRY_POINTS(X)
// clang-format on
