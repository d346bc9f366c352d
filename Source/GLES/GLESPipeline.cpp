// The engine's OpenGL 1.1 subset on shaders (see the header for what and why).
#include "Source/GLES/GLESPipeline.h"

#include "Source/GLContext.h"
#include "Source/GLES/GLESImages.h"
#include "Source/GLES/GLESShaders.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

// ---- The driver's programmable entry points, looked up by name -----------------------------------------

namespace {

// clang-format off
#define TABLETS_GLES_DRIVER(X) \
    X(PFNGLCREATESHADERPROC, CreateShader) X(PFNGLSHADERSOURCEPROC, ShaderSource) \
    X(PFNGLCOMPILESHADERPROC, CompileShader) X(PFNGLGETSHADERIVPROC, GetShaderiv) \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog) X(PFNGLDELETESHADERPROC, DeleteShader) \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram) X(PFNGLATTACHSHADERPROC, AttachShader) \
    X(PFNGLLINKPROGRAMPROC, LinkProgram) X(PFNGLGETPROGRAMIVPROC, GetProgramiv) \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog) X(PFNGLUSEPROGRAMPROC, UseProgram) \
    X(PFNGLGETUNIFORMBLOCKINDEXPROC, GetUniformBlockIndex) X(PFNGLUNIFORMBLOCKBINDINGPROC, UniformBlockBinding) \
    X(PFNGLBINDBUFFERBASEPROC, BindBufferBase) X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation) \
    X(PFNGLUNIFORM1IPROC, Uniform1i) X(PFNGLGENBUFFERSPROC, GenBuffers) X(PFNGLDELETEBUFFERSPROC, DeleteBuffers) \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays) X(PFNGLBINDBUFFERPROC, BindBuffer) \
    X(PFNGLBUFFERDATAPROC, BufferData) X(PFNGLBUFFERSUBDATAPROC, BufferSubData) \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays) X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray) \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer) \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray) \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray) X(PFNGLVERTEXATTRIB4FVPROC, VertexAttrib4fv) \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture) X(PFNGLGENERATEMIPMAPPROC, GenerateMipmap) \
    X(PFNGLGETSTRINGIPROC, GetStringi) \
    X(PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC, GetFramebufferAttachmentParameteriv)
// clang-format on

struct TDriver {
// Each driver entry is a pointer, null until Driver() finds it.
#define TABLETS_GLES_MEMBER(type, name) type name = nullptr;
    TABLETS_GLES_DRIVER(TABLETS_GLES_MEMBER)
#undef TABLETS_GLES_MEMBER
    bool complete = false;
};

// The driver's programmable entry points, looked up on the first call only and kept for the
// process. complete is true only when OpenGL loads and every name resolves; a missing one leaves
// complete false and its pointer null, and the TGLESState constructor then refuses to run.
const TDriver& Driver() {
    static const TDriver driver = [] {
        TDriver d;
        if (!LoadOpenGL()) return d;
        d.complete = true;
#define TABLETS_GLES_LOAD(type, name)                                                                        \
    d.name = reinterpret_cast<type>(OpenGLProcAddress("gl" #name));                                          \
    if (d.name == nullptr) d.complete = false;
        // Each member is looked up as "gl" followed by its name, e.g. glCreateShader.
        TABLETS_GLES_DRIVER(TABLETS_GLES_LOAD)
#undef TABLETS_GLES_LOAD
        return d;
    }();
    return driver;
}

// The 1.1 entry points the pipeline passes on, from the driver's own table.
const TGLEntryPoints& D() {
    // Calls to the driver's 1.1 functions go through this table, not the active one, which while a
    // pipeline is active is the pipeline's own (see ActivateGLESPipeline) and would lead back into
    // these entries.
    return RealGLEntryPoints();
}

// ---- Matrices: column-major floats, multiplied as the fixed-function pipeline does, in floats.

struct TMat {
    // Column-major: element (row, column) is at column * 4 + row, with the translation in m[12] to
    // m[14].
    float m[16];
};

TMat Identity() {
    TMat r{};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1;
    return r;
}

// r = a * b. Applied to vertices b acts first, so Mul(top, m) gives glMultMatrix's order: the last
// matrix given transforms vertices first.
TMat Mul(const TMat& a, const TMat& b) {
    TMat r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k)
                s += a.m[k * 4 + row] * b.m[c * 4 + k];
            r.m[c * 4 + row] = s;
        }
    return r;
}

// out = a * v for a column vector; out must not overlap v, since each row is written while v is
// still being read.
void Transform(const TMat& a, const float* v, float* out) {
    for (int row = 0; row < 4; ++row)
        out[row] = a.m[row] * v[0] + a.m[4 + row] * v[1] + a.m[8 + row] * v[2] + a.m[12 + row] * v[3];
}

// The glFrustum matrix, worked out in doubles and stored as floats; Frustum_ rejects the inputs
// that would divide by zero.
TMat Frustum(double l, double r, double b, double t, double n, double f) {
    TMat m{};
    m.m[0] = static_cast<float>(2 * n / (r - l));
    m.m[5] = static_cast<float>(2 * n / (t - b));
    m.m[8] = static_cast<float>((r + l) / (r - l));
    m.m[9] = static_cast<float>((t + b) / (t - b));
    m.m[10] = static_cast<float>(-(f + n) / (f - n));
    m.m[11] = -1;
    m.m[14] = static_cast<float>(-(2 * f * n) / (f - n));
    return m;
}

// The glOrtho matrix; Ortho_ rejects equal bounds.
TMat Ortho(double l, double r, double b, double t, double n, double f) {
    TMat m = Identity();
    m.m[0] = static_cast<float>(2 / (r - l));
    m.m[5] = static_cast<float>(2 / (t - b));
    m.m[10] = static_cast<float>(-2 / (f - n));
    m.m[12] = static_cast<float>(-(r + l) / (r - l));
    m.m[13] = static_cast<float>(-(t + b) / (t - b));
    m.m[14] = static_cast<float>(-(f + n) / (f - n));
    return m;
}

// A rotation by angle degrees about the axis, which is normalised first; a zero axis gives the
// identity. Example: 90 degrees about z maps x to y (m[1] = 1, m[4] = -1).
TMat Rotation(float angle, float x, float y, float z) {
    const float len = std::sqrt(x * x + y * y + z * z);
    if (len == 0) return Identity();
    x /= len;
    y /= len;
    z /= len;
    const float a = angle * 3.14159265358979323846f / 180.0f;
    const float c = std::cos(a), s = std::sin(a), k = 1 - c;
    TMat m = Identity();
    m.m[0] = x * x * k + c;
    m.m[1] = y * x * k + z * s;
    m.m[2] = x * z * k - y * s;
    m.m[4] = x * y * k - z * s;
    m.m[5] = y * y * k + c;
    m.m[6] = y * z * k + x * s;
    m.m[8] = x * z * k + y * s;
    m.m[9] = y * z * k - x * s;
    m.m[10] = z * z * k + c;
    return m;
}

// The inverse transpose of the upper 3x3 (normals go through it), in a 4x4 for the state block.
TMat NormalMatrix(const TMat& a) {
    const float* m = a.m;
    // Cofactors of the first row (elements m[0], m[4], m[8]); the determinant below expands along
    // that row.
    const float c00 = m[5] * m[10] - m[9] * m[6], c01 = m[9] * m[2] - m[1] * m[10],
                c02 = m[1] * m[6] - m[5] * m[2];
    const float det = m[0] * c00 + m[4] * c01 + m[8] * c02;
    TMat r = Identity();
    // A singular matrix has no inverse: normals then pass through the identity.
    if (det == 0) return r;
    const float i = 1 / det;
    // Inverse (row r, column c) = cofactor(c, r) / det; its transpose swaps them back.
    float inv[3][3];
    inv[0][0] = c00 * i;
    inv[0][1] = c01 * i;
    inv[0][2] = c02 * i;
    inv[1][0] = (m[8] * m[6] - m[4] * m[10]) * i;
    inv[1][1] = (m[0] * m[10] - m[8] * m[2]) * i;
    inv[1][2] = (m[4] * m[2] - m[0] * m[6]) * i;
    inv[2][0] = (m[4] * m[9] - m[8] * m[5]) * i;
    inv[2][1] = (m[8] * m[1] - m[0] * m[9]) * i;
    inv[2][2] = (m[0] * m[5] - m[4] * m[1]) * i;
    // Column-major transpose of inv: element (row, col) of the result is inv[col][row]; stored at col*4+row.
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row)
            r.m[col * 4 + row] = inv[row][col];
    return r;
}

// Copies n floats, 4 by default; 3 for normals and spot directions.
void Copy4(float* to, const float* from, int n = 4) {
    std::memcpy(to, from, sizeof(float) * static_cast<std::size_t>(n));
}

// A light as OpenGL keeps it: positions and directions already in eye coordinates.
struct TLight {
    // Defaults of every light; light 0's white diffuse and specular are set by the TGLESState
    // constructor. A cutoff of 180 means no spot cone.
    float ambient[4] = {0, 0, 0, 1}, diffuse[4] = {0, 0, 0, 1}, specular[4] = {0, 0, 0, 1};
    float position[4] = {0, 0, 1, 0};
    float spotDirection[3] = {0, 0, -1};
    float spotExponent = 0, spotCutoff = 180;
    float attenuation[3] = {1, 0, 0};
};

// A face's material with its starting values; MaterialValues keeps shininess within 0 to 128.
struct TMaterial {
    float ambient[4] = {0.2f, 0.2f, 0.2f, 1}, diffuse[4] = {0.8f, 0.8f, 0.8f, 1}, specular[4] = {0, 0, 0, 1},
          emission[4] = {0, 0, 0, 1};
    float shininess = 0;
};

// Everything glPushAttrib can save, grouped as its bits are.
struct TAttribs {
    // GL_ENABLE_BIT (with the flags of the other groups)
    bool lighting = false, lightOn[kGLESLights] = {}, normalize = false, colourMaterial = false;
    bool texture2D = false, alphaTest = false, fog = false, cull = false, depthTest = false, blend = false;
    // Dithering starts on, as in TDriverState, so the first Sync sends nothing for it.
    bool scissorTest = false, offsetFill = false, offsetLine = false, offsetPoint = false, dither = true;
    bool pointSmooth = false, lineSmooth = false, polygonSmooth = false, lineStipple = false;
    bool polygonStipple = false, rescaleNormal = false, texGen[4] = {}, stencilTest = false;
    // GL_CURRENT_BIT
    float colour[4] = {1, 1, 1, 1}, normal[3] = {0, 0, 1}, texCoord[4] = {0, 0, 0, 1};
    // GL_LIGHTING_BIT
    TLight lights[kGLESLights];
    TMaterial front, back;
    GLenum colourMaterialFace = GL_FRONT_AND_BACK, colourMaterialMode = GL_AMBIENT_AND_DIFFUSE;
    float sceneAmbient[4] = {0.2f, 0.2f, 0.2f, 1};
    bool twoSide = false, localViewer = false;
    GLenum shadeModel = GL_SMOOTH;
    // GL_COLOR_BUFFER_BIT
    GLenum alphaFunc = GL_ALWAYS;
    float alphaRef = 0;
    GLenum blendSrc = GL_ONE, blendDst = GL_ZERO;
    bool colourMask[4] = {true, true, true, true};
    float clearColour[4] = {0, 0, 0, 0};
    // GL_DEPTH_BUFFER_BIT
    GLenum depthFunc = GL_LESS;
    bool depthMask = true;
    double clearDepth = 1;
    // GL_POLYGON_BIT
    GLenum cullFace = GL_BACK, frontFace = GL_CCW, polygonMode[2] = {GL_FILL, GL_FILL};
    float offsetFactor = 0, offsetUnits = 0;
    // GL_TEXTURE_BIT
    GLuint texture = 0;
    GLenum texGenMode[4] = {GL_EYE_LINEAR, GL_EYE_LINEAR, GL_EYE_LINEAR, GL_EYE_LINEAR};
    // Texture generation's default planes: s takes x and t takes y; the r and q planes are zero.
    float objectPlanes[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    float eyePlanes[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    GLenum envMode = GL_MODULATE;
    float envColour[4] = {0, 0, 0, 0};
    // GL_FOG_BIT
    GLenum fogMode = GL_EXP;
    float fogDensity = 1, fogStart = 0, fogEnd = 1, fogColour[4] = {0, 0, 0, 0};
    // GL_POINT_BIT, GL_LINE_BIT
    float pointSize = 1, lineWidth = 1;
    GLint stippleFactor = 1;
    // An all-ones pattern draws solid lines; Stippled treats it as no stipple at all.
    GLushort stipplePattern = 0xFFFF;
    // GL_SCISSOR_BIT, GL_VIEWPORT_BIT
    GLint scissor[4] = {0, 0, 0, 0}, viewport[4] = {0, 0, 0, 0};
    // GL_TRANSFORM_BIT
    GLenum matrixMode = GL_MODELVIEW;
    // GL_HINT_BIT: the targets given so far and their modes (a few at most; kept in place, so that saving
    // the attributes allocates nothing)
    std::array<std::pair<GLenum, GLenum>, 8> hints{};
};

// What the driver was last told, so that only changes reach it.
struct TDriverState {
    // The mirror Sync compares against; it must match what the driver holds, so the driver state
    // these fields cover is only changed through Sync.
    bool cull = false, depthTest = false, blend = false, scissorTest = false, offsetFill = false,
         dither = true;
    GLenum cullFace = GL_BACK, frontFace = GL_CCW, depthFunc = GL_LESS, blendSrc = GL_ONE, blendDst = GL_ZERO;
    bool depthMask = true, colourMask[4] = {true, true, true, true};
    float offsetFactor = 0, offsetUnits = 0;
    // The boxes start at -1 so that the first Sync sends the real viewport and scissor box.
    GLint scissor[4] = {-1, -1, -1, -1}, viewport[4] = {-1, -1, -1, -1};
    // Only widths up to 1 are ever sent; wider lines are built as quads.
    float lineWidth = 1;
};

// A recorded display list: its calls, and the vertices of its draws in one buffer.
struct TList {
    // The list's calls as closures, replayed in order by CallList; draws among them find their
    // vertices by offset in the list's buffer.
    std::vector<std::function<void()>> ops;
    // The vertices of every draw in the list, already in modes the driver has; EndList uploads
    // them into buffer once.
    std::vector<TGLESVertex> vertices;
    // The blocks whose vertices became triangles, as they were given: their polygons' edges and corners
    // when a polygon mode draws those instead.
    std::vector<TGLESVertex> given;
    // Both stay 0 for a list without vertices; FreeList deletes them when the list is replaced or
    // deleted.
    GLuint buffer = 0, vertexArray = 0;
};

// Which attributes a draw from a list brings; the others take the current values.
enum : unsigned { daColour = 1, daNormal = 2, daTexCoord = 4 };

} // namespace

// ---- The state -----------------------------------------------------------------------------------------

class TGLESState {
public:
    // The pipeline's entry points, which FillTable fills and ActivateGLESPipeline makes active.
    TGLEntryPoints table;
    // The table that was active before any pipeline, restored when none is active.
    TGLEntryPoints* below = nullptr;
    // The fixed-function state as the engine set it; the driver and the uniform block receive
    // their shares at the next draw.
    TAttribs a;
    // Each entry holds the mask and a full copy of the attributes; PopAttrib restores only the
    // groups its mask names. At most 16 deep.
    std::vector<std::pair<GLbitfield, TAttribs>> attribStack;
    TDriverState applied;
    // Modelview, projection and texture stacks, in StackIndex's order. Each always holds at least
    // one matrix: PopMatrix refuses to remove the last.
    std::vector<TMat> stacks[3] = {{Identity()}, {Identity()}, {Identity()}};
    // Set by every change to anything the uniform block carries; UploadBlock rewrites the whole
    // block and clears it.
    bool blockDirty = true;
    // The CPU copy of the uniform block; DrawStippled writes its stipple fields directly and marks
    // it dirty.
    TGLESBlock block{};
    // Holds at most one error: Error keeps the first until GetError hands it out.
    std::vector<GLenum> errors;
    // Textures: the base format each was given (see TGLESBlock::texture), and those that make their
    // mipmaps when level 0 is given.
    std::map<GLuint, int> textureFormats;
    // A texture's entry is true once GL_GENERATE_MIPMAP_SGIS was set on it; TexImage2D and
    // TexSubImage2D then make its mipmaps after level 0.
    std::map<GLuint, bool> autoMipmaps;
    // The open immediate block.
    bool inBlock = false;
    // The primitive mode given to Begin.
    GLenum blockMode = 0;
    std::vector<TGLESVertex> blockVertices;
    // The values the next vertex takes: set to the current values at Begin and changed by colour,
    // normal and texture calls inside the block.
    float blockColour[4], blockNormal[3], blockTexCoord[4];
    // Which of the three the block set (da bits): a recorded draw brings only these, and End makes
    // them current afterwards.
    unsigned blockSets = 0;
    // Display lists.
    std::map<GLuint, TList> lists;
    // GenLists hands names out upwards from here; they are never given again.
    GLuint nextList = 1;
    // The list being compiled, 0 when none; GL_LIST_INDEX answers it.
    GLuint compilingList = 0;
    // False under GL_COMPILE: recorded calls are then not carried out.
    bool executing = true;
    TList compiling;
    // How deep CallList runs inside itself; capped at 64, which stops lists that call themselves.
    int callDepth = 0;
    // Client arrays.
    struct TArray {
        bool on = false;
        GLint size = 4;
        GLenum type = GL_FLOAT;
        GLsizei stride = 0;
        // The client's memory, read at each draw (or when a list is compiled) and never copied
        // before.
        const void* pointer = nullptr;
    } vertexArray, colourArray, normalArray, texCoordArray;
    // Selection.
    GLenum renderMode = GL_RENDER;
    // Where RenderMode copies the hit records when selection ends; selectSize is its length in
    // GLuints.
    GLuint* selectBuffer = nullptr;
    GLsizei selectSize = 0;
    // The name stack; each record carries the names in force when its primitives were hit.
    std::vector<GLuint> names;
    // Hit records collected during selection: the count of names, minimum and maximum depth, then
    // the names.
    std::vector<GLuint> records;
    bool hit = false;
    // The depth range hit since the last record, within 0 to 1; starting at 1 and 0 lets the first
    // hit set both.
    float hitMin = 1, hitMax = 0;
    GLint hitCount = 0;
    // Set once a record does not fit; later records are dropped and RenderMode returns -1.
    bool selectOverflow = false;
    // Driver objects.
    // One program per variant (TGLESFeature bits), made when first needed.
    const char* version = "#version 300 es\n";
    // One linked program per feature combination; an entry of 0 is one Submit has just created and
    // is about to link.
    std::map<unsigned, GLuint> programs;
    // The program last handed to the driver, so an unchanged program is not set again.
    GLuint usedProgram = 0;
    // The uniform buffer holding the block, and the buffer and vertex array that draws outside
    // lists stream through.
    GLuint stateBuffer = 0, streamBuffer = 0, streamArray = 0;
    // The count of driver draw calls, which DrawCalls reports.
    long draws = 0;
    // Reused by Draw for triangulated vertices so that no vector is allocated each draw; pointers
    // into it last until the next triangulation into it.
    std::vector<TGLESVertex> scratch;
    std::string extensions;

