// Immediate geometry during a selection pass: while a TSelectionGeometry is alive, every glBegin ..
// glEnd outside a display list being compiled is gathered into a vertex array in client memory and drawn
// with one glDrawArrays at glEnd.
//
// Why: the software driver keeps every vertex buffer its selection path has drawn from, so immediate
// vertices sent while selecting (the sky and the cubes, about 50 KB a pick) were never given back, and a
// program that was pressed for a while grew without bound. Arrays in client memory and lists compiled
// once leave nothing behind. Selection needs only the positions: colours, normals and texture
// coordinates sent inside the block go to OpenGL's current values as before and change no hit.
#pragma once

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
    static void Begin(GLenum mode);
    static void End();
    static void Vertex3f(GLfloat x, GLfloat y, GLfloat z);
    static void Vertex3fv(const GLfloat* v);
    static void Vertex4fv(const GLfloat* v);
    static void NewList(GLuint list, GLenum mode);
    static void EndList();
    void Add(GLfloat x, GLfloat y, GLfloat z, GLfloat w);

    TGLEntryPoints table_;
    TGLEntryPoints* next_ = nullptr;
    // Whether a glBegin is being gathered (a list being compiled gets its calls as they come).
    bool gathering_ = false;
    bool compiling_ = false;
    GLenum mode_ = 0;
    // x, y, z, w per vertex; kept between blocks so that a pass allocates only while it grows.
    std::vector<GLfloat> vertices_;
};
