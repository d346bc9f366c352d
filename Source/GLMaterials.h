// Colours, face properties and materials: how an object's geometry is coloured and lit, applied around
// each drawing through the state cache. A material's texture is declared in GLTextures.h.
#pragma once

#include "Source/GLMisc.h"
#include "Source/GLRenderContextInfo.h"
#include "Toolkit/Graphics.h"

#include <memory>
#include <string>

class TGLBaseSceneObject;
class TGLMaterialLibrary;
class TGLTexture;

// ---- Colours
// -----------------------------------------------------------------------------------------------

// Red, green, blue and alpha as float32 from 0 to 1, contiguous in this order so that RGBA() can be handed
// to glLightfv, glClearColor and the like. Stored whole as the 16-byte raw property "Color", read
// without a report.
class TGLColor : public TGLUpdateAbleObject {
    TABLETS_CLASS(TGLColor)
public:
    // (0, 0, 0, 1).
    explicit TGLColor(TPersistent* owner);
    TGLColor(TPersistent* owner, const THomogVec4& initial, TNotifyEvent changeCallback = {});

    void DefineProperties(TFiler& filer) override;
    // From a TGLColor: the four values, then a report. Anything else fails with "Cannot assign a %s to a %s".
    void CopyFrom(const TPersistent& source) override;
    // An owning scene object first rebuilds its geometry (the colour may be compiled into it), then the
    // ordinary report runs. Without an owner nothing happens.
    void ReportChange(TObject* sender) override;

    float Red() const { return color_.x; }
    float Green() const { return color_.y; }
    float Blue() const { return color_.z; }
    float Alpha() const { return color_.w; }
    // Each stores and reports only when the value differs.
    void SetRed(float v);
    void SetGreen(float v);
    void SetBlue(float v);
    void SetAlpha(float v);

    const THomogVec4& Color() const { return color_; }
    const float* RGBA() const { return &color_.x; }
    // All four, without a report: owners set their defaults with it.
    void InitRGBA(const THomogVec4& v) { color_ = v; }
    // All four, with a report.
    void SetRGBA(const THomogVec4& v);

private:
    void SetComponent(float& component, float v);
    THomogVec4 color_;
};

// A platform colour (plain 0x00BBGGRR or a system colour) as four floats with the given alpha.
THomogVec4 ColorFromPlatform(TColor color, float alpha = 1.0f);

// ---- Face properties
// ---------------------------------------------------------------------------------------

enum TPolygonMode : std::uint8_t { pmFill, pmLines, pmPoints };
// 0 .. 128.
using TShininess = std::uint8_t;

// Colours and shininess of one side of the faces; owned by a material.
class TGLFaceProperties : public TGLUpdateAbleObject {
    TABLETS_CLASS(TGLFaceProperties)
public:
    explicit TGLFaceProperties(TPersistent* owner);
    ~TGLFaceProperties() override;

    // From TGLFaceProperties: every value, one report. Any other source is ignored without error.
    void CopyFrom(const TPersistent& source) override;

    TGLColor& Ambient() const { return *ambient_; }
    TGLColor& Diffuse() const { return *diffuse_; }
    TGLColor& Specular() const { return *specular_; }
    TGLColor& Emission() const { return *emission_; }
    // Each takes the four values into the own colour object, then the face properties report.
    void SetAmbient(const TGLColor& v);
    void SetDiffuse(const TGLColor& v);
    void SetSpecular(const TGLColor& v);
    void SetEmission(const TGLColor& v);

    TPolygonMode PolygonMode() const { return polygonMode_; }
    void SetPolygonMode(TPolygonMode v);
    TShininess Shininess() const { return shininess_; }
    // Values above 128 are taken as 128.
    void SetShininess(int v);

    // face is GL_FRONT or GL_BACK. Lit: the material colours through the state cache; unlit: the diffuse
    // colour as the current colour, sent every time. Both then set the polygon mode through the cache.
    void SendLit(TRenderContextInfo& rci, unsigned face) const;
    void SendUnlit(TRenderContextInfo& rci, unsigned face) const;

private:
    void ApplyPolygonMode(TRenderContextInfo& rci, unsigned face) const;

