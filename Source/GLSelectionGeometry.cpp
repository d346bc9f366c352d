// Immediate geometry of a selection pass drawn from client memory (see the header for why).
#include "Source/GLSelectionGeometry.h"

#include "Toolkit/Classes.h"

#include <algorithm>

namespace {

// The one capture alive: the table's entries are plain functions.
TSelectionGeometry* current = nullptr;

} // namespace

// Copies the wrapped table whole, so any entry not replaced here still reaches the driver or test
// table beneath. The static entries below find this object through the file's single pointer.
TSelectionGeometry::TSelectionGeometry() : next_(&ActiveGLEntryPoints()) {
    Assert(current == nullptr, "Selection geometry already gathered");
    table_ = *next_;
    table_.glBegin = &Begin;
    table_.glEnd = &End;
    table_.glVertex3f = &Vertex3f;
    table_.glVertex3fv = &Vertex3fv;
    table_.glVertex4fv = &Vertex4fv;
    table_.glColor3f = &Color3f;
    table_.glColor3fv = &Color3fv;
    table_.glColor4fv = &Color4fv;
    table_.glNormal3f = &Normal3f;
    table_.glNormal3fv = &Normal3fv;
    table_.glNewList = &NewList;
    table_.glEndList = &EndList;
    // Room for 256 vertices of four floats each before the buffer first grows.
    vertices_.reserve(4 * 256);
    // The push comes before enabling the array, so the destructor's pop restores whatever
    // vertex-array state the caller had.
    next_->glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    next_->glEnableClientState(GL_VERTEX_ARRAY);
    current = this;
    SetActiveGLEntryPoints(&table_);
}

// Puts the wrapped table back before clearing the pointer, so no call can reach the static entries
// once the pointer is null.
TSelectionGeometry::~TSelectionGeometry() {
    SetActiveGLEntryPoints(next_);
    current = nullptr;
    next_->glPopClientAttrib();
}

void APIENTRY TSelectionGeometry::Begin(GLenum mode) {
    TSelectionGeometry& c = *current;
    // Inside a list being compiled, the block goes straight on so the list records it; gathering_
    // stays false, so its vertices and glEnd are forwarded too.
    if (c.compiling_) {
        c.next_->glBegin(mode);
        return;
    }
    c.gathering_ = true;
    c.mode_ = mode;
    c.colourSent_ = c.normalSent_ = false;
    // clear keeps the capacity, so repeated blocks in a pass reuse the same storage.
    c.vertices_.clear();
}

void APIENTRY TSelectionGeometry::End() {
    TSelectionGeometry& c = *current;
    if (!c.gathering_) {
        c.next_->glEnd();
        return;
    }
    c.gathering_ = false;
    // The held values go on even for an empty block, before the draw, so every drawn vertex takes
    // the block's last colour and normal.
    if (c.colourSent_) c.next_->glColor4fv(c.colour_);
    if (c.normalSent_) c.next_->glNormal3fv(c.normal_);
    if (c.vertices_.empty()) return;
    c.next_->glVertexPointer(4, GL_FLOAT, 0, c.vertices_.data());
    // Four floats per vertex with stride 0: for example, 12 gathered floats draw 3 vertices.
    c.next_->glDrawArrays(c.mode_, 0, static_cast<GLsizei>(c.vertices_.size() / 4));
}

void TSelectionGeometry::Add(GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    vertices_.insert(vertices_.end(), {x, y, z, w});
}

void APIENTRY TSelectionGeometry::Vertex3f(GLfloat x, GLfloat y, GLfloat z) {
    TSelectionGeometry& c = *current;
    if (c.gathering_)
        c.Add(x, y, z, 1);
    else
        c.next_->glVertex3f(x, y, z);
}

void APIENTRY TSelectionGeometry::Vertex3fv(const GLfloat* v) {
    TSelectionGeometry& c = *current;
    if (c.gathering_)
        c.Add(v[0], v[1], v[2], 1);
    else
        c.next_->glVertex3fv(v);
}

void APIENTRY TSelectionGeometry::Vertex4fv(const GLfloat* v) {
    TSelectionGeometry& c = *current;
    if (c.gathering_)
        c.Add(v[0], v[1], v[2], v[3]);
    else
        c.next_->glVertex4fv(v);
}

void APIENTRY TSelectionGeometry::Color3f(GLfloat r, GLfloat g, GLfloat b) {
    // Both three-component colour forms go through Color4fv with alpha 1, so a held colour always
    // has four components.
    const GLfloat v[4] = {r, g, b, 1};
    Color4fv(v);
}

void APIENTRY TSelectionGeometry::Color3fv(const GLfloat* v) {
    const GLfloat rgba[4] = {v[0], v[1], v[2], 1};
    Color4fv(rgba);
}

void APIENTRY TSelectionGeometry::Color4fv(const GLfloat* v) {
    TSelectionGeometry& c = *current;
    c.HoldOrForward(v, c.colour_, c.colourSent_, c.next_->glColor4fv);
}

void APIENTRY TSelectionGeometry::Normal3f(GLfloat x, GLfloat y, GLfloat z) {
    const GLfloat v[3] = {x, y, z};
    Normal3fv(v);
}

void APIENTRY TSelectionGeometry::Normal3fv(const GLfloat* v) {
    TSelectionGeometry& c = *current;
    c.HoldOrForward(v, c.normal_, c.normalSent_, c.next_->glNormal3fv);
}

template <std::size_t N>
void TSelectionGeometry::HoldOrForward(const GLfloat* v, GLfloat (&held)[N], bool& sent,
                                       void(APIENTRY* forward)(const GLfloat*)) {
    // N is 4 for the colour and 3 for the normal; the sent flag tells End whether to forward the
    // held value.
    if (!gathering_) {
        forward(v);
        return;
    }
    std::copy(v, v + N, held);
    sent = true;
}

void APIENTRY TSelectionGeometry::NewList(GLuint list, GLenum mode) {
    // Set before forwarding, so every glBegin until EndList passes straight through to the list.
    current->compiling_ = true;
    current->next_->glNewList(list, mode);
}

void APIENTRY TSelectionGeometry::EndList() {
    current->compiling_ = false;
    current->next_->glEndList();
}
