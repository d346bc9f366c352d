// The OpenGL state cache.
#include "Source/GLStateCache.h"

#include <cstring>

#include "Toolkit/Classes.h"

namespace {

// Indexed by TGLCachedState. The enum value is both this index and the bit position in states_, so
// the entries must follow the enum's order.
const GLenum stateEnums[] = {
    GL_ALPHA_TEST,       GL_AUTO_NORMAL,          GL_BLEND,          GL_COLOR_MATERIAL,
    GL_CULL_FACE,        GL_DEPTH_TEST,           GL_DITHER,         GL_FOG,
    GL_LIGHTING,         GL_LINE_SMOOTH,          GL_LINE_STIPPLE,   GL_LOGIC_OP,
    GL_NORMALIZE,        GL_POINT_SMOOTH,         GL_POLYGON_SMOOTH, GL_POLYGON_STIPPLE,
    GL_SCISSOR_TEST,     GL_STENCIL_TEST,         GL_TEXTURE_1D,     GL_TEXTURE_2D,
    GL_TEXTURE_CUBE_MAP, GL_TEXTURE_RECTANGLE_NV,
};
// Catches only a length mismatch, not a reordering. states_ is 32 bits wide, so the enum can hold
// at most 32 states.
static_assert(sizeof(stateEnums) / sizeof(stateEnums[0]) == gsTextureRect + 1);

// Second index of colors_, in the order of the header's per-face comment.
enum { cEmission, cAmbient, cDiffuse, cSpecular };

// Bit-exact and fixed-size: a cache hit must mean OpenGL already holds exactly these bits.
bool SameRGB(const GLfloat* a, const GLfloat* b) {
    return std::memcmp(a, b, 3 * sizeof(GLfloat)) == 0;
}
bool SameRGBA(const GLfloat* a, const GLfloat* b) {
    return std::memcmp(a, b, 4 * sizeof(GLfloat)) == 0;
}

} // namespace

GLenum GLCachedStateEnum(TGLCachedState state) {
    return stateEnums[state];
}

// Texture names start at the all-ones value, so the first bind of any real name on each unit
// reaches OpenGL.
TGLStateCache::TGLStateCache() {
    std::memset(colors_, 0, sizeof colors_);
    ForgetTextureBindings();
}

void TGLStateCache::EnableState(TGLCachedState state) {
    // A cache hit skips the call, so this stays right only while every enable of these states goes
    // through the cache.
    if (IsStateEnabled(state)) return;
    states_ |= 1u << state;
    gl::Enable(stateEnums[state]);
}

void TGLStateCache::DisableState(TGLCachedState state) {
    if (!IsStateEnabled(state)) return;
    states_ &= ~(1u << state);
    gl::Disable(stateEnums[state]);
}

// The default branch is GL_FRONT_AND_BACK. It sends when either face differs, then records both
// faces.
void TGLStateCache::ApplyPolygonMode(GLenum face, GLenum mode) {
    switch (face) {
    case GL_FRONT:
        if (frontPolygonMode_ == mode) return;
        frontPolygonMode_ = mode;
        break;
    case GL_BACK:
        if (backPolygonMode_ == mode) return;
        backPolygonMode_ = mode;
        break;
    default:
        if (frontPolygonMode_ == mode && backPolygonMode_ == mode) return;
        frontPolygonMode_ = backPolygonMode_ = mode;
        break;
    }
    gl::PolygonMode(face, mode);
}

void TGLStateCache::ForgetPolygonModes() {
    // No polygon mode has the value 0, so the next ApplyPolygonMode for each face is always sent.
    frontPolygonMode_ = backPolygonMode_ = 0;
}

void TGLStateCache::ApplyMaterialColors(GLenum face, const GLfloat* emission, const GLfloat* ambient,
                                        const GLfloat* diffuse, const GLfloat* specular, GLint shininess) {
    // Anything but GL_FRONT maps to slot 1, so callers pass only GL_FRONT or GL_BACK.
    const int i = FaceIndex(face);
    if (shininess_[i] != shininess) {
        shininess_[i] = shininess;
        gl::Materiali(face, GL_SHININESS, shininess);
    }
    auto apply = [&](int slot, GLenum pname, const GLfloat* color, bool withAlpha) {
        GLfloat* cached = colors_[i][slot];
        // For the RGB-only slots, a change in alpha alone is not sent.
        if (withAlpha ? SameRGBA(cached, color) : SameRGB(cached, color)) return;
        // All four floats are stored even when only RGB was compared.
        std::memcpy(cached, color, 4 * sizeof(GLfloat));
        gl::Materialfv(face, pname, color);
    };
    apply(cEmission, GL_EMISSION, emission, false);
    apply(cAmbient, GL_AMBIENT, ambient, false);
    apply(cDiffuse, GL_DIFFUSE, diffuse, true);
    apply(cSpecular, GL_SPECULAR, specular, false);
}

void TGLStateCache::SetDiffuseAlpha(GLenum face, GLfloat alpha) {
    GLfloat* diffuse = colors_[FaceIndex(face)][cDiffuse];
    // Compared as bits, so 0.0 and -0.0 count as different values.
    if (std::memcmp(&diffuse[3], &alpha, sizeof alpha) == 0) return;
    diffuse[3] = alpha;
    gl::Materialfv(face, GL_DIFFUSE, diffuse);
}

void TGLStateCache::DefaultMaterialColors() {
    static const GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    static const GLfloat diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    static const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    gl::Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    gl::Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    gl::Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
    gl::Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
    gl::Materiali(GL_FRONT_AND_BACK, GL_SHININESS, 0);
    // A byte pattern no colour the engine sends will have, so the next material is sent whole.
    std::memset(colors_, 0x7F, sizeof colors_);
    // Matches the shininess of 0 just sent.
    shininess_[0] = shininess_[1] = 0;
}

void TGLStateCache::BindTexture(int unit, GLenum target, GLuint name) {
    Assert(unit >= 0 && unit < 8);
    // Keyed by unit alone, not by target.
    if (textures_[unit] == name) return;
    textures_[unit] = name;
    gl::BindTexture(target, name);
}

void TGLStateCache::ForgetTextureBindings() {
    for (GLuint& t : textures_)
        t = 0xFFFFFFFFu;
}

// Always sent, never compared. The flag goes false even for an identity m, so the next
// ClearTextureMatrix sends.
void TGLStateCache::LoadTextureMatrix(const GLfloat* m) {
    gl::MatrixMode(GL_TEXTURE);
    gl::LoadMatrixf(m);
    gl::MatrixMode(GL_MODELVIEW);
    textureMatrixIsIdentity_ = false;
}

void TGLStateCache::ClearTextureMatrix() {
    if (textureMatrixIsIdentity_) return;
    gl::MatrixMode(GL_TEXTURE);
    gl::LoadIdentity();
    gl::MatrixMode(GL_MODELVIEW);
    textureMatrixIsIdentity_ = true;
}

// Toggles relative to the cached winding, so it is right only after DefaultFrontFace or the
// constructor.
void TGLStateCache::FlipFrontFace() {
    gl::FrontFace(frontFaceCCW_ ? GL_CW : GL_CCW);
    frontFaceCCW_ = !frontFaceCCW_;
}

void TGLStateCache::DefaultFrontFace() {
    gl::FrontFace(GL_CCW);
    frontFaceCCW_ = true;
}

void TGLStateCache::ResetCache() {
    // Polygon modes, colours, bindings and winding are reset. The enable bits and the
    // texture-matrix flag stay as they were.
    ForgetPolygonModes();
    DefaultMaterialColors();
    ForgetTextureBindings();
    DefaultFrontFace();
}