    TGLESState();

    // The top of the stack the matrix mode selects.
    TMat& Top() { return stacks[StackIndex(a.matrixMode)].back(); }
    // Any mode other than projection or texture works on the modelview stack.
    static int StackIndex(GLenum mode) { return mode == GL_PROJECTION ? 1 : mode == GL_TEXTURE ? 2 : 0; }
    void MatrixChanged() { blockDirty = true; }
    // Keeps the first error only; later ones are dropped until GetError takes it.
    void Error(GLenum e) {
        if (errors.empty()) errors.push_back(e);
    }
    bool Compiling() const { return compilingList != 0; }

    void Sync();
    void UploadBlock();
    void Draw(GLenum mode, const TGLESVertex* v, std::size_t n);
    void Stream(GLenum mode, const TGLESVertex* v, std::size_t n, unsigned features = 0);
    void DrawUnfilled(GLenum mode, const TGLESVertex* v, std::size_t n);
    void DrawStippled(GLenum mode, const TGLESVertex* v, std::size_t n, unsigned features = 0);
    void StreamLines(const TGLESVertex* v, std::size_t n, unsigned features = 0);
    bool Unfilled(GLenum mode) const;
    bool Stippled(GLenum mode) const;
    bool Wide(GLenum mode) const;
    void DrawFromList(TList& list, GLenum mode, GLint first, GLsizei count, unsigned brings, GLenum given,
                      GLint givenAt, GLsizei givenCount);
    void Submit(GLenum mode, GLint first, GLsizei count, unsigned extra = 0);
    void Select(GLenum mode, const TGLESVertex* v, std::size_t n);
    void WriteHit();
    void CallList(GLuint list);
    void DrawArrays(GLenum mode, const GLint* indices, GLint first, GLsizei count);
};

namespace {

// The active pipeline's state; every entry in the table reaches it through S(), which assumes one
// is active.
TGLESState* current = nullptr;
TGLESState& S() {
    return *current;
}

// Records the call into the list being compiled; true when it is to be carried out now as well.
template <typename F> bool Listed(F call) {
    TGLESState& s = S();
    if (!s.Compiling()) return true;
    s.compiling.ops.emplace_back(std::move(call));
    return s.executing;
}

// Compiles one stage from three parts: the version line, the feature defines, then the shared
// shader text. On failure the shader is deleted and its log (at most 1023 characters) goes into
// the EGLContext thrown.
GLuint CompileShader(GLenum kind, const char* version, const std::string& switches, const char* text) {
    const TDriver& d = Driver();
    const GLuint shader = d.CreateShader(kind);
    const char* parts[3] = {version, switches.c_str(), text};
    d.ShaderSource(shader, 3, parts, nullptr);
    d.CompileShader(shader);
    GLint ok = 0;
    d.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    char log[1024] = {};
    d.GetShaderInfoLog(shader, sizeof log, nullptr, log);
    d.DeleteShader(shader);
    throw EGLContext(std::string("The pipeline's shader does not compile: ") + log);
}

// Links the variant for a set of feature bits: every switch is defined as 1 or 0, so the shared
// text can test each one. Failure throws EGLContext with the link log.
GLuint LinkProgram(const char* version, unsigned features) {
    const TDriver& d = Driver();
    std::string switches;
    const std::pair<unsigned, const char*> names[] = {{gfLighting, "LIGHTING"},
                                                      {gfTwoSide, "TWO_SIDE"},
                                                      {gfTexture, "TEXTURE"},
                                                      {gfAlphaTest, "ALPHA_TEST"},
                                                      {gfTexGen, "TEXGEN"},
                                                      {gfFog, "FOG"},
                                                      {gfSmoothPoints, "SMOOTH_POINTS"},
                                                      {gfFlat, "FLAT"},
                                                      {gfBackFaces, "BACK_FACES"},
                                                      {gfStipple, "STIPPLE"}};
    // Example: features gfLighting | gfTexture define LIGHTING and TEXTURE as 1 and the other
    // eight as 0.
    for (const auto& [bit, name] : names)
        switches += std::string("#define ") + name + ((features & bit) ? " 1\n" : " 0\n");
    const GLuint vertex = CompileShader(GL_VERTEX_SHADER, version, switches, kGLESVertexShader);
    const GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, version, switches, kGLESFragmentShader);
    const GLuint program = d.CreateProgram();
    d.AttachShader(program, vertex);
    d.AttachShader(program, fragment);
    d.LinkProgram(program);
    // The shaders can go once linked: the program keeps what it needs.
    d.DeleteShader(vertex);
    d.DeleteShader(fragment);
    GLint ok = 0;
    d.GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        d.GetProgramInfoLog(program, sizeof log, nullptr, log);
        throw EGLContext(std::string("The pipeline's shaders do not link: ") + log);
    }
    // Every program reads its uniform block from binding point 0, where the constructor binds
    // stateBuffer, so one upload serves all variants.
    d.UniformBlockBinding(program, d.GetUniformBlockIndex(program, "State"), 0);
    if (features & gfTexture) {
        // glUniform sets a value of the program in use, so the program is made current to point
        // its sampler at texture unit 0.
        d.UseProgram(program);
        d.Uniform1i(d.GetUniformLocation(program, "uTexture"), 0);
    }
    return program;
}

// Describes TGLESVertex's layout to the vertex array bound now, reading from buffer; callers bind
// the target vertex array first. Attribute arrays 0 to 3 are enabled.
void PointAttributes(GLuint buffer) {
    const TDriver& d = Driver();
    d.BindBuffer(GL_ARRAY_BUFFER, buffer);
    const auto at = [](std::size_t offset) { return reinterpret_cast<const void*>(offset); };
    // Interleaved: each attribute lies at its offset within a vertex, and vertices are
    // sizeof(TGLESVertex) apart.
    constexpr GLsizei stride = sizeof(TGLESVertex);
    d.VertexAttribPointer(gaPosition, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(TGLESVertex, position)));
    d.VertexAttribPointer(gaColour, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(TGLESVertex, colour)));
    d.VertexAttribPointer(gaNormal, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(TGLESVertex, normal)));
    d.VertexAttribPointer(gaTexCoord, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(TGLESVertex, texCoord)));
    for (GLuint i = 0; i < 4; ++i)
        d.EnableVertexAttribArray(i);
}

} // namespace

// Refuses a driver without the entry points, links the feature-less program (which also settles
// the shader version), makes the uniform and streaming objects, and starts viewport and scissor
// from the driver's.
TGLESState::TGLESState() {
    const TDriver& d = Driver();
    if (!d.complete) throw EGLContext("The driver lacks entry points the shader pipeline draws with");
    // ES shaders where the driver takes them (a browser's only kind), else the desktop's own version.
    try {
        // The program for no features both tests which version the driver takes and serves plain
        // draws.
        programs[0] = LinkProgram(version, 0);
    } catch (const EGLContext&) {
        // The failed attempt leaves driver errors; they are taken here so the engine does not see
        // them. If the desktop version fails too, its exception leaves the constructor.
        while (D().glGetError() != GL_NO_ERROR) {
        }
        version = "#version 330 core\n#define highp\n#define precision\n";
        programs[0] = LinkProgram(version, 0);
    }
    d.GenBuffers(1, &stateBuffer);
    d.BindBuffer(GL_UNIFORM_BUFFER, stateBuffer);
    // Storage for one TGLESBlock, written whole by UploadBlock and bound to point 0 for every
    // program.
    d.BufferData(GL_UNIFORM_BUFFER, sizeof(TGLESBlock), nullptr, GL_DYNAMIC_DRAW);
    d.BindBufferBase(GL_UNIFORM_BUFFER, 0, stateBuffer);
    d.GenBuffers(1, &streamBuffer);
    d.GenVertexArrays(1, &streamArray);
    // The stream vertex array is set up once here and stays bound until a list's draw binds
    // another.
    d.BindVertexArray(streamArray);
    PointAttributes(streamBuffer);
    // Points take their size from the shader on the desktop (a browser's always do).
    D().glEnable(0x8642 /* GL_PROGRAM_POINT_SIZE */);
    // What the engine may use, as a 1.1 driver with these extensions would list it.
    extensions = "GL_EXT_texture_edge_clamp GL_SGIS_texture_edge_clamp GL_SGIS_generate_mipmap";
    GLint count = 0;
    D().glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    // Of the driver's own extensions only anisotropic filtering is passed on, and only when the
    // driver lists it.
    for (GLint i = 0; i < count; ++i) {
        const auto* name = reinterpret_cast<const char*>(d.GetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (name != nullptr && std::strcmp(name, "GL_EXT_texture_filter_anisotropic") == 0)
            extensions += " GL_EXT_texture_filter_anisotropic";
    }
    for (int i = 0; i < kGLESLights; ++i) {
        a.lights[i].position[2] = 1;
        // Light 0 starts white in diffuse and specular; the others stay black.
        if (i == 0) {
            const float one[4] = {1, 1, 1, 1};
            Copy4(a.lights[0].diffuse, one);
            Copy4(a.lights[0].specular, one);
        }
    }
    GLint viewport[4] = {0, 0, 0, 0};
    // The driver's viewport at this point becomes the starting viewport and scissor box.
    D().glGetIntegerv(GL_VIEWPORT, viewport);
    std::copy(viewport, viewport + 4, a.viewport);
    std::copy(viewport, viewport + 4, a.scissor);
    // Errors left by the setup calls are taken so the engine does not see them.
    while (D().glGetError() != GL_NO_ERROR) {
    }
}

// The driver's share of the state, as the next draw or clear needs it.
void TGLESState::Sync() {
    // Brings the driver in line with the attributes before a draw or clear, sending only what
    // differs from applied and updating applied as it goes.
    const TGLEntryPoints& d = D();
    TDriverState& o = applied;
    // Enables or disables one capability when its flag changed.
    const auto cap = [&](bool& was, bool now, GLenum c) {
        if (was == now) return;
        (now ? d.glEnable : d.glDisable)(c);
        was = now;
    };
    cap(o.cull, a.cull, GL_CULL_FACE);
    cap(o.depthTest, a.depthTest, GL_DEPTH_TEST);
    cap(o.blend, a.blend, GL_BLEND);
    cap(o.scissorTest, a.scissorTest, GL_SCISSOR_TEST);
    cap(o.offsetFill, a.offsetFill, GL_POLYGON_OFFSET_FILL);
    cap(o.dither, a.dither, GL_DITHER);
    // The assignment inside each call updates the mirror and passes the value in one step.
    if (o.cullFace != a.cullFace) d.glCullFace(o.cullFace = a.cullFace);
    if (o.frontFace != a.frontFace) d.glFrontFace(o.frontFace = a.frontFace);
    if (o.depthFunc != a.depthFunc) d.glDepthFunc(o.depthFunc = a.depthFunc);
    if (o.depthMask != a.depthMask) d.glDepthMask((o.depthMask = a.depthMask) ? GL_TRUE : GL_FALSE);
    // Source and destination go together in one call when either changed.
    if (o.blendSrc != a.blendSrc || o.blendDst != a.blendDst)
        d.glBlendFunc(o.blendSrc = a.blendSrc, o.blendDst = a.blendDst);
    if (!std::equal(a.colourMask, a.colourMask + 4, o.colourMask)) {
        std::copy(a.colourMask, a.colourMask + 4, o.colourMask);
        d.glColorMask(a.colourMask[0], a.colourMask[1], a.colourMask[2], a.colourMask[3]);
    }
    if (o.offsetFactor != a.offsetFactor || o.offsetUnits != a.offsetUnits)
        d.glPolygonOffset(o.offsetFactor = a.offsetFactor, o.offsetUnits = a.offsetUnits);
    if (!std::equal(a.scissor, a.scissor + 4, o.scissor)) {
        std::copy(a.scissor, a.scissor + 4, o.scissor);
        d.glScissor(a.scissor[0], a.scissor[1], a.scissor[2], a.scissor[3]);
    }
    if (!std::equal(a.viewport, a.viewport + 4, o.viewport)) {
        std::copy(a.viewport, a.viewport + 4, o.viewport);
        d.glViewport(a.viewport[0], a.viewport[1], a.viewport[2], a.viewport[3]);
    }
    // Wide lines are not in the core profile: lines stay one pixel wide there.
    if (o.lineWidth != a.lineWidth && a.lineWidth <= 1) d.glLineWidth(o.lineWidth = a.lineWidth);
}

// Fills the uniform block from the attributes and matrices, only when something changed since the
// last upload, and sends it whole.
void TGLESState::UploadBlock() {
    if (!blockDirty) return;
    blockDirty = false;
    TGLESBlock& b = block;
    const TMat& modelView = stacks[0].back();
    std::memcpy(b.modelView, modelView.m, sizeof b.modelView);
    std::memcpy(b.projection, stacks[1].back().m, sizeof b.projection);
    std::memcpy(b.textureMatrix, stacks[2].back().m, sizeof b.textureMatrix);
    // The normal matrix follows the modelview top on every upload.
    const TMat normal = NormalMatrix(modelView);
    std::memcpy(b.normalMatrix, normal.m, sizeof b.normalMatrix);
    // Colour material as a number for the shaders: 0 off, 1 ambient and diffuse, 2 ambient, 3
    // diffuse, 4 specular, 5 emission; an unknown mode counts as off.
    int cm = 0;
    if (a.colourMaterial) {
        switch (a.colourMaterialMode) {
        case GL_AMBIENT_AND_DIFFUSE:
            cm = 1;
            break;
        case GL_AMBIENT:
            cm = 2;
            break;
        case GL_DIFFUSE:
            cm = 3;
            break;
        case GL_SPECULAR:
            cm = 4;
            break;
        case GL_EMISSION:
            cm = 5;
            break;
        default:
            break;
        }
    }
    b.lighting[0] = a.lighting ? 1 : 0;
    b.lighting[1] = a.twoSide ? 1 : 0;
    // Normalising and rescaling both switch on the shaders' normalisation.
    b.lighting[2] = (a.normalize || a.rescaleNormal) ? 1 : 0;
    b.lighting[3] = static_cast<float>(cm);
    // The texture environment: 0 modulate (and any mode not listed), 1 replace, 2 decal, 3 blend,
    // 4 add.
    int env = 0;
    switch (a.envMode) {
    case GL_REPLACE:
        env = 1;
        break;
    case GL_DECAL:
        env = 2;
        break;
    case GL_BLEND:
        env = 3;
        break;
    case GL_ADD:
        env = 4;
        break;
    default:
        break;
    }
    // Texturing needs both the flag and a bound texture other than 0.
    b.fragment[0] = a.texture2D && a.texture != 0 ? 1 : 0;
    b.fragment[1] = static_cast<float>(env);
    // The alpha function as its offset from GL_NEVER, so GL_NEVER to GL_ALWAYS become 0 to 7; 8
    // means no test.
    b.fragment[2] = a.alphaTest ? static_cast<float>(a.alphaFunc - GL_NEVER) : 8;
    // The reference is kept as given and clamped to 0..1 only here.
    b.fragment[3] = std::clamp(a.alphaRef, 0.0f, 1.0f);
    // Fog: 0 off, 1 linear, 2 exponential, 3 any other mode.
    b.fog[0] = !a.fog ? 0 : a.fogMode == GL_LINEAR ? 1 : a.fogMode == GL_EXP ? 2 : 3;
    b.fog[1] = a.fogDensity;
    b.fog[2] = a.fogStart;
    b.fog[3] = a.fogEnd;
    // Which faces colour material feeds: 1 front, 2 back, 3 both (and any other value).
    b.misc[0] = a.colourMaterialFace == GL_FRONT ? 1 : a.colourMaterialFace == GL_BACK ? 2 : 3;
    b.misc[1] = a.pointSize;
    b.misc[2] = a.pointSmooth ? 1 : 0;
    b.misc[3] = a.shadeModel == GL_FLAT ? 1 : 0;
    const auto format = textureFormats.find(a.texture);
    // A texture never given an image counts as RGBA (0).
    b.texture[0] = format == textureFormats.end() ? 0 : static_cast<float>(format->second);
    for (int i = 0; i < 4; ++i) {
        const GLenum mode = a.texGenMode[i];
        // -1 switches a coordinate's generation off, also for a mode not listed.
        b.texGenMode[i] = !a.texGen[i]               ? -1
                          : mode == GL_OBJECT_LINEAR ? 0
                          : mode == GL_EYE_LINEAR    ? 1
                          : mode == GL_SPHERE_MAP    ? 2
                                                     : -1;
        Copy4(b.objectPlanes[i], a.objectPlanes[i]);
        Copy4(b.eyePlanes[i], a.eyePlanes[i]);
    }
    Copy4(b.fogColour, a.fogColour);
    Copy4(b.environmentColour, a.envColour);
    Copy4(b.sceneAmbient, a.sceneAmbient);
    const auto material = [](TGLESMaterial& to, const TMaterial& from) {
        Copy4(to.ambient, from.ambient);
        Copy4(to.diffuse, from.diffuse);
        Copy4(to.specular, from.specular);
        Copy4(to.emission, from.emission);
        to.shininess[0] = from.shininess;
    };
    material(b.front, a.front);
    material(b.back, a.back);
    for (int i = 0; i < kGLESLights; ++i) {
        const TLight& l = a.lights[i];
        TGLESLight& to = b.lights[i];
        // A light shines only when lighting is on as well as the light.
        to.enabled[0] = a.lighting && a.lightOn[i] ? 1 : 0;
        Copy4(to.ambient, l.ambient);
        Copy4(to.diffuse, l.diffuse);
        Copy4(to.specular, l.specular);
        Copy4(to.position, l.position);
        // The spot direction is normalised here; a zero direction stays zero.
        float d[3] = {l.spotDirection[0], l.spotDirection[1], l.spotDirection[2]};
        const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (float& c : d)
            c = len > 0 ? c / len : 0;
        Copy4(to.spotDirection, d, 3);
        to.spotDirection[3] = l.spotExponent;
        // The cone's cosine; 180 degrees gives -2, below any cosine, so no direction falls
        // outside. Example: a cutoff of 60 gives 0.5.
        to.spot[0] = l.spotCutoff >= 180 ? -2 : std::cos(l.spotCutoff * 3.14159265358979323846f / 180.0f);
        Copy4(to.spot + 1, l.attenuation, 3);
    }
    const TDriver& d = Driver();
    d.BindBuffer(GL_UNIFORM_BUFFER, stateBuffer);
    // The whole block in one call, as the buffer was sized for exactly one.
    d.BufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(TGLESBlock), &block);
}

