// Entry-point tables for tests and benchmarks: a recording table that logs every OpenGL and GLU call
// with its arguments and answers queries from values the test sets, and a counting table that only
// counts calls per entry point. Both install themselves for their lifetime (RAII) and restore the table
// that was active before.
//
// Log texts read like the calls: "glEnable(GL_LIGHTING)", "glMaterialfv(GL_FRONT, GL_AMBIENT,
// {0.2, 0.2, 0.2, 1})", "glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT)". Floats print in their
// shortest exact form, so 0.2f prints "0.2". Later enumerants carry the names the engine uses
// (GL_TEXTURE1_ARB, GL_TEXTURE_RECTANGLE_NV, GL_GENERATE_MIPMAP_SGIS...).
//
// Without answers set, the tables behave like a quiet OpenGL 1.1 driver: glGetError returns 0,
// glGetString returns "" (except GL_VERSION "1.1"), glGenLists and glGenTextures hand out increasing
// names from 1, glIsTexture/glIsList answer true for names handed out and not deleted, the matrix
// stacks of GL_MODELVIEW, GL_PROJECTION and GL_TEXTURE are tracked (glLoadIdentity, glLoadMatrixf,
// glMultMatrixf, glTranslatef, glRotatef, glScalef, glFrustum, glOrtho, glPush/PopMatrix and the GLU
// matrix helpers), so glGetFloatv(GL_MODELVIEW_MATRIX) answers what the calls built; glGetIntegerv
// answers GL_MAX_LIGHTS 8, GL_MAX_TEXTURE_SIZE 2048, GL_RED/GREEN/BLUE_BITS 8, GL_DEPTH_BITS 24,
// GL_MAX_TEXTURE_UNITS_ARB 4, GL_UNPACK_ALIGNMENT as set by glPixelStorei, GL_VIEWPORT as set by
// glViewport, the client arrays' sizes, types, strides and pointers (glGetPointerv) as the *Pointer calls
// set them (size 4 and GL_FLOAT before), and 0 otherwise; gluErrorString answers GLU's texts.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "Source/OpenGLEntryPoints.h"

// One logged argument: its text, its value when it is a scalar, its values when it is a copied array,
// and its bytes when it is copied image data.
struct TGLArg {
    std::string text;
    double value = 0;
    std::vector<double> values;
    std::vector<std::uint8_t> bytes;
};

// One logged call.
struct TGLCall {
    std::string name; // "glEnable"
    std::vector<TGLArg> args;
    // "glEnable(GL_LIGHTING)"
    std::string Text() const;
};

// The name of an enumerant (nullptr when unknown), of a primitive mode, and the text of a bit mask.
const char* GLEnumName(GLenum value);
const char* GLPrimitiveName(GLenum value);
std::string GLBitsText(GLbitfield bits);

class TGLRecordingTable {
public:
    // Installs the table; with `log` false calls are only counted (see TGLCountingTable).
    explicit TGLRecordingTable(bool log = true);
    ~TGLRecordingTable();
    TGLRecordingTable(const TGLRecordingTable&) = delete;
    TGLRecordingTable& operator=(const TGLRecordingTable&) = delete;

    // ---- The log
    const std::vector<TGLCall>& Calls() const { return calls_; }
    // Every call as text, in order.
    std::vector<std::string> Texts() const;
    // The calls to the given entry points only, as text, in order ("glEnable", "glDisable").
    std::vector<std::string> Texts(std::initializer_list<std::string> names) const;
    // The calls to one entry point.
    std::vector<TGLCall> Named(const std::string& name) const;
    // How many times an entry point was called (counted also when not logging).
    int Count(const std::string& name) const;
    // Calls of all entry points together.
    long TotalCount() const;
    // Empties the log and the counts (answers stay).
    void Clear();

    // ---- Answers
    // glGetString(name); GL_VERSION is "1.1" until set.
    void SetString(GLenum name, const std::string& value);
    // gluGetString(name).
    void SetGLUString(GLenum name, const std::string& value);
    // glGetIntegerv / glGetBooleanv(pname): the values are written in order.
    void SetIntegers(GLenum pname, std::vector<GLint> values);
    // glGetFloatv / glGetDoublev(pname): the values are written in order (overrides the tracked matrices).
    void SetFloats(GLenum pname, std::vector<GLfloat> values);
    // Values glGetError returns, in order, before it returns 0 again.
    void QueueErrors(std::initializer_list<GLenum> errors);
    // glIsEnabled(cap).
    void SetEnabled(GLenum cap, bool enabled);
    // What glRenderMode returns (the hit count when leaving GL_SELECT).
    void SetRenderModeResult(GLint result);
    // Written into the buffer given to glSelectBuffer when glRenderMode leaves GL_SELECT; when they do not
    // all fit, as much as fits is written and glRenderMode returns -1, as OpenGL does on an overflow.
    void SetSelectionRecords(std::vector<GLuint> records);
    // Makes an entry point absent ("glActiveTextureARB"), so gl::Has answers false for it.
    void SetAbsent(const std::string& name);
    // The names glGenTextures has handed out and glDeleteTextures has not taken back.
    std::vector<GLuint> LiveTextures() const;

    // ---- Used by the recording functions.
    struct TRaw;
    TRaw Record(int entry, TRaw* args, int count);
    bool Logging() const { return log_; }

private:
    TRaw Answer(int entry, TRaw* args, int count);
    void LogCall(int entry, const TRaw* args, int count);
    std::vector<double>& Top();
    void MultTop(const double* m);
    bool log_;
    TGLEntryPoints table_;
    TGLEntryPoints* previousTable_;
    TGLRecordingTable* previousRecorder_;
    std::vector<TGLCall> calls_;
    std::vector<long> counts_;

    std::map<GLenum, std::string> strings_;
    std::map<GLenum, std::string> gluStrings_;
    std::map<GLenum, std::vector<GLint>> integers_;
    std::map<GLenum, std::vector<GLfloat>> floats_;
    std::vector<GLenum> errors_;
    std::map<GLenum, bool> enabled_;
    GLint renderModeResult_ = 0;
    GLenum renderMode_ = GL_RENDER;
    std::vector<GLuint> selectionRecords_;
    GLuint* selectBuffer_ = nullptr;
    GLsizei selectBufferSize_ = 0;
    GLuint nextList_ = 1;
    GLuint nextTexture_ = 1;
    std::vector<GLuint> lists_;
    std::vector<GLuint> textures_;
    GLint unpackAlignment_ = 4;
    GLint viewport_[4] = {0, 0, 0, 0};
    std::map<GLenum, GLint> arrayIntegers_;
    std::map<GLenum, void*> arrayPointers_;
    GLenum matrixMode_ = GL_MODELVIEW;
    std::vector<std::vector<double>> stacks_[3];
};

// Counts calls per entry point without logging them (for the scene benchmark); answers as above.
class TGLCountingTable : public TGLRecordingTable {
public:
    TGLCountingTable() : TGLRecordingTable(false) {}
};
