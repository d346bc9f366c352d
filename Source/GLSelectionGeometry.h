// Immediate geometry during a selection pass: while a TSelectionGeometry is alive, every glBegin ..
// glEnd outside a display list being compiled is gathered into a vertex array in client memory and drawn
// with one glDrawArrays at glEnd. Colours and normals sent inside such a block change no hit: only the
// last of each reaches OpenGL, at glEnd, so its current values end up as the block would have left them.
//
// Why: the software driver keeps every vertex buffer its selection path has drawn from, so immediate
// vertices sent while selecting (the sky and the cubes, about 50 KB a pick) were never given back, and a
// program that was pressed for a while grew without bound. Arrays in client memory and lists compiled
// once leave nothing behind.
#pragma once

#include <cstddef>
#include <vector>

#include "Source/OpenGLEntryPoints.h"

class TSelectionGeometry {
public:
    // Installs a table that forwards to the active one (the real driver or a test's table) and saves
    // the client vertex-array state, which the destructor restores with the table.
    TSelectionGeometry();
    ~TSelectionGeometry();
    TSelectionGeometry(const TSelectionGeometry&) = delete;
    TSelectionGeometry& operator=(const TSelectionGeometry&) = delete;

private:
    static void APIENTRY Begin(GLenum mode);
    static void APIENTRY End();
    static void APIENTRY Vertex3f(GLfloat x, GLfloat y, GLfloat z);
    static void APIENTRY Vertex3fv(const GLfloat* v);
    static void APIENTRY Vertex4fv(const GLfloat* v);
    static void APIENTRY Color3f(GLfloat r, GLfloat g, GLfloat b);
    static void APIENTRY Color3fv(const GLfloat* v);
    static void APIENTRY Color4fv(const GLfloat* v);
    static void APIENTRY Normal3f(GLfloat x, GLfloat y, GLfloat z);
    static void APIENTRY Normal3fv(const GLfloat* v);
    static void APIENTRY NewList(GLuint list, GLenum mode);
    static void APIENTRY EndList();
    void Add(GLfloat x, GLfloat y, GLfloat z, GLfloat w);
    // Outside a gathered block the value goes on at once; inside, only the last one is held, for glEnd.
    template <std::size_t N>
    void HoldOrForward(const GLfloat* v, GLfloat (&held)[N], bool& sent,
                       void(APIENTRY* forward)(const GLfloat*));

    TGLEntryPoints table_;
    TGLEntryPoints* next_ = nullptr;
    // Whether a glBegin is being gathered (a list being compiled gets its calls as they come).
    bool gathering_ = false;
    bool compiling_ = false;
    GLenum mode_ = 0;
    // The last colour and normal of the block being gathered, if any.
    bool colourSent_ = false, normalSent_ = false;
    GLfloat colour_[4] = {0, 0, 0, 1};
    GLfloat normal_[3] = {0, 0, 1};
    // x, y, z, w per vertex; kept between blocks so that a pass allocates only while it grows.
    std::vector<GLfloat> vertices_;
};