// Every draw ends here: driver state first, then the uniform block, then the program for the
// features in force, then the draw from whatever vertex array the caller bound. extra carries
// features the caller adds, such as back faces or stipple.
void TGLESState::Submit(GLenum mode, GLint first, GLsizei count, unsigned extra) {
    Sync();
    UploadBlock();
    unsigned features = extra;
    if (a.lighting) features |= gfLighting | (a.twoSide ? unsigned(gfTwoSide) : 0u);
    if (a.texture2D && a.texture != 0) features |= gfTexture;
    if (a.alphaTest) features |= gfAlphaTest;
    if (a.fog) features |= gfFog;
    // Smooth points only matter when the draw is points.
    if (a.pointSmooth && mode == GL_POINTS) features |= gfSmoothPoints;
    if (a.shadeModel == GL_FLAT) features |= gfFlat;
    // Generated coordinates only matter when texturing is on.
    if ((features & gfTexture) && (a.texGen[0] || a.texGen[1] || a.texGen[2] || a.texGen[3]))
        features |= gfTexGen;
    // operator[] inserts 0 for a combination not seen yet; it is linked once and kept. A link
    // failure throws from here.
    GLuint& program = programs[features];
    if (program == 0) program = LinkProgram(version, features);
    const TDriver& d = Driver();
    if (usedProgram != program) d.UseProgram(usedProgram = program);
    // first and count index the bound vertex array: 0 for a streamed draw, an offset into the
    // list's buffer for a list's draw.
    D().glDrawArrays(mode, first, count);
    ++draws;
}

// Primitives the driver has no mode for become triangles, split as the fixed-function driver splits them
// (a quad along its first diagonal). Under flat shading every vertex of one takes the colour of the vertex
// that decides it in OpenGL (a quad's last, a polygon's first), whatever the triangles' own last vertices.
namespace {
// Turns quads, quad strips and polygons into triangles in out and returns GL_TRIANGLES; any other
// mode comes back unchanged with out empty. Vertices that do not complete a primitive are dropped.
// Example: a quad strip of 6 vertices gives four triangles, (2, 0, 3), (0, 1, 3), (4, 2, 5), (2,
// 3, 5).
GLenum Triangulate(GLenum mode, const TGLESVertex* v, std::size_t n, std::vector<TGLESVertex>& out,
                   bool flat) {
    out.clear();
    // One triangle; under flat shading all three vertices take the colour of vertex provoking.
    const auto tri = [&](std::size_t i, std::size_t j, std::size_t k, std::size_t provoking) {
        for (const std::size_t at : {i, j, k}) {
            out.push_back(v[at]);
            if (flat) std::memcpy(out.back().colour, v[provoking].colour, sizeof v[at].colour);
        }
    };
    switch (mode) {
    case GL_QUADS:
        // Quad i, i+1, i+2, i+3 becomes (i, i+1, i+2) and (i, i+2, i+3), both coloured by the
        // quad's last vertex.
        for (std::size_t i = 0; i + 3 < n; i += 4) {
            tri(i, i + 1, i + 2, i + 3);
            tri(i, i + 2, i + 3, i + 3);
        }
        return GL_TRIANGLES;
    case GL_QUAD_STRIP:
        // Strip quad i, i+1, i+3, i+2, taken round in that order, in two triangles.
        for (std::size_t i = 0; i + 3 < n; i += 2) {
            tri(i + 2, i, i + 3, i + 3);
            tri(i, i + 1, i + 3, i + 3);
        }
        return GL_TRIANGLES;
    case GL_POLYGON:
        // A fan from vertex 0, which decides the colour of all of it; fewer than 3 vertices give
        // nothing.
        for (std::size_t i = 1; i + 1 < n; ++i)
            tri(0, i, i + 1, 0);
        return GL_TRIANGLES;
    default:
        return mode;
    }
}
} // namespace

// Draws one primitive block, from Begin/End, client arrays or a list drawn on the CPU path. When
// rendering, unfilled polygons, stippled lines and wide lines each take their own path, checked in
// that order; the rest are triangulated if needed, then tested for selection or streamed. Render
// modes other than rendering and selection draw nothing.
void TGLESState::Draw(GLenum mode, const TGLESVertex* v, std::size_t n) {
    if (n == 0) return;
    if (renderMode == GL_RENDER && Unfilled(mode)) {
        DrawUnfilled(mode, v, n);
        return;
    }
    if (renderMode == GL_RENDER && Stippled(mode)) {
        DrawStippled(mode, v, n);
        return;
    }
    if (renderMode == GL_RENDER && Wide(mode)) {
        std::vector<TGLESVertex> pairs;
        if (mode == GL_LINES) {
            // An odd last vertex of separate lines has no partner and is dropped.
            pairs.assign(v, v + n - n % 2);
        } else {
            // Strips and loops become separate segments, which StreamLines takes in pairs: a strip
            // of 3 gives (0, 1) and (1, 2), and a loop adds (2, 0).
            for (std::size_t i = 0; i + 1 < n; ++i)
                pairs.insert(pairs.end(), {v[i], v[i + 1]});
            if (mode == GL_LINE_LOOP && n > 1) pairs.insert(pairs.end(), {v[n - 1], v[0]});
        }
        StreamLines(pairs.data(), pairs.size());
        return;
    }
    // After this v may point into scratch, which stays valid until the next triangulation into it.
    const GLenum drawn = Triangulate(mode, v, n, scratch, a.shadeModel == GL_FLAT);
    if (drawn != mode) {
        v = scratch.data();
        n = scratch.size();
    }
    if (renderMode == GL_SELECT) {
        Select(drawn, v, n);
        return;
    }
    if (renderMode != GL_RENDER) return;
    Stream(drawn, v, n);
}

// Sends the vertices to the stream buffer and draws them; binding the stream vertex array first
// undoes any list's binding.
void TGLESState::Stream(GLenum mode, const TGLESVertex* v, std::size_t n, unsigned features) {
    if (n == 0) return;
    const TDriver& d = Driver();
    d.BindVertexArray(streamArray);
    d.BindBuffer(GL_ARRAY_BUFFER, streamBuffer);
    // A new store each draw: the driver need not wait for the draw before, which reads the old one.
    d.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n * sizeof(TGLESVertex)), v, GL_STREAM_DRAW);
    Submit(mode, 0, static_cast<GLsizei>(n), features);
}

// True for polygon-type modes when either face is not filled.
bool TGLESState::Unfilled(GLenum mode) const {
    if (a.polygonMode[0] == GL_FILL && a.polygonMode[1] == GL_FILL) return false;
    return mode == GL_TRIANGLES || mode == GL_TRIANGLE_STRIP || mode == GL_TRIANGLE_FAN || mode == GL_QUADS ||
           mode == GL_QUAD_STRIP || mode == GL_POLYGON;
}

// Aliased lines are as wide as their width rounded, at least one pixel.
bool TGLESState::Wide(GLenum mode) const {
    // Example: width 1.4 rounds to 1 and is drawn as a plain line; 1.5 rounds to 2 and is built as
    // quads.
    return std::round(a.lineWidth) > 1 && (mode == GL_LINES || mode == GL_LINE_STRIP || mode == GL_LINE_LOOP);
}

namespace {
TMat Inverse(const TMat& a);
} // namespace

// Separate lines (v holds their ends in pairs). Lines wider than a pixel, which neither a core context nor
// WebGL draws, become quads spread across the axis each runs less along, as the driver rasterises a wide
// aliased line: their corners are placed on the screen and taken back through the matrices, so that the
// shaders light, fog and texture them as the line.
void TGLESState::StreamLines(const TGLESVertex* v, std::size_t n, unsigned features) {
    const float width = std::round(a.lineWidth);
    // Object to clip coordinates: projection times modelview.
    const TMat toClip = Mul(stacks[1].back(), stacks[0].back());
    const TMat back = Inverse(toClip);
    // Matrices that flatten the scene have no way back: such lines stay one pixel wide.
    const TMat check = Mul(toClip, back);
    bool invertible = true;
    // Inverse gives the identity for a singular matrix, so the product then differs from the
    // identity; 1e-3 allows for float error.
    for (int k = 0; k < 16; ++k)
        invertible = invertible && std::abs(check.m[k] - Identity().m[k]) < 1e-3f;
    // Lines of width 1, fewer than two ends, or matrices with no way back are drawn plainly.
    if (width <= 1 || n < 2 || !invertible) {
        Stream(GL_LINES, v, n, features);
        return;
    }
    std::vector<TGLESVertex> quads;
    quads.reserve(n * 3);
    const bool flat = a.shadeModel == GL_FLAT;
    for (std::size_t i = 0; i + 1 < n; i += 2) {
        float p[2][4];
        Transform(toClip, v[i].position, p[0]);
        Transform(toClip, v[i + 1].position, p[1]);
        // An end at or behind the eye (w not above 0) has no screen position to spread from; that
        // segment is drawn one pixel wide.
        if (p[0][3] <= 0 || p[1][3] <= 0) {
            Stream(GL_LINES, v + i, 2, features);
            continue;
        }
        // The screen offset between the ends, in NDC times the viewport size (twice the pixels);
        // only its direction and the sizes relative to each other matter.
        const float dx = (p[1][0] / p[1][3] - p[0][0] / p[0][3]) * static_cast<float>(a.viewport[2]);
        const float dy = (p[1][1] / p[1][3] - p[0][1] / p[0][3]) * static_cast<float>(a.viewport[3]);
        // Equal offsets count as along x.
        const bool alongX = std::abs(dx) >= std::abs(dy);
        // Half the width in normalised device coordinates, across the line.
        const int across = alongX ? 1 : 0;
        const float half = width / static_cast<float>(std::max(1, a.viewport[alongX ? 3 : 2]));
        TGLESVertex corner[4];
        for (int k = 0; k < 4; ++k) {
            // Corners 0 and 1 lie at the first end, 2 and 3 at the second; 0 and 3 on one side, 1
            // and 2 on the other, so 0-1-2-3 goes round the quad.
            const int end = k < 2 ? 0 : 1;
            const float side = (k == 0 || k == 3) ? -1.0f : 1.0f;
            float c[4] = {p[end][0], p[end][1], p[end][2], p[end][3]};
            // The offset is scaled by w so it keeps its size on screen after the division by w.
            c[across] += side * half * c[3];
            // Each corner keeps its end's colour, normal and texture coordinates; only its
            // position becomes the offset clip position taken back to object coordinates.
            corner[k] = v[i + static_cast<std::size_t>(end)];
            Transform(back, c, corner[k].position);
            // Flat-shaded lines take the second end's colour, as a line's last vertex decides it.
            if (flat) Copy4(corner[k].colour, v[i + 1].colour);
        }
        // Wound as front faces, so that the shaders take the front colour (or the back one, asked for).
        float area = 0;
        {
            const float ax = alongX ? dx : 0, ay = alongX ? 0 : dy;
            const float bx = alongX ? 0 : 1, by = alongX ? 1 : 0;
            area = ax * by - ay * bx;
        }
        const bool counter = area > 0;
        const bool front = counter == (a.frontFace == GL_CCW);
        // Triangles 0-1-2 and 0-2-3, or the same six indices read backwards to wind the quad the
        // other way.
        const int order[6] = {0, 1, 2, 0, 2, 3};
        for (int k = 0; k < 6; ++k)
            quads.push_back(corner[front ? order[k] : order[5 - k]]);
    }
    // Culling is for polygons: the quads stand for lines, which it leaves alone.
    const bool cull = a.cull;
    // Culling is turned off only for this draw and restored afterwards, so a.cull stays as the
    // engine set it.
    a.cull = false;
    Stream(GL_TRIANGLES, quads.data(), quads.size(), features);
    a.cull = cull;
}

// Only line modes stipple, and only with stippling enabled and a pattern holding a zero bit.
bool TGLESState::Stippled(GLenum mode) const {
    return a.lineStipple && a.stipplePattern != 0xFFFF &&
           (mode == GL_LINES || mode == GL_LINE_STRIP || mode == GL_LINE_LOOP);
}

// Polygons drawn as their edges or corners, which neither a core context (one mode for both faces) nor
// WebGL (none) can be asked for: each polygon's facing is found here, from its winding on the screen, and
// decides its mode and whether it is culled; the lines and points of back faces take the back colour.
void TGLESState::DrawUnfilled(GLenum mode, const TGLESVertex* v, std::size_t n) {
    // Clip positions are computed once for all vertices and reused by every polygon that shares
    // them.
    const TMat toClip = Mul(stacks[1].back(), stacks[0].back());
    std::vector<std::array<float, 4>> clip(n);
    for (std::size_t i = 0; i < n; ++i)
        Transform(toClip, v[i].position, clip[i].data());
    const bool flat = a.shadeModel == GL_FLAT;
    // Filled parts go to fill; lines and points are kept apart for front faces (0) and back faces
    // (1), which draw with different features.
    std::vector<TGLESVertex> fill, lines[2], points[2];
    std::vector<std::size_t> poly;
    const auto polygon = [&](std::size_t provoking) {
        // Twice the polygon's area in window coordinates, times the product of the w: the sign is the
        // winding wherever the vertices lie in front of the eye.
        double area = 0;
        // Each term is the determinant of x, y and w of one fan triangle (p, q, r); their sum
        // covers the whole polygon.
        const float* p = clip[poly[0]].data();
        for (std::size_t k = 1; k + 1 < poly.size(); ++k) {
            const float* q = clip[poly[k]].data();
            const float* r = clip[poly[k + 1]].data();
            area += double(p[0]) * (double(q[1]) * r[3] - double(q[3]) * r[1]) -
                    double(p[1]) * (double(q[0]) * r[3] - double(q[3]) * r[0]) +
                    double(p[3]) * (double(q[0]) * r[1] - double(q[1]) * r[0]);
        }
        // A zero area counts as counter-clockwise.
        const bool front = (area >= 0) == (a.frontFace == GL_CCW);
        // Culling removes a polygon whatever its mode: GL_FRONT_AND_BACK removes all, GL_BACK
        // removes back faces, GL_FRONT front ones.
        if (a.cull && (a.cullFace == GL_FRONT_AND_BACK || (a.cullFace == GL_FRONT) == front)) return;
        const auto put = [&](std::vector<TGLESVertex>& to, std::size_t at) {
            to.push_back(v[at]);
            if (flat) std::memcpy(to.back().colour, v[provoking].colour, sizeof v[at].colour);
        };
        const std::size_t m = poly.size();
        // The face's own mode decides: [0] for front faces, [1] for back faces.
        switch (a.polygonMode[front ? 0 : 1]) {
        case GL_POINT:
            for (std::size_t k = 0; k < m; ++k)
                put(points[front ? 0 : 1], poly[k]);
            break;
        case GL_LINE:
            // Each edge as a pair of ends, the last closing back to the first: a triangle gives
            // (0, 1), (1, 2), (2, 0).
            for (std::size_t k = 0; k < m; ++k) {
                put(lines[front ? 0 : 1], poly[k]);
                put(lines[front ? 0 : 1], poly[(k + 1) % m]);
            }
            break;
        default:
            // Any other mode fills, as a fan from the polygon's first vertex.
            for (std::size_t k = 1; k + 1 < m; ++k)
                for (const std::size_t at : {poly[0], poly[k], poly[k + 1]})
                    put(fill, at);
            break;
        }
    };
    const auto take = [&](std::initializer_list<std::size_t> at, std::size_t provoking) {
        poly.assign(at);
        polygon(provoking);
    };
    switch (mode) {
    case GL_TRIANGLES:
        for (std::size_t i = 0; i + 2 < n; i += 3)
            take({i, i + 1, i + 2}, i + 2);
        break;
    case GL_TRIANGLE_STRIP:
        // Odd triangles of a strip swap their first two vertices so that all keep the strip's
        // winding.
        for (std::size_t i = 0; i + 2 < n; ++i)
            take(i % 2 == 0 ? std::initializer_list<std::size_t>{i, i + 1, i + 2}
                            : std::initializer_list<std::size_t>{i + 1, i, i + 2},
                 i + 2);
        break;
    case GL_TRIANGLE_FAN:
        for (std::size_t i = 1; i + 1 < n; ++i)
            take({0, i, i + 1}, i + 1);
        break;
    case GL_QUADS:
        for (std::size_t i = 0; i + 3 < n; i += 4)
            take({i, i + 1, i + 2, i + 3}, i + 3);
        break;
    case GL_QUAD_STRIP:
        // A strip quad is taken as i, i+1, i+3, i+2 so that its corners go round.
        for (std::size_t i = 0; i + 3 < n; i += 2)
            take({i, i + 1, i + 3, i + 2}, i + 3);
        break;
    default: // GL_POLYGON
        // A polygon of fewer than three vertices has no area and is dropped.
        if (n < 3) break;
        poly.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            poly[i] = i;
        polygon(0);
        break;
    }
    // Filled parts first, then edges and corners; Stream draws nothing for an empty vector.
    Stream(GL_TRIANGLES, fill.data(), fill.size());
    for (int back = 0; back < 2; ++back) {
        const unsigned features = back ? unsigned(gfBackFaces) : 0u;
        // Edges go through the stipple path when stippling applies, else through StreamLines,
        // which also handles wide lines.
        if (Stippled(GL_LINES))
            DrawStippled(GL_LINES, lines[back].data(), lines[back].size(), features);
        else
            StreamLines(lines[back].data(), lines[back].size(), features);
        Stream(GL_POINTS, points[back].data(), points[back].size(), features);
    }
}