    std::unique_ptr<TGLColor> ambient_, diffuse_, specular_, emission_;
    TPolygonMode polygonMode_ = pmFill;
    TShininess shininess_ = 0;
};

// ---- Material
// ----------------------------------------------------------------------------------------------

enum TBlendingMode { bmOpaque, bmTransparency, bmAdditive, bmAlphaTest50, bmAlphaTest100, bmModulate };
enum TMaterialOption { moIgnoreFog, moNoLighting };
using TMaterialOptions = TSet<TMaterialOption>;
enum TFaceCulling { fcBufferDefault, fcCull, fcNoCull };

// How a scene object's geometry is coloured, lit, culled and blended. Back properties and the texture
// appear on first access. Changes report to the owning scene object, never to a callback. The material
// is applied outside the object's display list, so a material change does not rebuild geometry; only
// ReportTextureMappingChange does.
class TGLMaterial : public TGLUpdateAbleObject {
    TABLETS_CLASS(TGLMaterial)
public:
    explicit TGLMaterial(TPersistent* owner);
    ~TGLMaterial() override;

    // From a TGLMaterial: every part (absent parts of the source free the own ones), then one report.
    // Anything else fails with "Cannot assign a %s to a %s" and changes nothing.
    void CopyFrom(const TPersistent& source) override;
    void ReportChange(TObject* sender) override;

    TGLFaceProperties& FrontProperties() const { return *front_; }
    // Created with default values by the first access.
    TGLFaceProperties& BackProperties();
    bool HasBackProperties() const { return back_ != nullptr; }
    // The own object copies the given one, then the material reports.
    void SetFrontProperties(const TGLFaceProperties& v);
    void SetBackProperties(const TGLFaceProperties& v);

    // Created (disabled) by the first access.
    TGLTexture& Texture();
    bool HasTexture() const { return texture_ != nullptr; }
    // nullptr frees the texture; anything else is copied into the own texture.
    void SetTexture(const TGLTexture* v);

    TBlendingMode BlendingMode() const { return blendingMode_; }
    void SetBlendingMode(TBlendingMode v);
    TMaterialOptions MaterialOptions() const { return materialOptions_; }
    void SetMaterialOptions(TMaterialOptions v);
    TFaceCulling FaceCulling() const { return faceCulling_; }
    void SetFaceCulling(TFaceCulling v);

    // No material library exists in this system: the name is only kept.
    TGLMaterialLibrary* MaterialLibrary() const { return materialLibrary_; }
    void SetMaterialLibrary(TGLMaterialLibrary* v);
    const std::string& LibMaterialName() const { return libMaterialName_; }
    void SetLibMaterialName(const std::string& v) { libMaterialName_ = v; }

    // Sets the OpenGL state for drawing the object's geometry through rci.StateCache.
    void EnterDraw(TRenderContextInfo& rci);
    // Undoes what must not leak into the next object; true asks for another drawing pass (never here).
    bool LeaveDraw(TRenderContextInfo& rci);

    bool IsBlendingMaterial() const;
    // The texture gives its GL name back (its owner object leaves the GPU).
    void ReleaseTextureHandle();
    // The texture coordinates the geometry must carry changed: the owner object rebuilds its geometry.
    void ReportTextureMappingChange();
    // End of loading of the owning object.
    void Loaded() {}

private:
    TGLBaseSceneObject* OwnerObject() const;

    std::unique_ptr<TGLFaceProperties> front_;
    std::unique_ptr<TGLFaceProperties> back_;
    TBlendingMode blendingMode_ = bmOpaque;
    std::unique_ptr<TGLTexture> texture_;
    TGLMaterialLibrary* materialLibrary_ = nullptr;
    std::string libMaterialName_;
    TMaterialOptions materialOptions_;
    TFaceCulling faceCulling_ = fcBufferDefault;
};
