// The cache of OpenGL state the render traversal asks for, so that OpenGL sees only real changes:
// enables, polygon modes, material colours, texture bindings, the texture matrix and the winding.
#pragma once

#include <cstdint>

#include "Source/OpenGLEntryPoints.h"

// The cached enables, in this order; each stands for the OpenGL enable of GLCachedStateEnum.
enum TGLCachedState {
    gsAlphaTest,
    gsAutoNormal,
    gsBlend,
    gsColorMaterial,
    gsCullFace,
    gsDepthTest,
    gsDither,
    gsFog,
    gsLighting,
    gsLineSmooth,
    gsLineStipple,
    gsLogicOp,
    gsNormalize,
    gsPointSmooth,
    gsPolygonSmooth,
    gsPolygonStipple,
    gsScissorTest,
    gsStencilTest,
    gsTexture1D,
    gsTexture2D,
    gsTextureCubeMap,
    gsTextureRect,
};

// The OpenGL enable a cached state stands for (GL_LIGHTING for gsLighting...).
GLenum GLCachedStateEnum(TGLCachedState state);

class TGLStateCache {
public:
    // All states taken as disabled, no polygon mode, material colours or bindings cached, the front
    // face counter-clockwise and the texture matrix the identity.
    TGLStateCache();

    // glEnable / glDisable only when the cached bit differs; IsStateEnabled makes no OpenGL call.
    void EnableState(TGLCachedState state);
    void DisableState(TGLCachedState state);
    bool IsStateEnabled(TGLCachedState state) const { return (states_ >> state) & 1u; }

    // face GL_FRONT, GL_BACK or GL_FRONT_AND_BACK.
    void ApplyPolygonMode(GLenum face, GLenum mode);
    void ForgetPolygonModes();

    // For face GL_FRONT or GL_BACK; each colour is 4 floats (RGBA). Emission, ambient and specular are
    // compared on RGB, diffuse on RGBA, bit for bit.
    void ApplyMaterialColors(GLenum face, const GLfloat* emission, const GLfloat* ambient,
                             const GLfloat* diffuse, const GLfloat* specular, GLint shininess);
    void SetDiffuseAlpha(GLenum face, GLfloat alpha);
    // Sends OpenGL's default material and makes every cached colour one no real colour matches.
    void DefaultMaterialColors();

    // unit 0..7; glBindTexture(target, name) only when the unit's cached name differs.
    void BindTexture(int unit, GLenum target, GLuint name);
    void ForgetTextureBindings();

    // m: 16 floats, loaded into GL_TEXTURE (GL_MODELVIEW current again after).
    void LoadTextureMatrix(const GLfloat* m);
    void ClearTextureMatrix();

    void FlipFrontFace();
    void DefaultFrontFace();

    // ForgetPolygonModes, DefaultMaterialColors, ForgetTextureBindings, DefaultFrontFace. The enabled
    // bits and the texture-matrix flag stay.
    void ResetCache();

private:
    static int FaceIndex(GLenum face) { return face == GL_FRONT ? 0 : 1; }

    std::uint32_t states_ = 0;
    // Per face: emission, ambient, diffuse, specular.
    GLfloat colors_[2][4][4];
    GLint shininess_[2] = {0, 0};
    GLuint textures_[8];
    GLenum frontPolygonMode_ = 0;
    GLenum backPolygonMode_ = 0;
    bool frontFaceCCW_ = true;
    bool textureMatrixIsIdentity_ = true;
};