// Stippled lines, one segment a draw: the fragment shader finds each fragment's place in the pattern from
// where the segment starts on the screen and how many fragments the strip drew before it (the count starts
// again with each block, and with each segment of separate lines).
void TGLESState::DrawStippled(GLenum mode, const TGLESVertex* v, std::size_t n, unsigned features) {
    // Clip coordinates as in the other CPU paths; window maps them to window pixels through the
    // viewport.
    const TMat toClip = Mul(stacks[1].back(), stacks[0].back());
    const auto window = [&](const float* c, float* out) {
        out[0] =
            static_cast<float>(a.viewport[0]) + (c[0] / c[3] + 1) * static_cast<float>(a.viewport[2]) / 2;
        out[1] =
            static_cast<float>(a.viewport[1]) + (c[1] / c[3] + 1) * static_cast<float>(a.viewport[3]) / 2;
    };
    // Pattern positions drawn so far; the count goes on across the segments of a strip or loop.
    float count = 0;
    const auto segment = [&](std::size_t i, std::size_t j) {
        float p[4], q[4];
        Transform(toClip, v[i].position, p);
        Transform(toClip, v[j].position, q);
        // Only the part in front of the near plane is drawn: the count starts where it enters.
        const float dp = p[2] + p[3], dq = q[2] + q[3];
        // A segment wholly behind the near plane draws nothing and adds nothing to the count.
        if (dp < 0 && dq < 0) return;
        if (dp < 0 || dq < 0) {
            float* out = dp < 0 ? p : q;
            // Where z + w reaches 0: dp = -1 and dq = 3 give t = 0.25, a quarter of the way from
            // p.
            const float t = dp / (dp - dq);
            for (int k = 0; k < 4; ++k)
                out[k] = p[k] + t * (q[k] - p[k]);
        }
        float from[2], to[2];
        window(p, from);
        window(q, to);
        // The longer axis is the one fragments are counted along; ties go to x.
        const bool alongX = std::abs(to[0] - from[0]) >= std::abs(to[1] - from[1]);
        const int major = alongX ? 0 : 1, minor = 1 - major;
        // The pixel of the segment's first fragment along the longer axis: the one whose diamond holds its
        // start, else the next one it enters.
        const float toward = to[major] >= from[major] ? 1.0f : -1.0f;
        float first = std::floor(from[major]);
        const float offMajor = from[major] - (first + 0.5f);
        const float offMinor = from[minor] - (std::floor(from[minor]) + 0.5f);
        // If the start lies outside its pixel's diamond and past the centre toward the far end,
        // the first fragment is in the next pixel along.
        if (std::abs(offMajor) + std::abs(offMinor) >= 0.5f && offMajor * toward > 0) first += toward;
        // The pattern, its repeat factor (kept within 1 to 256) and the count so far, packed into
        // floats for the block.
        const float s[4] = {static_cast<float>(a.stipplePattern),
                            static_cast<float>(std::clamp(a.stippleFactor, 1, 256)), count, 0};
        const float start[4] = {first, alongX ? 1.0f : 0.0f, 0, 0};
        Copy4(block.stipple, s);
        Copy4(block.stippleStart, start);
        // The block was written directly, so it must be uploaded before this segment's draw.
        blockDirty = true;
        const TGLESVertex ends[2] = {v[i], v[j]};
        // Each segment is drawn on its own, through StreamLines, so wide stippled lines keep their
        // width.
        StreamLines(ends, 2, features | gfStipple);
        // The next segment's count goes on from the length along the longer axis, rounded up (a length a
        // rounding error above a whole number of pixels is that number).
        count += std::ceil(std::abs(to[major] - from[major]) - 1.0f / 256);
    };
    if (mode == GL_LINES) {
        for (std::size_t i = 0; i + 1 < n; i += 2) {
            // Separate lines start each segment at count 0.
            count = 0;
            segment(i, i + 1);
        }
        return;
    }
    for (std::size_t i = 0; i + 1 < n; ++i)
        segment(i, i + 1);
    // A loop's closing segment goes on from the count the strip reached.
    if (mode == GL_LINE_LOOP && n > 1) segment(n - 1, 0);
}

// Draws a recorded block: mode, first and count address its vertices in the list's buffer; given
// is the mode the block had, and givenAt and givenCount address its original vertices in
// list.given, givenAt being -1 when the block needed no triangulation. brings says which
// attributes the block set.
void TGLESState::DrawFromList(TList& list, GLenum mode, GLint first, GLsizei count, unsigned brings,
                              GLenum given, GLint givenAt, GLsizei givenCount) {
    // The CPU paths need the vertices as given, so these draws run through Draw again instead of
    // from the buffer.
    if (renderMode == GL_RENDER && (Unfilled(given) || Stippled(given))) {
        // Drawn from the vertices as the block gave them, with the current values for what it did not set.
        const bool kept = givenAt >= 0;
        // An untriangulated block is its own given vertices, found in the buffer at first.
        const TGLESVertex* from = kept ? list.given.data() + givenAt : list.vertices.data() + first;
        std::vector<TGLESVertex> v(from, from + (kept ? givenCount : count));
        for (TGLESVertex& vertex : v) {
            if (!(brings & daColour)) Copy4(vertex.colour, a.colour);
            if (!(brings & daNormal)) Copy4(vertex.normal, a.normal, 3);
            if (!(brings & daTexCoord)) Copy4(vertex.texCoord, a.texCoord);
        }
        Draw(given, v.data(), v.size());
        return;
    }
    if (renderMode == GL_SELECT) {
        // Selection works on the stored triangles, copied out of the list.
        std::vector<TGLESVertex> v(list.vertices.begin() + first, list.vertices.begin() + first + count);
        Select(mode, v.data(), v.size());
        return;
    }
    if (renderMode != GL_RENDER) return;
    const TDriver& d = Driver();
    // The list's vertex array holds the layout and buffer set up at EndList; it stays bound
    // afterwards, and Stream binds the stream array again before its own draws.
    d.BindVertexArray(list.vertexArray);
    // What the block did not set comes from the current values, as it would have in the driver.
    const auto constant = [&](unsigned bit, GLuint attribute, const float* value) {
        if (brings & bit) {
            d.EnableVertexAttribArray(attribute);
        } else {
            d.DisableVertexAttribArray(attribute);
            // A constant normal takes w 0; colour and texture coordinates keep all four values.
            float v[4] = {value[0], value[1], value[2], attribute == gaNormal ? 0.0f : value[3]};
            d.VertexAttrib4fv(attribute, v);
        }
    };
    constant(daColour, gaColour, a.colour);
    constant(daNormal, gaNormal, a.normal);
    constant(daTexCoord, gaTexCoord, a.texCoord);
    Submit(mode, first, count);
}

// ---- Selection: each primitive clipped to the view volume on the CPU

namespace {
struct TClipVertex {
    float c[4];
};
// Sutherland-Hodgman against the six planes of the clip volume.
void Clip(std::vector<TClipVertex>& poly, bool closed) {
    std::vector<TClipVertex> out;
    // Planes come in pairs per axis (x, y, z): even planes keep w + c >= 0, odd ones w - c >= 0.
    // Clipping stops once nothing is left.
    for (int plane = 0; plane < 6 && !poly.empty(); ++plane) {
        const int axis = plane / 2;
        const float sign = plane % 2 == 0 ? 1.0f : -1.0f;
        const auto dist = [&](const TClipVertex& v) { return v.c[3] + sign * v.c[axis]; };
        out.clear();
        const std::size_t n = poly.size();
        // A closed polygon has as many edges as vertices; an open line one fewer.
        const std::size_t edges = closed ? n : n - 1;
        // A single point is kept or dropped whole.
        if (n == 1) {
            if (dist(poly[0]) >= 0) out.push_back(poly[0]);
        }
        for (std::size_t i = 0; i < edges && n > 1; ++i) {
            const TClipVertex& p = poly[i];
            const TClipVertex& q = poly[(i + 1) % n];
            const float dp = dist(p), dq = dist(q);
            // For open lines only the first vertex is added from p: each later one was already
            // added as the previous edge's q.
            if (dp >= 0 && (closed || i == 0)) out.push_back(p);
            if ((dp >= 0) != (dq >= 0)) {
                // Where the distance crosses 0: dp = 2 and dq = -2 give t = 0.5, the edge's
                // midpoint.
                const float t = dp / (dp - dq);
                TClipVertex r;
                for (int k = 0; k < 4; ++k)
                    r.c[k] = p.c[k] + t * (q.c[k] - p.c[k]);
                out.push_back(r);
            }
            if (!closed && dq >= 0) out.push_back(q);
        }
        poly.swap(out);
    }
}
} // namespace

// What is left of each primitive after clipping widens the depth range of the pending hit;
// WriteHit turns that range into a record when the name stack changes or selection ends.
void TGLESState::Select(GLenum mode, const TGLESVertex* v, std::size_t n) {
    const TMat mvp = Mul(stacks[1].back(), stacks[0].back());
    std::vector<TClipVertex> clip(n);
    for (std::size_t i = 0; i < n; ++i)
        Transform(mvp, v[i].position, clip[i].c);
    const auto consider = [&](std::vector<TClipVertex> poly, bool closed) {
        // Only triangles are tested for culling, from their winding in normalised device
        // coordinates.
        if (closed && poly.size() == 3 && a.cull) {
            // Culled faces leave no hit, as in the driver's selection.
            const auto win = [&](const TClipVertex& p, int k) { return p.c[k] / p.c[3]; };
            const float area = (win(poly[1], 0) - win(poly[0], 0)) * (win(poly[2], 1) - win(poly[0], 1)) -
                               (win(poly[2], 0) - win(poly[0], 0)) * (win(poly[1], 1) - win(poly[0], 1));
            const bool ccw = area > 0;
            const bool front = (a.frontFace == GL_CCW) == ccw;
            if (a.cullFace == GL_FRONT_AND_BACK || (a.cullFace == GL_FRONT) == front) return;
        }
        Clip(poly, closed);
        for (const TClipVertex& p : poly) {
            // A vertex with w 0 has no depth and is skipped.
            if (p.c[3] == 0) continue;
            // Depth from NDC z in -1 to 1 to the range 0 to 1, clamped.
            const float z = std::clamp(p.c[2] / p.c[3] * 0.5f + 0.5f, 0.0f, 1.0f);
            hitMin = std::min(hitMin, z);
            hitMax = std::max(hitMax, z);
            hit = true;
        }
    };
    switch (mode) {
    case GL_POINTS:
        for (std::size_t i = 0; i < n; ++i)
            consider({clip[i]}, false);
        break;
    case GL_LINES:
        for (std::size_t i = 0; i + 1 < n; i += 2)
            consider({clip[i], clip[i + 1]}, false);
        break;
    case GL_LINE_STRIP:
    case GL_LINE_LOOP:
        for (std::size_t i = 0; i + 1 < n; ++i)
            consider({clip[i], clip[i + 1]}, false);
        // A loop closes back to the first vertex only with more than two vertices.
        if (mode == GL_LINE_LOOP && n > 2) consider({clip[n - 1], clip[0]}, false);
        break;
    case GL_TRIANGLES:
        for (std::size_t i = 0; i + 2 < n; i += 3)
            consider({clip[i], clip[i + 1], clip[i + 2]}, true);
        break;
    case GL_TRIANGLE_STRIP:
        for (std::size_t i = 0; i + 2 < n; ++i)
            if (i % 2 == 0)
                consider({clip[i], clip[i + 1], clip[i + 2]}, true);
            else
                consider({clip[i + 1], clip[i], clip[i + 2]}, true);
        break;
    case GL_TRIANGLE_FAN:
        for (std::size_t i = 1; i + 1 < n; ++i)
            consider({clip[0], clip[i], clip[i + 1]}, true);
        break;
    // Quads and polygons reach here already triangulated; other modes leave no hits.
    default:
        break;
    }
}

// Writes the pending hit, if any, as a record and clears it.
void TGLESState::WriteHit() {
    if (!hit) return;
    const auto depth = [](float z) {
        // Depth scaled to the full unsigned 32-bit range: 0.5 gives 2147483647 and 1 gives
        // 4294967295.
        return static_cast<GLuint>(std::min(4294967295.0, std::floor(static_cast<double>(z) * 4294967295.0)));
    };
    // Count of names, minimum, maximum, then the names.
    const std::size_t need = 3 + names.size();
    // Once one record does not fit, no later one is written, even a smaller one.
    if (selectOverflow || records.size() + need > static_cast<std::size_t>(selectSize)) {
        selectOverflow = true;
    } else {
        records.push_back(static_cast<GLuint>(names.size()));
        records.push_back(depth(hitMin));
        records.push_back(depth(hitMax));
        records.insert(records.end(), names.begin(), names.end());
        ++hitCount;
    }
    hit = false;
    hitMin = 1;
    hitMax = 0;
}

// Runs a list's calls in order; an unknown name does nothing, and nesting deeper than 64 calls is
// cut off.
void TGLESState::CallList(GLuint list) {
    const auto found = lists.find(list);
    if (found == lists.end() || callDepth >= 64) return;
    ++callDepth;
    // Nothing a list carries out deletes or replaces a list (those calls are never recorded), and the
    // map keeps its elements where they are: the calls are run where they lie.
    for (const std::function<void()>& op : found->second.ops)
        op();
    --callDepth;
}

namespace {
// One attribute of element i from a client array, as floats.
void Fetch(const TGLESState::TArray& array, GLint i, float* out, int defaults) {
    // Reads the size components of element i of a client array as floats; a stride of 0 means
    // tightly packed elements. Unsigned bytes are normalised to 0..1, the other integer types keep
    // their values, and an unknown type reads one byte per component and yields 0.
    const GLint size = array.size;
    const std::size_t component =
        array.type == GL_DOUBLE                                                           ? 8
        : array.type == GL_FLOAT || array.type == GL_INT || array.type == GL_UNSIGNED_INT ? 4
        : array.type == GL_SHORT || array.type == GL_UNSIGNED_SHORT                       ? 2
                                                                                          : 1;
    const std::size_t stride = array.stride != 0 ? static_cast<std::size_t>(array.stride)
                                                 : component * static_cast<std::size_t>(size);
    const auto* base = static_cast<const std::uint8_t*>(array.pointer) + stride * static_cast<std::size_t>(i);
    (void)defaults;
    for (GLint k = 0; k < size; ++k) {
        const std::uint8_t* p = base + component * static_cast<std::size_t>(k);
        float f = 0;
        switch (array.type) {
        case GL_FLOAT:
            // Copying the bytes out reads values at any alignment.
            std::memcpy(&f, p, 4);
            break;
        case GL_DOUBLE: {
            double d;
            std::memcpy(&d, p, 8);
            f = static_cast<float>(d);
            break;
        }
        case GL_UNSIGNED_BYTE:
            f = *p / 255.0f;
            break;
        case GL_BYTE:
            f = static_cast<float>(static_cast<std::int8_t>(*p));
            break;
        case GL_SHORT: {
            std::int16_t s;
            std::memcpy(&s, p, 2);
            f = s;
            break;
        }
        case GL_UNSIGNED_SHORT: {
            std::uint16_t s;
            std::memcpy(&s, p, 2);
            f = s;
            break;
        }
        case GL_INT: {
            std::int32_t s;
            std::memcpy(&s, p, 4);
            f = static_cast<float>(s);
            break;
        }
        case GL_UNSIGNED_INT: {
            std::uint32_t s;
            std::memcpy(&s, p, 4);
            f = static_cast<float>(s);
            break;
        }
        default:
            break;
        }
        out[k] = f;
    }
}
} // namespace

// Gathers each vertex on the CPU from the enabled client arrays, by index when indices is given,
// else from first on. Without an enabled and set vertex array, or with no count, nothing happens.
void TGLESState::DrawArrays(GLenum mode, const GLint* indices, GLint first, GLsizei count) {
    if (!vertexArray.on || vertexArray.pointer == nullptr || count <= 0) return;
    std::vector<TGLESVertex> v(static_cast<std::size_t>(count));
    for (GLsizei k = 0; k < count; ++k) {
        const GLint i = indices != nullptr ? indices[k] : first + k;
        TGLESVertex& out = v[static_cast<std::size_t>(k)];
        // Arrays of 2 or 3 coordinates leave z at 0 and w at 1.
        float p[4] = {0, 0, 0, 1};
        Fetch(vertexArray, i, p, 4);
        Copy4(out.position, p);
        // Attributes without an enabled array take the current values.
        Copy4(out.colour, a.colour);
        Copy4(out.normal, a.normal, 3);
        Copy4(out.texCoord, a.texCoord);
        if (colourArray.on) {
            float c[4] = {0, 0, 0, 1};
            Fetch(colourArray, i, c, 4);
            Copy4(out.colour, c);
        }
        if (normalArray.on) {
            // Normals always read three components.
            TArray n = normalArray;
            n.size = 3;
            Fetch(n, i, out.normal, 3);
        }
        if (texCoordArray.on) {
            float t[4] = {0, 0, 0, 1};
            Fetch(texCoordArray, i, t, 4);
            Copy4(out.texCoord, t);
        }
    }
    // The arrays are read now: the list keeps the vertices, and later changes to the client memory
    // do not reach it.
    if (Compiling()) {
        // Arrays are taken as they are now: the list keeps the vertices.
        const GLint at = static_cast<GLint>(compiling.vertices.size());
        std::vector<TGLESVertex> tri;
        const GLenum drawn = Triangulate(mode, v.data(), v.size(), tri, a.shadeModel == GL_FLAT);
        const std::vector<TGLESVertex>& use = drawn != mode ? tri : v;
        compiling.vertices.insert(compiling.vertices.end(), use.begin(), use.end());
        const GLsizei n = static_cast<GLsizei>(use.size());
        GLint givenAt = -1;
        const GLsizei givenCount = static_cast<GLsizei>(v.size());
        if (drawn != mode) {
            givenAt = static_cast<GLint>(compiling.given.size());
            compiling.given.insert(compiling.given.end(), v.begin(), v.end());
        }
        const GLuint name = compilingList;
        // The closure finds the list by name when run, as EndList moves the compiled list into the
        // map. Client-array draws bring all three attributes.
        compiling.ops.emplace_back([this, name, drawn, at, n, mode, givenAt, givenCount] {
            DrawFromList(lists[name], drawn, at, n, daColour | daNormal | daTexCoord, mode, givenAt,
                         givenCount);
        });
        // Under GL_COMPILE the draw is only recorded.
        if (!executing) return;
    }
    Draw(mode, v.data(), v.size());
}

// ---- The table's entries -------------------------------------------------------------------------------

namespace {

// Takes an entry's arguments and does nothing with them.
template <typename... T> void Ignore(const T&...) {}

// clang-format off
// Every 1.1 and GLU entry the pipeline does not realise: nothing is drawn or changed, and the error tells
// the engine (a missing entry would crash it: these it calls without asking).
#define TABLETS_GLES_UNREALISED_GLLATER(ret, name, params, args)
// GLU entries get Unrealised_Glu names, apart from the 1.1 entries; the later entries get no
// function at all.
#define TABLETS_GLES_UNREALISED_GLU(ret, name, params, args) TABLETS_GLES_UNREALISED_BODY(ret, Glu##name, params, args)
#define TABLETS_GLES_UNREALISED_GL11(ret, name, params, args) TABLETS_GLES_UNREALISED_BODY(ret, name, params, args)
#define TABLETS_GLES_UNREALISED(kind, ret, name, params, args, fmt) TABLETS_GLES_UNREALISED_##kind(ret, name, params, args)
// Each unrealised entry sets GL_INVALID_OPERATION and returns 0 of its type (nothing for void).
#define TABLETS_GLES_UNREALISED_BODY(ret, name, params, args)                                                  \
    ret APIENTRY Unrealised_##name params {                                                           \
        Ignore args;                                                                                           \
        S().Error(GL_INVALID_OPERATION);                                                                       \
        return static_cast<ret>(0);                                                                            \
    }
TABLETS_GL_ENTRY_POINTS(TABLETS_GLES_UNREALISED)
#undef TABLETS_GLES_UNREALISED
#undef TABLETS_GLES_UNREALISED_GL11
#undef TABLETS_GLES_UNREALISED_GLLATER
#undef TABLETS_GLES_UNREALISED_GLU
#undef TABLETS_GLES_UNREALISED_BODY
// clang-format on

TAttribs& A() {
    return S().a;
}
void Dirty() {
    S().blockDirty = true;
}

// The flag behind a capability, shared by Enable, Disable, IsEnabled and the glGet queries; null
// for capabilities the pipeline does not keep. Lights are found by their offset from GL_LIGHT0.
bool* EnableFlag(GLenum cap) {
    TAttribs& a = A();
    if (cap >= GL_LIGHT0 && cap < GL_LIGHT0 + kGLESLights) return &a.lightOn[cap - GL_LIGHT0];
    switch (cap) {
    case GL_LIGHTING:
        return &a.lighting;
    case GL_NORMALIZE:
        return &a.normalize;
    case GL_RESCALE_NORMAL:
        return &a.rescaleNormal;
    case GL_COLOR_MATERIAL:
        return &a.colourMaterial;
    case GL_TEXTURE_2D:
        return &a.texture2D;
    case GL_ALPHA_TEST:
        return &a.alphaTest;
    case GL_FOG:
        return &a.fog;
    case GL_CULL_FACE:
        return &a.cull;
    case GL_DEPTH_TEST:
        return &a.depthTest;
    case GL_BLEND:
        return &a.blend;
    case GL_SCISSOR_TEST:
        return &a.scissorTest;
    case GL_POLYGON_OFFSET_FILL:
        return &a.offsetFill;
    case GL_POLYGON_OFFSET_LINE:
        return &a.offsetLine;
    case GL_POLYGON_OFFSET_POINT:
        return &a.offsetPoint;
    case GL_DITHER:
        return &a.dither;
    case GL_POINT_SMOOTH:
        return &a.pointSmooth;
    case GL_LINE_SMOOTH:
        return &a.lineSmooth;
    case GL_POLYGON_SMOOTH:
        return &a.polygonSmooth;
    case GL_LINE_STIPPLE:
        return &a.lineStipple;
    case GL_POLYGON_STIPPLE:
        return &a.polygonStipple;
    case GL_STENCIL_TEST:
        return &a.stencilTest;
    case GL_TEXTURE_GEN_S:
        return &a.texGen[0];
    case GL_TEXTURE_GEN_T:
        return &a.texGen[1];
    case GL_TEXTURE_GEN_R:
        return &a.texGen[2];
    case GL_TEXTURE_GEN_Q:
        return &a.texGen[3];
    default:
        return nullptr;
    }
}

// Sets a capability's flag; an unknown one gives GL_INVALID_ENUM, and is still recorded when
// compiling.
void SetEnabled(GLenum cap, bool on) {
    if (!Listed([cap, on] { SetEnabled(cap, on); })) return;
    bool* flag = EnableFlag(cap);
    if (flag == nullptr) {
        S().Error(GL_INVALID_ENUM);
        return;
    }
    // Turning colour material on takes the current colour into the material at once.
    if (cap == GL_COLOR_MATERIAL && on && !*flag) {
        TAttribs& a = A();
        const auto take = [&](TMaterial& m) {
            switch (a.colourMaterialMode) {
            case GL_AMBIENT_AND_DIFFUSE:
                Copy4(m.ambient, a.colour);
                Copy4(m.diffuse, a.colour);
                break;
            case GL_AMBIENT:
                Copy4(m.ambient, a.colour);
                break;
            case GL_DIFFUSE:
                Copy4(m.diffuse, a.colour);
                break;
            case GL_SPECULAR:
                Copy4(m.specular, a.colour);
                break;
            case GL_EMISSION:
                Copy4(m.emission, a.colour);
                break;
            default:
                break;
            }
        };
        // GL_FRONT_AND_BACK feeds both faces.
        if (a.colourMaterialFace != GL_BACK) take(a.front);
        if (a.colourMaterialFace != GL_FRONT) take(a.back);
    }
    *flag = on;
    // Every flag marks the block dirty, also those only Sync reads.
    Dirty();
}

void APIENTRY Enable(GLenum cap) {
    SetEnabled(cap, true);
}
void APIENTRY Disable(GLenum cap) {
    SetEnabled(cap, false);
}
// Client arrays are answered from their own state; index and edge-flag arrays are never on;
// unknown capabilities answer false without an error.
GLboolean APIENTRY IsEnabled(GLenum cap) {
    TGLESState& s = S();
    switch (cap) {
    case GL_VERTEX_ARRAY:
        return s.vertexArray.on;
    case GL_COLOR_ARRAY:
        return s.colourArray.on;
    case GL_NORMAL_ARRAY:
        return s.normalArray.on;
    case GL_TEXTURE_COORD_ARRAY:
        return s.texCoordArray.on;
    case GL_INDEX_ARRAY:
    case GL_EDGE_FLAG_ARRAY:
        return GL_FALSE;
    default:
        break;
    }
    const bool* flag = EnableFlag(cap);
    return flag != nullptr && *flag ? GL_TRUE : GL_FALSE;
}

// Colour material: the colour also becomes the tracked material values, as it does in the driver.
void ColourIntoMaterial() {
    TAttribs& a = A();
    // The flag is cleared and enabled again so that SetEnabled's off-to-on path copies the colour
    // into the material.
    if (!a.colourMaterial) return;
    a.colourMaterial = false;
    SetEnabled(GL_COLOR_MATERIAL, true);
}

// ---- Current attributes and immediate blocks

void SetColour(float r, float g, float b, float al) {
    TGLESState& s = S();
    // Inside a block the colour only changes what later vertices take; the current colour follows
    // at End, which also records it for lists.
    if (s.inBlock) {
        const float c[4] = {r, g, b, al};
        Copy4(s.blockColour, c);
        s.blockSets |= daColour;
        return;
    }
    if (!Listed([=] { SetColour(r, g, b, al); })) return;
    const float c[4] = {r, g, b, al};
    Copy4(s.a.colour, c);
    ColourIntoMaterial();
}
void SetNormal(float x, float y, float z) {
    TGLESState& s = S();
    if (s.inBlock) {
        s.blockNormal[0] = x;
        s.blockNormal[1] = y;
        s.blockNormal[2] = z;
        s.blockSets |= daNormal;
        return;
    }
    if (!Listed([=] { SetNormal(x, y, z); })) return;
    s.a.normal[0] = x;
    s.a.normal[1] = y;
    s.a.normal[2] = z;
}
void SetTexCoord(float u, float v, float r, float q) {
    TGLESState& s = S();
    const float t[4] = {u, v, r, q};
    if (s.inBlock) {
        Copy4(s.blockTexCoord, t);
        s.blockSets |= daTexCoord;
        return;
    }
    if (!Listed([=] { SetTexCoord(u, v, r, q); })) return;
    Copy4(s.a.texCoord, t);
}
// Outside a block vertices are ignored; inside, each takes the block's latest colour, normal and
// texture coordinates.
void AddVertex(float x, float y, float z, float w) {
    TGLESState& s = S();
    if (!s.inBlock) return;
    TGLESVertex v;
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = z;
    v.position[3] = w;
    Copy4(v.colour, s.blockColour);
    Copy4(v.normal, s.blockNormal, 3);
    Copy4(v.texCoord, s.blockTexCoord);
    s.blockVertices.push_back(v);
}

// Begin itself is not recorded: a compiling list gets the whole block as one draw at End.
void APIENTRY Begin(GLenum mode) {
    TGLESState& s = S();
    if (s.inBlock) {
        s.Error(GL_INVALID_OPERATION);
        return;
    }
    s.inBlock = true;
    s.blockMode = mode;
    s.blockVertices.clear();
    s.blockSets = 0;
    // A block starts from the current values, so vertices before any colour call take the current
    // colour.
    Copy4(s.blockColour, s.a.colour);
    Copy4(s.blockNormal, s.a.normal, 3);
    Copy4(s.blockTexCoord, s.a.texCoord);
}

// Ends the block: it is recorded when compiling, drawn unless compiling only, and afterwards the
// values the block set last become current.
void APIENTRY End() {
    TGLESState& s = S();
    if (!s.inBlock) {
        s.Error(GL_INVALID_OPERATION);
        return;
    }
    s.inBlock = false;
    const unsigned sets = s.blockSets;
    // Copies, because the closures recorded below must carry the values.
    const float colour[4] = {s.blockColour[0], s.blockColour[1], s.blockColour[2], s.blockColour[3]};
    const float normal[3] = {s.blockNormal[0], s.blockNormal[1], s.blockNormal[2]};
    const float tex[4] = {s.blockTexCoord[0], s.blockTexCoord[1], s.blockTexCoord[2], s.blockTexCoord[3]};
    if (s.Compiling()) {
        std::vector<TGLESVertex> tri;
        // Triangulated now, so the list's buffer holds only modes the driver has.
        const GLenum drawn = Triangulate(s.blockMode, s.blockVertices.data(), s.blockVertices.size(), tri,
                                         s.a.shadeModel == GL_FLAT);
        const std::vector<TGLESVertex>& use = drawn != s.blockMode ? tri : s.blockVertices;
        const GLint at = static_cast<GLint>(s.compiling.vertices.size());
        s.compiling.vertices.insert(s.compiling.vertices.end(), use.begin(), use.end());
        const GLsizei n = static_cast<GLsizei>(use.size());
        const GLenum given = s.blockMode;
        GLint givenAt = -1;
        const GLsizei givenCount = static_cast<GLsizei>(s.blockVertices.size());
        // The given vertices are kept only for triangulated blocks; the others are their own given
        // vertices.
        if (drawn != given) {
            givenAt = static_cast<GLint>(s.compiling.given.size());
            s.compiling.given.insert(s.compiling.given.end(), s.blockVertices.begin(), s.blockVertices.end());
        }
        const GLuint name = s.compilingList;
        TGLESState* state = &s;
        // An empty block records no draw.
        if (n > 0)
            s.compiling.ops.emplace_back([state, name, drawn, at, n, sets, given, givenAt, givenCount] {
                state->DrawFromList(state->lists[name], drawn, at, n, sets, given, givenAt, givenCount);
            });
        // Afterwards the current values are those the block set last.
        if (sets & daColour)
            s.compiling.ops.emplace_back([=] { SetColour(colour[0], colour[1], colour[2], colour[3]); });
        if (sets & daNormal)
            s.compiling.ops.emplace_back([=] { SetNormal(normal[0], normal[1], normal[2]); });
        if (sets & daTexCoord)
            s.compiling.ops.emplace_back([=] { SetTexCoord(tex[0], tex[1], tex[2], tex[3]); });
        if (!s.executing) return;
    }
    // The draw comes before the current values change: its vertices already carry theirs.
    s.Draw(s.blockMode, s.blockVertices.data(), s.blockVertices.size());
    if (sets & daColour) {
        Copy4(s.a.colour, colour);
        // Colour material follows the new current colour, as in SetColour.
        ColourIntoMaterial();
    }
    if (sets & daNormal) Copy4(s.a.normal, normal, 3);
    if (sets & daTexCoord) Copy4(s.a.texCoord, tex);
}

// clang-format off
void APIENTRY Vertex2f(GLfloat x, GLfloat y) { AddVertex(x, y, 0, 1); }
void APIENTRY Vertex2fv(const GLfloat* v) { AddVertex(v[0], v[1], 0, 1); }
// Two-coordinate vertices take z 0 and w 1; doubles and integers become floats.
void APIENTRY Vertex2d(GLdouble x, GLdouble y) { AddVertex(static_cast<float>(x), static_cast<float>(y), 0, 1); }
void APIENTRY Vertex2i(GLint x, GLint y) { AddVertex(static_cast<float>(x), static_cast<float>(y), 0, 1); }
void APIENTRY Vertex3f(GLfloat x, GLfloat y, GLfloat z) { AddVertex(x, y, z, 1); }
void APIENTRY Vertex3fv(const GLfloat* v) { AddVertex(v[0], v[1], v[2], 1); }
void APIENTRY Vertex3d(GLdouble x, GLdouble y, GLdouble z) { AddVertex(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), 1); }
void APIENTRY Vertex3dv(const GLdouble* v) { Vertex3d(v[0], v[1], v[2]); }
void APIENTRY Vertex4f(GLfloat x, GLfloat y, GLfloat z, GLfloat w) { AddVertex(x, y, z, w); }
void APIENTRY Vertex4fv(const GLfloat* v) { AddVertex(v[0], v[1], v[2], v[3]); }
void APIENTRY Color3f(GLfloat r, GLfloat g, GLfloat b) { SetColour(r, g, b, 1); }
void APIENTRY Color3fv(const GLfloat* v) { SetColour(v[0], v[1], v[2], 1); }
void APIENTRY Color4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) { SetColour(r, g, b, a); }
void APIENTRY Color4fv(const GLfloat* v) { SetColour(v[0], v[1], v[2], v[3]); }
// Byte colours are scaled to 0..1: 255 gives 1.
void APIENTRY Color3ub(GLubyte r, GLubyte g, GLubyte b) { SetColour(r / 255.0f, g / 255.0f, b / 255.0f, 1); }
void APIENTRY Color4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a) { SetColour(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f); }
void APIENTRY Color3d(GLdouble r, GLdouble g, GLdouble b) { SetColour(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), 1); }
void APIENTRY Color4d(GLdouble r, GLdouble g, GLdouble b, GLdouble a) { SetColour(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), static_cast<float>(a)); }
void APIENTRY Normal3f(GLfloat x, GLfloat y, GLfloat z) { SetNormal(x, y, z); }
void APIENTRY Normal3fv(const GLfloat* v) { SetNormal(v[0], v[1], v[2]); }
void APIENTRY Normal3d(GLdouble x, GLdouble y, GLdouble z) { SetNormal(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)); }
// Missing texture coordinates take 0, and q takes 1.
void APIENTRY TexCoord1f(GLfloat s) { SetTexCoord(s, 0, 0, 1); }
void APIENTRY TexCoord2f(GLfloat s, GLfloat t) { SetTexCoord(s, t, 0, 1); }
void APIENTRY TexCoord2fv(const GLfloat* v) { SetTexCoord(v[0], v[1], 0, 1); }
void APIENTRY TexCoord2d(GLdouble s, GLdouble t) { SetTexCoord(static_cast<float>(s), static_cast<float>(t), 0, 1); }
void APIENTRY TexCoord3f(GLfloat s, GLfloat t, GLfloat r) { SetTexCoord(s, t, r, 1); }
void APIENTRY TexCoord3fv(const GLfloat* v) { SetTexCoord(v[0], v[1], v[2], 1); }
void APIENTRY TexCoord4f(GLfloat s, GLfloat t, GLfloat r, GLfloat q) { SetTexCoord(s, t, r, q); }
void APIENTRY TexCoord4fv(const GLfloat* v) { SetTexCoord(v[0], v[1], v[2], v[3]); }
// clang-format on

// ---- Matrices

void APIENTRY MatrixMode(GLenum mode) {
    // The mode is stored unchecked; anything but projection or texture works on the modelview
    // stack.
    if (!Listed([=] { MatrixMode(mode); })) return;
    A().matrixMode = mode;
}
// Not recorded itself: its callers record the whole call.
void Load(const TMat& m) {
    S().Top() = m;
    S().MatrixChanged();
}
// The top becomes top times m, so m transforms vertices before the matrices already there.
void Multiply(const TMat& m) {
    TMat& top = S().Top();
    top = Mul(top, m);
    S().MatrixChanged();
}
void APIENTRY LoadIdentity() {
    if (!Listed([] { LoadIdentity(); })) return;
    Load(Identity());
}
void APIENTRY LoadMatrixf(const GLfloat* m) {
    TMat t;
    std::memcpy(t.m, m, sizeof t.m);
    // The closure holds its own copy of the matrix, so later changes to the caller's array do not
    // reach the list.
    if (!Listed([t] { Load(t); })) return;
    Load(t);
}
void APIENTRY MultMatrixf(const GLfloat* m) {
    TMat t;
    std::memcpy(t.m, m, sizeof t.m);
    if (!Listed([t] { Multiply(t); })) return;
    Multiply(t);
}
void APIENTRY LoadMatrixd(const GLdouble* m) {
    float f[16];
    for (int i = 0; i < 16; ++i)
        f[i] = static_cast<float>(m[i]);
    // The float entry does the recording, so a list keeps the float matrix.
    LoadMatrixf(f);
}
void APIENTRY MultMatrixd(const GLdouble* m) {
    float f[16];
    for (int i = 0; i < 16; ++i)
        f[i] = static_cast<float>(m[i]);
    MultMatrixf(f);
}
// Records a multiplication by m, and carries it out unless compiling only.
void MultiplyListed(const TMat& m) {
    if (!Listed([m] { Multiply(m); })) return;
    Multiply(m);
}
void APIENTRY Translatef(GLfloat x, GLfloat y, GLfloat z) {
    TMat m = Identity();
    // The translation fills the last column.
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    MultiplyListed(m);
}
void APIENTRY Translated(GLdouble x, GLdouble y, GLdouble z) {
    Translatef(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}
void APIENTRY Scalef(GLfloat x, GLfloat y, GLfloat z) {
    TMat m = Identity();
    m.m[0] = x;
    m.m[5] = y;
    m.m[10] = z;
    MultiplyListed(m);
}
void APIENTRY Scaled(GLdouble x, GLdouble y, GLdouble z) {
    Scalef(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}
void APIENTRY Rotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    MultiplyListed(Rotation(angle, x, y, z));
}
void APIENTRY Rotated(GLdouble angle, GLdouble x, GLdouble y, GLdouble z) {
    Rotatef(static_cast<float>(angle), static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}
void APIENTRY Frustum_(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
    // These bounds would divide by zero or put a plane at or behind the eye; they give
    // GL_INVALID_VALUE and are not recorded.
    if (n <= 0 || f <= 0 || l == r || b == t || n == f) {
        S().Error(GL_INVALID_VALUE);
        return;
    }
    MultiplyListed(Frustum(l, r, b, t, n, f));
}
void APIENTRY Ortho_(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
    // Equal bounds would divide by zero.
    if (l == r || b == t || n == f) {
        S().Error(GL_INVALID_VALUE);
        return;
    }
    MultiplyListed(Ortho(l, r, b, t, n, f));
}
void APIENTRY PushMatrix() {
    if (!Listed([] { PushMatrix(); })) return;
    TGLESState& s = S();
    auto& stack = s.stacks[TGLESState::StackIndex(s.a.matrixMode)];
    // 32 matrices for modelview, 4 for projection and texture, the maxima Query reports.
    const std::size_t depth = s.a.matrixMode == GL_MODELVIEW ? 32 : 4;
    if (stack.size() >= depth) {
        s.Error(GL_STACK_OVERFLOW);
        return;
    }
    // The new top starts as a copy of the one below; the block needs no upload, as the top is
    // unchanged.
    stack.push_back(stack.back());
}
void APIENTRY PopMatrix() {
    if (!Listed([] { PopMatrix(); })) return;
    TGLESState& s = S();
    auto& stack = s.stacks[TGLESState::StackIndex(s.a.matrixMode)];
    if (stack.size() <= 1) {
        s.Error(GL_STACK_UNDERFLOW);
        return;
    }
    stack.pop_back();
    // The top changed, so the block must carry the new matrices.
    s.MatrixChanged();
}

// ---- Lights and materials

void LightValues(GLenum light, GLenum pname, const std::array<float, 4>& p) {
    // The values are captured by value, so a list keeps them.
    if (!Listed([=] { LightValues(light, pname, p); })) return;
    TGLESState& s = S();
    if (light < GL_LIGHT0 || light >= GL_LIGHT0 + kGLESLights) {
        s.Error(GL_INVALID_ENUM);
        return;
    }
    TLight& l = s.a.lights[light - GL_LIGHT0];
    // The modelview in force at this call turns position and spot direction into eye coordinates;
    // later changes to the modelview do not move the light.
    const TMat& mv = s.stacks[0].back();
    switch (pname) {
    case GL_AMBIENT:
        Copy4(l.ambient, p.data());
        break;
    case GL_DIFFUSE:
        Copy4(l.diffuse, p.data());
        break;
    case GL_SPECULAR:
        Copy4(l.specular, p.data());
        break;
    case GL_POSITION:
        // A w of 0 is a direction: the modelview's translation does not move it.
        Transform(mv, p.data(), l.position);
        break;
    case GL_SPOT_DIRECTION:
        for (int r = 0; r < 3; ++r)
            l.spotDirection[r] = mv.m[r] * p[0] + mv.m[4 + r] * p[1] + mv.m[8 + r] * p[2];
        break;
    case GL_SPOT_EXPONENT:
        l.spotExponent = p[0];
        break;
    case GL_SPOT_CUTOFF:
        l.spotCutoff = p[0];
        break;
    case GL_CONSTANT_ATTENUATION:
        l.attenuation[0] = p[0];
        break;
    case GL_LINEAR_ATTENUATION:
        l.attenuation[1] = p[0];
        break;
    case GL_QUADRATIC_ATTENUATION:
        l.attenuation[2] = p[0];
        break;
    default:
        s.Error(GL_INVALID_ENUM);
        return;
    }
    s.blockDirty = true;
}
// How many values an array call reads for a parameter; 1 for any other, such as shininess or fog
// density.
int ValueCount(GLenum pname) {
    switch (pname) {
    case GL_AMBIENT:
    case GL_DIFFUSE:
    case GL_SPECULAR:
    case GL_POSITION:
    case GL_EMISSION:
    case GL_AMBIENT_AND_DIFFUSE:
    case GL_LIGHT_MODEL_AMBIENT:
    case GL_FOG_COLOR:
    case GL_TEXTURE_ENV_COLOR:
        return 4;
    case GL_SPOT_DIRECTION:
        return 3;
    default:
        return 1;
    }
}
// Reads only as many values as the parameter has; the rest stay 0.
std::array<float, 4> Values(const GLfloat* p, GLenum pname) {
    std::array<float, 4> v{0, 0, 0, 0};
    for (int i = 0; i < ValueCount(pname); ++i)
        v[static_cast<std::size_t>(i)] = p[i];
    return v;
}
void APIENTRY Lightfv(GLenum light, GLenum pname, const GLfloat* p) {
    LightValues(light, pname, Values(p, pname));
}
void APIENTRY Lightf(GLenum light, GLenum pname, GLfloat p) {
    LightValues(light, pname, {p, 0, 0, 0});
}
void APIENTRY Lighti(GLenum light, GLenum pname, GLint p) {
    LightValues(light, pname, {static_cast<float>(p), 0, 0, 0});
}

void LightModelValues(GLenum pname, const std::array<float, 4>& p) {
    if (!Listed([=] { LightModelValues(pname, p); })) return;
    TAttribs& a = A();
    switch (pname) {
    case GL_LIGHT_MODEL_AMBIENT:
        Copy4(a.sceneAmbient, p.data());
        break;
    case GL_LIGHT_MODEL_TWO_SIDE:
        a.twoSide = p[0] != 0;
        break;
    case GL_LIGHT_MODEL_LOCAL_VIEWER:
        a.localViewer = p[0] != 0;
        break;
    default:
        // Unknown parameters change nothing.
        break;
    }
    Dirty();
}
void APIENTRY LightModelfv(GLenum pname, const GLfloat* p) {
    LightModelValues(pname, Values(p, pname));
}
void APIENTRY LightModelf(GLenum pname, GLfloat p) {
    LightModelValues(pname, {p, 0, 0, 0});
}
void APIENTRY LightModeli(GLenum pname, GLint p) {
    LightModelValues(pname, {static_cast<float>(p), 0, 0, 0});
}

void MaterialValues(GLenum face, GLenum pname, const std::array<float, 4>& p) {
    if (!Listed([=] { MaterialValues(face, pname, p); })) return;
    const auto set = [&](TMaterial& m) {
        switch (pname) {
        case GL_AMBIENT:
            Copy4(m.ambient, p.data());
            break;
        case GL_DIFFUSE:
            Copy4(m.diffuse, p.data());
            break;
        case GL_AMBIENT_AND_DIFFUSE:
            Copy4(m.ambient, p.data());
            Copy4(m.diffuse, p.data());
            break;
        case GL_SPECULAR:
            Copy4(m.specular, p.data());
            break;
        case GL_EMISSION:
            Copy4(m.emission, p.data());
            break;
        case GL_SHININESS:
            // Example: a shininess of 200 is kept as 128.
            m.shininess = std::clamp(p[0], 0.0f, 128.0f);
            break;
        default:
            break;
        }
    };
    TAttribs& a = A();
    // GL_FRONT_AND_BACK, or anything but the two single faces, sets both faces.
    if (face != GL_BACK) set(a.front);
    if (face != GL_FRONT) set(a.back);
    Dirty();
}
void APIENTRY Materialfv(GLenum face, GLenum pname, const GLfloat* p) {
    MaterialValues(face, pname, Values(p, pname));
}
void APIENTRY Materialf(GLenum face, GLenum pname, GLfloat p) {
    MaterialValues(face, pname, {p, 0, 0, 0});
}
void APIENTRY Materiali(GLenum face, GLenum pname, GLint p) {
    MaterialValues(face, pname, {static_cast<float>(p), 0, 0, 0});
}
void APIENTRY ColorMaterial(GLenum face, GLenum mode) {
    if (!Listed([=] { ColorMaterial(face, mode); })) return;
    A().colourMaterialFace = face;
    A().colourMaterialMode = mode;
    // With colour material on, the current colour goes into the newly chosen material values at
    // once.
    ColourIntoMaterial();
    Dirty();
}
void APIENTRY ShadeModel(GLenum mode) {
    if (!Listed([=] { ShadeModel(mode); })) return;
    A().shadeModel = mode;
    Dirty();
}

// ---- Fragments and the driver's share

void APIENTRY AlphaFunc(GLenum func, GLclampf ref) {
    if (!Listed([=] { AlphaFunc(func, ref); })) return;
    A().alphaFunc = func;
    A().alphaRef = ref;
    Dirty();
}
void APIENTRY BlendFunc(GLenum src, GLenum dst) {
    if (!Listed([=] { BlendFunc(src, dst); })) return;
    // Driver-side state: no block upload is needed; Sync sends it before the next draw or clear.
    A().blendSrc = src;
    A().blendDst = dst;
}
void APIENTRY DepthFunc(GLenum func) {
    if (!Listed([=] { DepthFunc(func); })) return;
    A().depthFunc = func;
}
void APIENTRY DepthMask(GLboolean flag) {
    if (!Listed([=] { DepthMask(flag); })) return;
    A().depthMask = flag != 0;
}
void APIENTRY ColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean al) {
    if (!Listed([=] { ColorMask(r, g, b, al); })) return;
    TAttribs& a = A();
    a.colourMask[0] = r != 0;
    a.colourMask[1] = g != 0;
    a.colourMask[2] = b != 0;
    a.colourMask[3] = al != 0;
}
void APIENTRY CullFace(GLenum mode) {
    if (!Listed([=] { CullFace(mode); })) return;
    A().cullFace = mode;
}
void APIENTRY FrontFace(GLenum mode) {
    if (!Listed([=] { FrontFace(mode); })) return;
    A().frontFace = mode;
}
void APIENTRY PolygonMode(GLenum face, GLenum mode) {
    if (!Listed([=] { PolygonMode(face, mode); })) return;
    // Filled polygons only: lines and points of polygons have no counterpart in the browser's API.
    if (face != GL_BACK) A().polygonMode[0] = mode;
    // Faces other than GL_FRONT set the back faces' mode, so GL_FRONT_AND_BACK sets both.
    if (face != GL_FRONT) A().polygonMode[1] = mode;
}
void APIENTRY PolygonOffset(GLfloat factor, GLfloat units) {
    if (!Listed([=] { PolygonOffset(factor, units); })) return;
    A().offsetFactor = factor;
    A().offsetUnits = units;
}
void APIENTRY Scissor(GLint x, GLint y, GLsizei w, GLsizei h) {
    if (!Listed([=] { Scissor(x, y, w, h); })) return;
    const GLint box[4] = {x, y, w, h};
    // Kept in the attributes only; Sync sends the box before the next draw or clear.
    std::copy(box, box + 4, A().scissor);
}
void APIENTRY Viewport(GLint x, GLint y, GLsizei w, GLsizei h) {
    if (!Listed([=] { Viewport(x, y, w, h); })) return;
    const GLint box[4] = {x, y, w, h};
    std::copy(box, box + 4, A().viewport);
}
void APIENTRY PointSize(GLfloat size) {
    if (!Listed([=] { PointSize(size); })) return;
    A().pointSize = size;
    Dirty();
}
void APIENTRY LineWidth(GLfloat width) {
    if (!Listed([=] { LineWidth(width); })) return;
    // The width is read by Sync, Wide and StreamLines, none of which needs the block.
    A().lineWidth = width;
}
void APIENTRY LineStipple(GLint factor, GLushort pattern) {
    if (!Listed([=] { LineStipple(factor, pattern); })) return;
    A().stippleFactor = factor;
    A().stipplePattern = pattern;
}
// Hints are only kept, for PushAttrib and PopAttrib, and never sent to the driver: a target
// already given takes its new mode, a new one the first free slot, and a new target beyond eight
// is dropped.
void APIENTRY Hint(GLenum target, GLenum mode) {
    if (!Listed([=] { Hint(target, mode); })) return;
    for (auto& hint : A().hints)
        if (hint.first == target || hint.first == 0) {
            hint = {target, mode};
            return;
        }
}
void APIENTRY ClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf al) {
    if (!Listed([=] { ClearColor(r, g, b, al); })) return;
    const float c[4] = {r, g, b, al};
    Copy4(A().clearColour, c);
}
void APIENTRY ClearDepth(GLclampd depth) {
    if (!Listed([=] { ClearDepth(depth); })) return;
    A().clearDepth = depth;
}
void APIENTRY Clear(GLbitfield mask) {
    if (!Listed([=] { Clear(mask); })) return;
    TGLESState& s = S();
    // In selection nothing is cleared.
    if (s.renderMode != GL_RENDER) return;
    // Sync first, so the scissor box and write masks in force limit the clear.
    s.Sync();
    const TAttribs& a = s.a;
    D().glClearColor(a.clearColour[0], a.clearColour[1], a.clearColour[2], a.clearColour[3]);
    D().glClearDepth(a.clearDepth);
    // Only the colour, depth and stencil bits go to the driver; any other bit is left out.
    D().glClear(mask & (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT));
}

void FogValues(GLenum pname, const std::array<float, 4>& p) {
    if (!Listed([=] { FogValues(pname, p); })) return;
    TAttribs& a = A();
    switch (pname) {
    case GL_FOG_MODE:
        // The mode arrives as a float and is turned back into its enum.
        a.fogMode = static_cast<GLenum>(p[0]);
        break;
    case GL_FOG_DENSITY:
        a.fogDensity = p[0];
        break;
    case GL_FOG_START:
        a.fogStart = p[0];
        break;
    case GL_FOG_END:
        a.fogEnd = p[0];
        break;
    case GL_FOG_COLOR:
        Copy4(a.fogColour, p.data());
        break;
    default:
        break;
    }
    Dirty();
}
void APIENTRY Fogf(GLenum pname, GLfloat p) {
    FogValues(pname, {p, 0, 0, 0});
}
void APIENTRY Fogi(GLenum pname, GLint p) {
    FogValues(pname, {static_cast<float>(p), 0, 0, 0});
}
void APIENTRY Fogfv(GLenum pname, const GLfloat* p) {
    FogValues(pname, Values(p, pname));
}

// ---- Textures

void APIENTRY BindTexture(GLenum target, GLuint texture) {
    if (!Listed([=] { BindTexture(target, texture); })) return;
    // Only 2D textures exist here; other targets give GL_INVALID_ENUM.
    if (target != GL_TEXTURE_2D) {
        S().Error(GL_INVALID_ENUM);
        return;
    }
    A().texture = texture;
    // The driver binding changes at once, since texture uploads and parameters go to the driver's
    // bound texture.
    D().glBindTexture(GL_TEXTURE_2D, texture);
    Dirty();
}
void APIENTRY GenTextures(GLsizei n, GLuint* textures) {
    D().glGenTextures(n, textures);
}
// Deleted textures lose their format and mipmap flag; a deleted bound texture leaves binding 0 in
// the state.
void APIENTRY DeleteTextures(GLsizei n, const GLuint* textures) {
    TGLESState& s = S();
    for (GLsizei i = 0; i < n; ++i) {
        s.textureFormats.erase(textures[i]);
        s.autoMipmaps.erase(textures[i]);
        if (s.a.texture == textures[i]) s.a.texture = 0;
    }
    D().glDeleteTextures(n, textures);
    Dirty();
}
GLboolean APIENTRY IsTexture(GLuint texture) {
    return D().glIsTexture(texture);
}
void TexParameterValue(GLenum target, GLenum pname, float value) {
    if (!Listed([=] { TexParameterValue(target, pname, value); })) return;
    TGLESState& s = S();
    // Mipmap generation is the pipeline's own flag for the bound texture, never sent to the
    // driver.
    if (pname == GL_GENERATE_MIPMAP_SGIS) {
        s.autoMipmaps[s.a.texture] = value != 0;
        return;
    }
    GLint v = static_cast<GLint>(value);
    // Clamping to the edge is what the core profile has of clamping.
    if ((pname == GL_TEXTURE_WRAP_S || pname == GL_TEXTURE_WRAP_T) && v == GL_CLAMP) v = GL_CLAMP_TO_EDGE;
    // Anisotropy and priority go as floats; every other parameter goes as an integer, so
    // fractional values are truncated.
    if (pname == GL_TEXTURE_MAX_ANISOTROPY_EXT || pname == GL_TEXTURE_PRIORITY)
        D().glTexParameterf(target, pname, value);
    else
        D().glTexParameteri(target, pname, v);
}
void APIENTRY TexParameteri(GLenum target, GLenum pname, GLint value) {
    TexParameterValue(target, pname, static_cast<float>(value));
}
void APIENTRY TexParameterf(GLenum target, GLenum pname, GLfloat value) {
    TexParameterValue(target, pname, value);
}

void APIENTRY TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                         GLint border, GLenum format, GLenum type, const GLvoid* pixels) {
    TGLESState& s = S();
    // The reference writes the texture's base format into textureFormats, creating its entry.
    TGLESImage image = GLESImageForUpload(internalFormat, width, height, format, type, pixels,
                                          s.textureFormats[s.a.texture]);
    // A format the pipeline cannot give reports GL_INVALID_ENUM and uploads nothing.
    if (image.internalFormat == 0) {
        s.Error(GL_INVALID_ENUM);
        return;
    }
    D().glTexImage2D(target, level, image.internalFormat, width, height, border, image.format, image.type,
                     image.Pixels());
    // operator[] makes the flag false for a texture that never set it.
    if (level == 0 && s.autoMipmaps[s.a.texture]) Driver().GenerateMipmap(target);
    Dirty();
}
void APIENTRY TexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format,
                            GLenum type, const GLvoid* pixels) {
    // Subimages go to the driver as given, without the conversion TexImage2D makes for the older
    // formats.
    D().glTexSubImage2D(target, level, x, y, w, h, format, type, pixels);
    if (level == 0 && S().autoMipmaps[S().a.texture]) Driver().GenerateMipmap(target);
}

// The target is not checked; only the mode and colour are kept.
void EnvValues(GLenum pname, const std::array<float, 4>& p) {
    if (!Listed([=] { EnvValues(pname, p); })) return;
    if (pname == GL_TEXTURE_ENV_MODE) A().envMode = static_cast<GLenum>(p[0]);
    if (pname == GL_TEXTURE_ENV_COLOR) Copy4(A().envColour, p.data());
    Dirty();
}
void APIENTRY TexEnvi(GLenum target, GLenum pname, GLint p) {
    (void)target;
    EnvValues(pname, {static_cast<float>(p), 0, 0, 0});
}
void APIENTRY TexEnvf(GLenum target, GLenum pname, GLfloat p) {
    (void)target;
    EnvValues(pname, {p, 0, 0, 0});
}
void APIENTRY TexEnvfv(GLenum target, GLenum pname, const GLfloat* p) {
    (void)target;
    EnvValues(pname, Values(p, pname));
}
// The inverse of a matrix (the identity where it has none).
TMat Inverse(const TMat& a) {
    // The inverse from the adjugate, each inv entry a cofactor, divided by the determinant; a
    // singular matrix gives the identity, which StreamLines detects by multiplying back.
    const float* m = a.m;
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // The determinant expanded along the first column (m[0] to m[3]) with its cofactors.
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (det == 0) return Identity();
    TMat r;
    for (int i = 0; i < 16; ++i)
        r.m[i] = inv[i] / det;
    return r;
}

void TexGenValues(GLenum coord, GLenum pname, const std::array<float, 4>& p) {
    if (!Listed([=] { TexGenValues(coord, pname, p); })) return;
    // GL_S, GL_T, GL_R and GL_Q are consecutive, so the offset from GL_S picks the coordinate.
    if (coord < GL_S || coord > GL_Q) {
        S().Error(GL_INVALID_ENUM);
        return;
    }
    TAttribs& a = A();
    const std::size_t i = coord - GL_S;
    switch (pname) {
    case GL_TEXTURE_GEN_MODE:
        // Stored as given; a mode UploadBlock does not know switches generation off.
        a.texGenMode[i] = static_cast<GLenum>(p[0]);
        break;
    case GL_OBJECT_PLANE:
        Copy4(a.objectPlanes[i], p.data());
        break;
    case GL_EYE_PLANE: {
        // Kept as the plane times the inverse of the modelview in force now, as OpenGL keeps it.
        const TMat inverse = Inverse(S().stacks[0].back());
        // Row vector p times the inverse: with a modelview translating by (0, 0, -5), the plane
        // (0, 0, 1, 0) is kept as (0, 0, 1, 5).
        for (int c = 0; c < 4; ++c)
            a.eyePlanes[i][c] = p[0] * inverse.m[c * 4 + 0] + p[1] * inverse.m[c * 4 + 1] +
                                p[2] * inverse.m[c * 4 + 2] + p[3] * inverse.m[c * 4 + 3];
        break;
    }
    default:
        S().Error(GL_INVALID_ENUM);
        return;
    }
    Dirty();
}
// Modes take one value, planes four.
std::array<float, 4> TexGenArray(GLenum pname, const GLfloat* p) {
    if (pname == GL_TEXTURE_GEN_MODE) return {p[0], 0, 0, 0};
    return {p[0], p[1], p[2], p[3]};
}
void APIENTRY TexGeni(GLenum coord, GLenum pname, GLint p) {
    TexGenValues(coord, pname, {static_cast<float>(p), 0, 0, 0});
}
void APIENTRY TexGenf(GLenum coord, GLenum pname, GLfloat p) {
    TexGenValues(coord, pname, {p, 0, 0, 0});
}
void APIENTRY TexGenfv(GLenum coord, GLenum pname, const GLfloat* p) {
    TexGenValues(coord, pname, TexGenArray(pname, p));
}
void APIENTRY TexGeniv(GLenum coord, GLenum pname, const GLint* p) {
    // Only planes read beyond the first value.
    const GLfloat f[4] = {static_cast<float>(p[0]),
                          pname == GL_TEXTURE_GEN_MODE ? 0.0f : static_cast<float>(p[1]),
                          pname == GL_TEXTURE_GEN_MODE ? 0.0f : static_cast<float>(p[2]),
                          pname == GL_TEXTURE_GEN_MODE ? 0.0f : static_cast<float>(p[3])};
    TexGenValues(coord, pname, TexGenArray(pname, f));
}

void APIENTRY PixelStorei(GLenum pname, GLint p) {
    // Passed straight to the driver; the CPU scaling in GLESImages reads and writes with its own
    // fixed alignments.
    D().glPixelStorei(pname, p);
}
void APIENTRY ReadPixels(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, GLvoid* pixels) {
    D().glReadPixels(x, y, w, h, format, type, pixels);
}
void APIENTRY Finish() {
    D().glFinish();
}
void APIENTRY Flush() {
    D().glFlush();
}

// ---- Attribute stacks

void APIENTRY PushAttrib(GLbitfield mask) {
    // The whole attribute set is copied whatever the mask; the mask only limits what PopAttrib
    // restores. 16 entries at most.
    if (!Listed([=] { PushAttrib(mask); })) return;
    TGLESState& s = S();
    if (s.attribStack.size() >= 16) {
        s.Error(GL_STACK_OVERFLOW);
        return;
    }
    s.attribStack.emplace_back(mask, s.a);
}

void APIENTRY PopAttrib() {
    if (!Listed([] { PopAttrib(); })) return;
    TGLESState& s = S();
    if (s.attribStack.empty()) {
        s.Error(GL_STACK_UNDERFLOW);
        return;
    }
    const GLbitfield mask = s.attribStack.back().first;
    // A copy, as the entry is popped before its values are used.
    const TAttribs saved = s.attribStack.back().second;
    s.attribStack.pop_back();
    TAttribs& a = s.a;
    const TAttribs& o = saved;
    // Some flags belong to several groups and are restored when any of their bits is in the mask.
    if (mask & GL_ENABLE_BIT) {
        a.lighting = o.lighting;
        std::copy(o.lightOn, o.lightOn + kGLESLights, a.lightOn);
        a.normalize = o.normalize;
        a.rescaleNormal = o.rescaleNormal;
        a.colourMaterial = o.colourMaterial;
        a.texture2D = o.texture2D;
        a.alphaTest = o.alphaTest;
        a.fog = o.fog;
        a.cull = o.cull;
        a.depthTest = o.depthTest;
        a.blend = o.blend;
        a.scissorTest = o.scissorTest;
        a.offsetFill = o.offsetFill;
        a.offsetLine = o.offsetLine;
        a.offsetPoint = o.offsetPoint;
        a.dither = o.dither;
        a.pointSmooth = o.pointSmooth;
        a.lineSmooth = o.lineSmooth;
        a.polygonSmooth = o.polygonSmooth;
        a.lineStipple = o.lineStipple;
        a.polygonStipple = o.polygonStipple;
        a.stencilTest = o.stencilTest;
        std::copy(o.texGen, o.texGen + 4, a.texGen);
    }
    if (mask & GL_CURRENT_BIT) {
        Copy4(a.colour, o.colour);
        Copy4(a.normal, o.normal, 3);
        Copy4(a.texCoord, o.texCoord);
    }
    if (mask & GL_LIGHTING_BIT) {
        std::copy(o.lights, o.lights + kGLESLights, a.lights);
        std::copy(o.lightOn, o.lightOn + kGLESLights, a.lightOn);
        a.lighting = o.lighting;
        a.front = o.front;
        a.back = o.back;
        a.colourMaterial = o.colourMaterial;
        a.colourMaterialFace = o.colourMaterialFace;
        a.colourMaterialMode = o.colourMaterialMode;
        Copy4(a.sceneAmbient, o.sceneAmbient);
        a.twoSide = o.twoSide;
        a.localViewer = o.localViewer;
        a.shadeModel = o.shadeModel;
    }
    if (mask & GL_COLOR_BUFFER_BIT) {
        a.alphaTest = o.alphaTest;
        a.alphaFunc = o.alphaFunc;
        a.alphaRef = o.alphaRef;
        a.blend = o.blend;
        a.blendSrc = o.blendSrc;
        a.blendDst = o.blendDst;
        a.dither = o.dither;
        std::copy(o.colourMask, o.colourMask + 4, a.colourMask);
        Copy4(a.clearColour, o.clearColour);
    }
    if (mask & GL_DEPTH_BUFFER_BIT) {
        a.depthTest = o.depthTest;
        a.depthFunc = o.depthFunc;
        a.depthMask = o.depthMask;
        a.clearDepth = o.clearDepth;
    }
    if (mask & GL_POLYGON_BIT) {
        a.cull = o.cull;
        a.cullFace = o.cullFace;
        a.frontFace = o.frontFace;
        a.polygonMode[0] = o.polygonMode[0];
        a.polygonMode[1] = o.polygonMode[1];
        a.offsetFactor = o.offsetFactor;
        a.offsetUnits = o.offsetUnits;
        a.offsetFill = o.offsetFill;
        a.offsetLine = o.offsetLine;
        a.offsetPoint = o.offsetPoint;
        a.polygonSmooth = o.polygonSmooth;
        a.polygonStipple = o.polygonStipple;
    }
    if (mask & GL_TEXTURE_BIT) {
        a.texture = o.texture;
        a.envMode = o.envMode;
        Copy4(a.envColour, o.envColour);
        a.texture2D = o.texture2D;
        std::copy(o.texGen, o.texGen + 4, a.texGen);
        std::copy(o.texGenMode, o.texGenMode + 4, a.texGenMode);
        std::memcpy(a.objectPlanes, o.objectPlanes, sizeof a.objectPlanes);
        std::memcpy(a.eyePlanes, o.eyePlanes, sizeof a.eyePlanes);
        // The texture binding is not part of Sync, so the driver is rebound here.
        D().glBindTexture(GL_TEXTURE_2D, a.texture);
    }
    if (mask & GL_FOG_BIT) {
        a.fog = o.fog;
        a.fogMode = o.fogMode;
        a.fogDensity = o.fogDensity;
        a.fogStart = o.fogStart;
        a.fogEnd = o.fogEnd;
        Copy4(a.fogColour, o.fogColour);
    }
    if (mask & GL_POINT_BIT) {
        a.pointSize = o.pointSize;
        a.pointSmooth = o.pointSmooth;
    }
    if (mask & GL_LINE_BIT) {
        a.lineWidth = o.lineWidth;
        a.lineSmooth = o.lineSmooth;
        a.lineStipple = o.lineStipple;
        a.stippleFactor = o.stippleFactor;
        a.stipplePattern = o.stipplePattern;
    }
    if (mask & GL_SCISSOR_BIT) {
        a.scissorTest = o.scissorTest;
        std::copy(o.scissor, o.scissor + 4, a.scissor);
    }
    if (mask & GL_VIEWPORT_BIT) std::copy(o.viewport, o.viewport + 4, a.viewport);
    if (mask & GL_TRANSFORM_BIT) {
        a.matrixMode = o.matrixMode;
        a.normalize = o.normalize;
        a.rescaleNormal = o.rescaleNormal;
    }
    if (mask & GL_HINT_BIT) a.hints = o.hints;
    // The block is uploaded before the next draw; driver-side values reach the driver through
    // Sync.
    s.blockDirty = true;
}

// ---- Display lists

GLuint APIENTRY GenLists(GLsizei range) {
    TGLESState& s = S();
    // Names come in consecutive runs from nextList upwards; a range of 0 or less gives 0.
    if (range <= 0) return 0;
    const GLuint first = s.nextList;
    s.nextList += static_cast<GLuint>(range);
    return first;
}
void APIENTRY NewList(GLuint list, GLenum mode) {
    TGLESState& s = S();
    // Lists cannot nest, and 0 is no name.
    if (s.Compiling() || list == 0) {
        s.Error(list == 0 ? GL_INVALID_VALUE : GL_INVALID_OPERATION);
        return;
    }
    s.compilingList = list;
    s.executing = mode == GL_COMPILE_AND_EXECUTE;
    // Any name may be compiled, not only those from GenLists; the old list of that name stays
    // until EndList.
    s.compiling = TList();
}
void FreeList(TList& list) {
    const TDriver& d = Driver();
    if (list.buffer != 0) d.DeleteBuffers(1, &list.buffer);
    if (list.vertexArray != 0) d.DeleteVertexArrays(1, &list.vertexArray);
}
void APIENTRY EndList() {
    TGLESState& s = S();
    if (!s.Compiling()) {
        s.Error(GL_INVALID_OPERATION);
        return;
    }
    TList list = std::move(s.compiling);
    s.compiling = TList();
    const GLuint name = s.compilingList;
    s.compilingList = 0;
    s.executing = true;
    if (!list.vertices.empty()) {
        const TDriver& d = Driver();
        d.GenBuffers(1, &list.buffer);
        d.GenVertexArrays(1, &list.vertexArray);
        d.BindVertexArray(list.vertexArray);
        // The list's vertex array gets the vertex layout, and its buffer the vertices, uploaded
        // once.
        PointAttributes(list.buffer);
        d.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.vertices.size() * sizeof(TGLESVertex)),
                     list.vertices.data(), GL_STATIC_DRAW);
        // The stream vertex array is bound again for draws outside lists.
        d.BindVertexArray(s.streamArray);
    }
    const auto old = s.lists.find(name);
    // A list of the same name is replaced; its driver objects are freed first.
    if (old != s.lists.end()) FreeList(old->second);
    s.lists[name] = std::move(list);
}
void APIENTRY CallList(GLuint list) {
    // Recorded by name: a list calling another runs whatever list has that name when it runs.
    if (!Listed([=] { CallList(list); })) return;
    S().CallList(list);
}
void APIENTRY DeleteLists(GLuint list, GLsizei range) {
    TGLESState& s = S();
    for (GLsizei i = 0; i < range; ++i) {
        // Names in the range without a list are skipped.
        const auto found = s.lists.find(list + static_cast<GLuint>(i));
        if (found == s.lists.end()) continue;
        FreeList(found->second);
        s.lists.erase(found);
    }
}
GLboolean APIENTRY IsList(GLuint list) {
    return S().lists.count(list) != 0 ? GL_TRUE : GL_FALSE;
}

// ---- Client arrays

TGLESState::TArray* ClientArray(GLenum array) {
    TGLESState& s = S();
    switch (array) {
    case GL_VERTEX_ARRAY:
        return &s.vertexArray;
    case GL_COLOR_ARRAY:
        return &s.colourArray;
    case GL_NORMAL_ARRAY:
        return &s.normalArray;
    case GL_TEXTURE_COORD_ARRAY:
        return &s.texCoordArray;
    default:
        return nullptr;
    }
}
void APIENTRY EnableClientState(GLenum array) {
    // Client arrays other than the four are ignored.
    if (auto* a = ClientArray(array)) a->on = true;
}
void APIENTRY DisableClientState(GLenum array) {
    if (auto* a = ClientArray(array)) a->on = false;
}
// Only the pointer is kept; the data is read at each draw.
void Pointer(TGLESState::TArray& a, GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
    a.size = size;
    a.type = type;
    a.stride = stride;
    a.pointer = pointer;
}
void APIENTRY VertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* p) {
    Pointer(S().vertexArray, size, type, stride, p);
}
void APIENTRY ColorPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* p) {
    Pointer(S().colourArray, size, type, stride, p);
}
void APIENTRY NormalPointer(GLenum type, GLsizei stride, const GLvoid* p) {
    Pointer(S().normalArray, 3, type, stride, p);
}
void APIENTRY TexCoordPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* p) {
    Pointer(S().texCoordArray, size, type, stride, p);
}
void APIENTRY DrawArrays(GLenum mode, GLint first, GLsizei count) {
    S().DrawArrays(mode, nullptr, first, count);
}
void APIENTRY MultiDrawArrays(GLenum mode, const GLint* first, const GLsizei* count, GLsizei n) {
    for (GLsizei i = 0; i < n; ++i)
        S().DrawArrays(mode, nullptr, first[i], count[i]);
}
void APIENTRY DrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices) {
    std::vector<GLint> at(static_cast<std::size_t>(std::max(count, 0)));
    // Byte and short indices are widened; any other type is read as unsigned int.
    for (std::size_t i = 0; i < at.size(); ++i)
        at[i] = type == GL_UNSIGNED_BYTE    ? static_cast<const GLubyte*>(indices)[i]
                : type == GL_UNSIGNED_SHORT ? static_cast<const GLushort*>(indices)[i]
                                            : static_cast<GLint>(static_cast<const GLuint*>(indices)[i]);
    // Drawn through the indices from element 0; a negative count gives an empty index list, which
    // draws nothing.
    S().DrawArrays(mode, at.data(), 0, count);
}

// ---- Selection

void APIENTRY SelectBuffer(GLsizei size, GLuint* buffer) {
    // The buffer is written only when selection ends, in RenderMode.
    S().selectBuffer = buffer;
    S().selectSize = size;
}
// Leaving selection writes the pending hit, copies the records to the caller's buffer and returns
// the number of hits, or -1 when records were dropped; leaving any other mode returns 0. Any
// switch clears the selection state.
GLint APIENTRY RenderMode(GLenum mode) {
    TGLESState& s = S();
    GLint result = 0;
    if (s.renderMode == GL_SELECT) {
        s.WriteHit();
        if (s.selectBuffer != nullptr && !s.records.empty())
            std::copy(s.records.begin(), s.records.end(), s.selectBuffer);
        result = s.selectOverflow ? -1 : s.hitCount;
    }
    s.renderMode = mode;
    s.records.clear();
    s.names.clear();
    s.hit = false;
    s.hitMin = 1;
    s.hitMax = 0;
    s.hitCount = 0;
    s.selectOverflow = false;
    return result;
}
void APIENTRY InitNames() {
    if (!Listed([] { InitNames(); })) return;
    TGLESState& s = S();
    if (s.renderMode != GL_SELECT) return;
    // The pending hit is written under the names in force before the change.
    s.WriteHit();
    s.names.clear();
}
void APIENTRY PushName(GLuint name) {
    if (!Listed([=] { PushName(name); })) return;
    TGLESState& s = S();
    if (s.renderMode != GL_SELECT) return;
    s.WriteHit();
    s.names.push_back(name);
}
void APIENTRY PopName() {
    if (!Listed([] { PopName(); })) return;
    TGLESState& s = S();
    if (s.renderMode != GL_SELECT) return;
    s.WriteHit();
    if (s.names.empty())
        s.Error(GL_STACK_UNDERFLOW);
    else
        s.names.pop_back();
}
void APIENTRY LoadName(GLuint name) {
    if (!Listed([=] { LoadName(name); })) return;
    TGLESState& s = S();
    if (s.renderMode != GL_SELECT) return;
    s.WriteHit();
    // Replacing the top name needs one to exist.
    if (s.names.empty())
        s.Error(GL_INVALID_OPERATION);
    else
        s.names.back() = name;
}

// ---- Queries

// The answer to a state query, or false for one the driver answers itself.
// At most sixteen values, in place: the engine asks for matrices every frame.
struct TAnswer {
    // Room for a 4x4 matrix, the largest answer.
    double v[16];
    std::size_t n = 0;
    void push_back(double x) { v[n++] = x; }
    template <typename T> void assign(const T* from, const T* to) {
        n = 0;
        for (const T* p = from; p != to; ++p)
            push_back(static_cast<double>(*p));
    }
    std::size_t size() const { return n; }
    double operator[](std::size_t i) const { return v[i]; }
};

// Answers queries about state the pipeline keeps; false sends the query to the driver.
bool Query(GLenum pname, TAnswer& out) {
    TGLESState& s = S();
    const TAttribs& a = s.a;
    // All 16 values of the stack's top, column-major.
    const auto matrix = [&](int stack) {
        for (float v : s.stacks[stack].back().m)
            out.push_back(v);
    };
    switch (pname) {
    case GL_MODELVIEW_MATRIX:
        matrix(0);
        return true;
    case GL_PROJECTION_MATRIX:
        matrix(1);
        return true;
    case GL_TEXTURE_MATRIX:
        matrix(2);
        return true;
    case GL_MATRIX_MODE:
        out.push_back(a.matrixMode);
        return true;
    case GL_MODELVIEW_STACK_DEPTH:
        out.push_back(static_cast<double>(s.stacks[0].size()));
        return true;
    case GL_PROJECTION_STACK_DEPTH:
        out.push_back(static_cast<double>(s.stacks[1].size()));
        return true;
    case GL_VIEWPORT:
        out.assign(a.viewport, a.viewport + 4);
        return true;
    case GL_SCISSOR_BOX:
        out.assign(a.scissor, a.scissor + 4);
        return true;
    case GL_MAX_LIGHTS:
        out.push_back(kGLESLights);
        return true;
    case GL_MAX_MODELVIEW_STACK_DEPTH:
        out.push_back(32);
        return true;
    case GL_MAX_PROJECTION_STACK_DEPTH:
    case GL_MAX_TEXTURE_STACK_DEPTH:
        out.push_back(4);
        return true;
    case GL_MAX_ATTRIB_STACK_DEPTH:
        out.push_back(16);
        return true;
    case GL_MAX_TEXTURE_UNITS_ARB:
        out.push_back(1);
        return true;
    case GL_CURRENT_COLOR:
        out.assign(a.colour, a.colour + 4);
        return true;
    case GL_CURRENT_NORMAL:
        out.assign(a.normal, a.normal + 3);
        return true;
    case GL_CURRENT_TEXTURE_COORDS:
        out.assign(a.texCoord, a.texCoord + 4);
        return true;
    case GL_TEXTURE_BINDING_2D:
        out.push_back(a.texture);
        return true;
    case GL_ARRAY_BUFFER_BINDING:
        // Client arrays are read from memory, so no array buffer is ever bound.
        out.push_back(0);
        return true;
    case GL_RENDER_MODE:
        out.push_back(s.renderMode);
        return true;
    case GL_LIST_INDEX:
        out.push_back(s.compilingList);
        return true;
    case GL_COLOR_CLEAR_VALUE:
        out.assign(a.clearColour, a.clearColour + 4);
        return true;
    case GL_POINT_SIZE:
        out.push_back(a.pointSize);
        return true;
    case GL_LINE_WIDTH:
        out.push_back(a.lineWidth);
        return true;
    case GL_DEPTH_FUNC:
        out.push_back(a.depthFunc);
        return true;
    case GL_CULL_FACE_MODE:
        out.push_back(a.cullFace);
        return true;
    case GL_FRONT_FACE:
        out.push_back(a.frontFace);
        return true;
    case GL_SHADE_MODEL:
        out.push_back(a.shadeModel);
        return true;
    case GL_RED_BITS:
    case GL_GREEN_BITS:
    case GL_BLUE_BITS:
    case GL_ALPHA_BITS:
    case GL_DEPTH_BITS:
    // Default framebuffer attachments: depth and stencil by their own names, colour by the back
    // left buffer. An attachment the framebuffer lacks leaves the bits at 0, and the error it
    // raises is discarded.
    case GL_STENCIL_BITS: {
        // The core profile asks the default framebuffer's attachments instead.
        const GLenum attachment = pname == GL_DEPTH_BITS     ? GL_DEPTH
                                  : pname == GL_STENCIL_BITS ? GL_STENCIL
                                                             : GL_BACK_LEFT;
        const GLenum what = pname == GL_RED_BITS     ? GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE
                            : pname == GL_GREEN_BITS ? GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE
                            : pname == GL_BLUE_BITS  ? GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE
                            : pname == GL_ALPHA_BITS ? GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE
                            : pname == GL_DEPTH_BITS ? GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE
                                                     : GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE;
        GLint bits = 0;
        Driver().GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, what, &bits);
        while (D().glGetError() != GL_NO_ERROR) {
        }
        out.push_back(bits);
        return true;
    }
    default:
        break;
    }
    // Capabilities the pipeline keeps answer 1 or 0.
    if (const bool* flag = EnableFlag(pname)) {
        out.push_back(*flag ? 1 : 0);
        return true;
    }
    return false;
}
// Converts each value to the caller's type; queries the pipeline does not answer go to the
// driver's entry.
template <typename T> void Answer(GLenum pname, T* params, void(APIENTRY* driver)(GLenum, T*)) {
    TAnswer v;
    if (!Query(pname, v)) {
        driver(pname, params);
        return;
    }
    for (std::size_t i = 0; i < v.size(); ++i)
        params[i] = static_cast<T>(v[i]);
}
void APIENTRY GetIntegerv(GLenum pname, GLint* params) {
    Answer(pname, params, D().glGetIntegerv);
}
void APIENTRY GetFloatv(GLenum pname, GLfloat* params) {
    Answer(pname, params, D().glGetFloatv);
}
void APIENTRY GetDoublev(GLenum pname, GLdouble* params) {
    Answer(pname, params, D().glGetDoublev);
}
void APIENTRY GetBooleanv(GLenum pname, GLboolean* params) {
    TAnswer v;
    if (!Query(pname, v)) {
        D().glGetBooleanv(pname, params);
        return;
    }
    // Any value other than 0 is true.
    for (std::size_t i = 0; i < v.size(); ++i)
        params[i] = v[i] != 0 ? GL_TRUE : GL_FALSE;
}
// The pipeline's own error is reported first; only then is the driver asked.
GLenum APIENTRY GetError() {
    TGLESState& s = S();
    if (!s.errors.empty()) {
        const GLenum e = s.errors.front();
        s.errors.erase(s.errors.begin());
        return e;
    }
    return D().glGetError();
}
// Version and extensions describe the pipeline; other strings come from the driver.
const GLubyte* APIENTRY GetString(GLenum name) {
    TGLESState& s = S();
    switch (name) {
    case GL_VERSION:
        return reinterpret_cast<const GLubyte*>("1.1 shader pipeline");
    case GL_EXTENSIONS:
        return reinterpret_cast<const GLubyte*>(s.extensions.c_str());
    default:
        return D().glGetString(name);
    }
}

// ---- GLU: the matrix helpers on the pipeline's stacks, scaling and mipmaps on the CPU

void APIENTRY LookAt(GLdouble ex, GLdouble ey, GLdouble ez, GLdouble cx, GLdouble cy, GLdouble cz,
                     GLdouble ux, GLdouble uy, GLdouble uz) {
    // The view as a rotation then a translation: forward f runs from eye to centre, side = f x up,
    // the true up = side x f, and the rotation's rows are side, up and -f.
    float f[3] = {static_cast<float>(cx - ex), static_cast<float>(cy - ey), static_cast<float>(cz - ez)};
    float up[3] = {static_cast<float>(ux), static_cast<float>(uy), static_cast<float>(uz)};
    const auto normalize = [](float* v) {
        const float r = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (r == 0) return;
        v[0] /= r;
        v[1] /= r;
        v[2] /= r;
    };
    const auto cross = [](const float* a, const float* b, float* r) {
        r[0] = a[1] * b[2] - a[2] * b[1];
        r[1] = a[2] * b[0] - a[0] * b[2];
        r[2] = a[0] * b[1] - a[1] * b[0];
    };
    normalize(f);
    float side[3], u[3];
    // An up parallel to the line of sight gives a zero side, which normalize leaves as it is.
    cross(f, up, side);
    normalize(side);
    cross(side, f, u);
    TMat m = Identity();
    m.m[0] = side[0];
    m.m[4] = side[1];
    m.m[8] = side[2];
    m.m[1] = u[0];
    m.m[5] = u[1];
    m.m[9] = u[2];
    m.m[2] = -f[0];
    m.m[6] = -f[1];
    m.m[10] = -f[2];
    MultiplyListed(m);
    // The translation moves the eye to the origin; it goes through Translated, which records
    // itself, so a list records the two multiplications separately.
    Translated(-ex, -ey, -ez);
}
void APIENTRY Ortho2D(GLdouble l, GLdouble r, GLdouble b, GLdouble t) {
    // Near -1 and far 1.
    Ortho_(l, r, b, t, -1, 1);
}
void APIENTRY Perspective(GLdouble fovy, GLdouble aspect, GLdouble n, GLdouble f) {
    const double radians = fovy / 2 * 3.14159265358979323846 / 180;
    const double sine = std::sin(radians);
    // A zero field of view, zero aspect or equal planes changes nothing and reports no error.
    if (f == n || sine == 0 || aspect == 0) return;
    // Example: fovy 90 gives a cotangent of 1, so aspect 2 scales x by 0.5.
    const double cotangent = std::cos(radians) / sine;
    TMat m = Identity();
    m.m[0] = static_cast<float>(cotangent / aspect);
    m.m[5] = static_cast<float>(cotangent);
    m.m[10] = static_cast<float>(-(f + n) / (f - n));
    m.m[11] = -1;
    m.m[14] = static_cast<float>(-2 * n * f / (f - n));
    // w takes -z, for the division by depth.
    m.m[15] = 0;
    MultiplyListed(m);
}
void APIENTRY PickMatrix(GLdouble x, GLdouble y, GLdouble w, GLdouble h, GLint* viewport) {
    // A pick box without area changes nothing.
    if (w <= 0 || h <= 0) return;
    Translatef(static_cast<float>((viewport[2] - 2 * (x - viewport[0])) / w),
               static_cast<float>((viewport[3] - 2 * (y - viewport[1])) / h), 0);
    // The translation then the scale, both multiplied onto the current matrix, make the pick box
    // fill the view.
    Scalef(static_cast<float>(viewport[2] / w), static_cast<float>(viewport[3] / h), 1.0f);
}
GLint APIENTRY ScaleImage(GLenum format, GLint wIn, GLint hIn, GLenum typeIn, const void* in, GLint wOut,
                          GLint hOut, GLenum typeOut, GLvoid* out) {
    // Rows aligned to 4 bytes on both sides.
    return GLESScaleImage(format, wIn, hIn, typeIn, in, wOut, hOut, typeOut, out);
}
GLint APIENTRY Build2DMipmaps(GLenum target, GLint internalFormat, GLint w, GLint h, GLenum format,
                              GLenum type, const void* data) {
    // The driver's largest texture size caps level 0.
    GLint maxSize = 0;
    D().glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // Each level goes through the pipeline's TexImage2D, so the older formats are converted and
    // the texture's base format recorded.
    return GLESBuild2DMipmaps(target, internalFormat, w, h, format, type, data, maxSize,
                              [](GLenum t, GLint level, GLint f, GLsizei iw, GLsizei ih, GLenum pf, GLenum pt,
                                 const void* p) { TexImage2D(t, level, f, iw, ih, 0, pf, pt, p); });
}
const GLubyte* APIENTRY GluGetString(GLenum name) {
    // An empty string for anything but the version.
    return reinterpret_cast<const GLubyte*>(name == GLU_VERSION ? "1.3" : "");
}
const GLubyte* APIENTRY ErrorString(GLenum error) {
    // Unknown codes give null.
    switch (error) {
    case GL_NO_ERROR:
        return reinterpret_cast<const GLubyte*>("no error");
    case GL_INVALID_ENUM:
        return reinterpret_cast<const GLubyte*>("invalid enumerant");
    case GL_INVALID_VALUE:
        return reinterpret_cast<const GLubyte*>("invalid value");
    case GL_INVALID_OPERATION:
        return reinterpret_cast<const GLubyte*>("invalid operation");
    case GL_STACK_OVERFLOW:
        return reinterpret_cast<const GLubyte*>("stack overflow");
    case GL_STACK_UNDERFLOW:
        return reinterpret_cast<const GLubyte*>("stack underflow");
    case GL_OUT_OF_MEMORY:
        return reinterpret_cast<const GLubyte*>("out of memory");
    default:
        return nullptr;
    }
}

// First every entry becomes its unrealised stub (or null for the later ones), then the realised
// entries overwrite theirs; the order matters.
void FillTable(TGLEntryPoints& table) {
#define TABLETS_GLES_DEFAULT_GL11(name) table.gl##name = &Unrealised_##name;
#define TABLETS_GLES_DEFAULT_GLLATER(name) table.gl##name = nullptr;
#define TABLETS_GLES_DEFAULT_GLU(name) table.glu##name = &Unrealised_Glu##name;
#define TABLETS_GLES_DEFAULT(kind, ret, name, params, args, fmt) TABLETS_GLES_DEFAULT_##kind(name)
    TABLETS_GL_ENTRY_POINTS(TABLETS_GLES_DEFAULT)
#undef TABLETS_GLES_DEFAULT
#undef TABLETS_GLES_DEFAULT_GL11
#undef TABLETS_GLES_DEFAULT_GLLATER
#undef TABLETS_GLES_DEFAULT_GLU
#define R(name) table.gl##name = &name;
    R(Enable) R(Disable) R(IsEnabled) R(Begin) R(End);
    R(Vertex2f) R(Vertex2fv) R(Vertex2d) R(Vertex2i) R(Vertex3f) R(Vertex3fv) R(Vertex3d) R(Vertex3dv);
    R(Vertex4f) R(Vertex4fv) R(Color3f) R(Color3fv) R(Color4f) R(Color4fv) R(Color3ub) R(Color4ub);
    R(Color3d) R(Color4d) R(Normal3f) R(Normal3fv) R(Normal3d) R(TexCoord1f) R(TexCoord2f) R(TexCoord2fv);
    R(TexCoord2d) R(TexCoord3f) R(TexCoord3fv) R(TexCoord4f) R(TexCoord4fv);
    R(MatrixMode) R(LoadIdentity) R(LoadMatrixf) R(MultMatrixf) R(LoadMatrixd) R(MultMatrixd);
    R(Translatef) R(Translated) R(Scalef) R(Scaled) R(Rotatef) R(Rotated) R(PushMatrix) R(PopMatrix);
    // These entries carry a trailing underscore, as Frustum and Ortho already name the matrix
    // builders.
    table.glFrustum = &Frustum_;
    table.glOrtho = &Ortho_;
    R(Lightfv) R(Lightf) R(Lighti) R(LightModelfv) R(LightModelf) R(LightModeli);
    R(Materialfv) R(Materialf) R(Materiali) R(ColorMaterial) R(ShadeModel);
    R(AlphaFunc) R(BlendFunc) R(DepthFunc) R(DepthMask) R(ColorMask) R(CullFace) R(FrontFace);
    R(PolygonMode) R(PolygonOffset) R(Scissor) R(Viewport) R(PointSize) R(LineWidth) R(LineStipple) R(Hint);
    R(ClearColor) R(ClearDepth) R(Clear) R(Fogf) R(Fogi) R(Fogfv);
    R(BindTexture) R(GenTextures) R(DeleteTextures) R(IsTexture) R(TexParameteri) R(TexParameterf);
    R(TexImage2D) R(TexSubImage2D) R(TexEnvi) R(TexEnvf) R(TexEnvfv) R(PixelStorei) R(ReadPixels);
    R(TexGeni) R(TexGenf) R(TexGenfv) R(TexGeniv);
    R(Finish) R(Flush) R(PushAttrib) R(PopAttrib);
    R(GenLists) R(NewList) R(EndList) R(CallList) R(DeleteLists) R(IsList);
    R(EnableClientState) R(DisableClientState) R(VertexPointer) R(ColorPointer) R(NormalPointer);
    R(TexCoordPointer) R(DrawArrays) R(DrawElements) R(MultiDrawArrays);
    R(SelectBuffer) R(RenderMode) R(InitNames) R(PushName) R(PopName) R(LoadName);
    R(GetIntegerv) R(GetFloatv) R(GetDoublev) R(GetBooleanv) R(GetError) R(GetString);
#undef R
#define R(name) table.glu##name = &name;
    R(LookAt) R(Ortho2D) R(Perspective) R(PickMatrix) R(ScaleImage) R(Build2DMipmaps) R(ErrorString);
#undef R
    table.gluGetString = &GluGetString;
}

} // namespace

// ---- TGLESPipeline ---------------------------------------------------------------------------------------

TGLESPipeline::TGLESPipeline() {
    TGLESState* outer = current;
    // Making a pipeline leaves the active one as it was; activation is ActivateGLESPipeline's.
    state_ = std::make_unique<TGLESState>();
    current = outer;
    FillTable(state_->table);
}

TGLESPipeline::~TGLESPipeline() {
    // A destroyed pipeline must not stay active: the table from before it is restored.
    if (current == state_.get()) ActivateGLESPipeline(nullptr);
}

TGLEntryPoints& TGLESPipeline::Table() {
    return state_->table;
}

long TGLESPipeline::DrawCalls() const {
    return state_->draws;
}

bool GLESPipelineEntryPointsFound() {
    // Whether the driver has every entry point the pipeline needs, so callers can decide before
    // constructing one.
    return Driver().complete;
}

void ActivateGLESPipeline(TGLESPipeline* pipeline) {
    TGLESState* next = pipeline != nullptr ? pipeline->state_.get() : nullptr;
    // Activating the active pipeline again does nothing.
    if (next == current) return;
    // The table below a pipeline's is the one that was active when the first pipeline came in.
    TGLEntryPoints* below = current != nullptr ? current->below : &ActiveGLEntryPoints();
    if (current != nullptr) SetActiveGLEntryPoints(below);
    current = next;
    // With no pipeline, the table from before stays active.
    if (next == nullptr) return;
    next->below = below;
    SetActiveGLEntryPoints(&next->table);
}
