// Colours, face properties and materials.
#include "Source/GLMaterials.h"

#include "Source/GLSceneObjects.h"
#include "Source/GLStateCache.h"
#include "Source/GLTextures.h"
#include "Source/OpenGLEntryPoints.h"

#include <algorithm>

// ---- TGLColor
// ----------------------------------------------------------------------------------------------

TGLColor::TGLColor(TPersistent* owner) : TGLUpdateAbleObject(owner), color_{0, 0, 0, 1} {}

// The callback is stored here, but it runs only through the base ReportChange, so a colour without
// an owner never calls it.
TGLColor::TGLColor(TPersistent* owner, const THomogVec4& initial, TNotifyEvent changeCallback)
    : TGLUpdateAbleObject(owner), color_(initial) {
    SetChangeCallback(std::move(changeCallback));
}

// The four floats go to and from the stream as one block starting at x, which relies on x, y, z, w
// being contiguous; reading writes color_ directly, so loading sends no report.
void TGLColor::DefineProperties(TFiler& filer) {
    filer.DefineBinaryProperty(
        "Color", [this](TStream& s) { ReadFloatsLE(s, &color_.x, 4); },
        [this](TStream& s) { WriteFloatsLE(s, &color_.x, 4); }, true);
}

// Only a TGLColor source is taken here, and any other source goes to the base CopyFrom. Unlike
// InitRGBA, this copy always reports, even when the values are already equal.
void TGLColor::CopyFrom(const TPersistent& source) {
    if (const auto* other = dynamic_cast<const TGLColor*>(&source)) {
        color_ = other->color_;
        ReportChange(this);
        return;
    }
    TGLUpdateAbleObject::CopyFrom(source);
}

// Returning early without an owner also skips the change callback, just as the base class does.
void TGLColor::ReportChange(TObject* sender) {
    if (Owner() == nullptr) return;
    // An object may have compiled the colour into its geometry.
    if (auto* object = dynamic_cast<TGLBaseSceneObject*>(Owner())) object->ReportStructureChange();
    TGLUpdateAbleObject::ReportChange(sender);
}

// The comparison is exact: setting 0.5 on a component already at 0.5 stores nothing and sends no
// report.
void TGLColor::SetComponent(float& component, float v) {
    if (component == v) return;
    component = v;
    ReportChange(this);
}

void TGLColor::SetRed(float v) {
    SetComponent(color_.x, v);
}
void TGLColor::SetGreen(float v) {
    SetComponent(color_.y, v);
}
void TGLColor::SetBlue(float v) {
    SetComponent(color_.z, v);
}
void TGLColor::SetAlpha(float v) {
    SetComponent(color_.w, v);
}

// Unlike the single-component setters, this reports even when v equals the current colour.
void TGLColor::SetRGBA(const THomogVec4& v) {
    color_ = v;
    ReportChange(this);
}

// ColorToRGB first turns system colours into plain RGB, then each byte is scaled to 0..1. For
// example, 0x00FF8000 gives red 0, green 128/255 ≈ 0.502 and blue 1, with alpha as given.
THomogVec4 ColorFromPlatform(TColor color, float alpha) {
    const std::uint32_t rgb = ColorToRGB(color);
    return {static_cast<float>(GetRValue(rgb)) / 255.0f, static_cast<float>(GetGValue(rgb)) / 255.0f,
            static_cast<float>(GetBValue(rgb)) / 255.0f, alpha};
}

// ---- TGLFaceProperties
// -------------------------------------------------------------------------------------

TGLFaceProperties::TGLFaceProperties(TPersistent* owner)
    : TGLUpdateAbleObject(owner), ambient_(std::make_unique<TGLColor>(this, THomogVec4{0.2f, 0.2f, 0.2f, 1})),
      diffuse_(std::make_unique<TGLColor>(this, THomogVec4{0.8f, 0.8f, 0.8f, 1})),
      specular_(std::make_unique<TGLColor>(this, THomogVec4{0, 0, 0, 1})),
      emission_(std::make_unique<TGLColor>(this, THomogVec4{0, 0, 0, 1})) {}

TGLFaceProperties::~TGLFaceProperties() = default;

// The colours are copied through InitRGBA so they send no reports of their own, and the single
// ReportChange at the end covers the whole copy. A source of another type returns at once, with no
// report and no error.
void TGLFaceProperties::CopyFrom(const TPersistent& source) {
    const auto* other = dynamic_cast<const TGLFaceProperties*>(&source);
    if (other == nullptr) return;
    ambient_->InitRGBA(other->ambient_->Color());
    diffuse_->InitRGBA(other->diffuse_->Color());
    specular_->InitRGBA(other->specular_->Color());
    shininess_ = other->shininess_;
    polygonMode_ = other->polygonMode_;
    emission_->InitRGBA(other->emission_->Color());
    ReportChange(this);
}

// The given colour is only read into the own colour object, and the face properties send one
// report.
void TGLFaceProperties::SetAmbient(const TGLColor& v) {
    ambient_->InitRGBA(v.Color());
    ReportChange(this);
}

void TGLFaceProperties::SetDiffuse(const TGLColor& v) {
    diffuse_->InitRGBA(v.Color());
    ReportChange(this);
}

void TGLFaceProperties::SetSpecular(const TGLColor& v) {
    specular_->InitRGBA(v.Color());
    ReportChange(this);
}

void TGLFaceProperties::SetEmission(const TGLColor& v) {
    emission_->InitRGBA(v.Color());
    ReportChange(this);
}

void TGLFaceProperties::SetPolygonMode(TPolygonMode v) {
    if (v == polygonMode_) return;
    polygonMode_ = v;
    ReportChange(this);
}

// Clamping happens before the narrowing cast, so 300 becomes 128 and -5 becomes 0 instead of
// wrapping in the 8-bit type. A value that clamps to the current one sends no report.
void TGLFaceProperties::SetShininess(int v) {
    const auto s = static_cast<TShininess>(std::clamp(v, 0, 128));
    if (s == shininess_) return;
    shininess_ = s;
    ReportChange(this);
}

// The table is indexed in the enum's order pmFill, pmLines, pmPoints, so the enum and this table
// must stay in step.
void TGLFaceProperties::ApplyPolygonMode(TRenderContextInfo& rci, unsigned face) const {
    static constexpr GLenum modes[] = {GL_FILL, GL_LINE, GL_POINT};
    rci.StateCache->ApplyPolygonMode(face, modes[polygonMode_]);
}

// All four colours and the shininess go to the state cache in one call, with emission first.
void TGLFaceProperties::SendLit(TRenderContextInfo& rci, unsigned face) const {
    rci.StateCache->ApplyMaterialColors(face, emission_->RGBA(), ambient_->RGBA(), diffuse_->RGBA(),
                                        specular_->RGBA(), shininess_);
    ApplyPolygonMode(rci, face);
}

// The colour goes straight to GL, not through the cache, and face has no effect on it; only the
// polygon mode uses face.
void TGLFaceProperties::SendUnlit(TRenderContextInfo& rci, unsigned face) const {
    gl::Color4fv(diffuse_->RGBA());
    ApplyPolygonMode(rci, face);
}

// ---- TGLMaterial
// -------------------------------------------------------------------------------------------

TGLMaterial::TGLMaterial(TPersistent* owner)
    : TGLUpdateAbleObject(owner), front_(std::make_unique<TGLFaceProperties>(this)) {}

TGLMaterial::~TGLMaterial() {
    back_.reset();
    front_.reset();
    texture_.reset();
}

// Returns nullptr when there is no owner or the owner is not a scene object, and then both report
// methods below do nothing.
TGLBaseSceneObject* TGLMaterial::OwnerObject() const {
    return dynamic_cast<TGLBaseSceneObject*>(Owner());
}

// Replaces the base chain entirely. Only an owning scene object hears the change, and the change
// callback never runs.
void TGLMaterial::ReportChange(TObject*) {
    if (TGLBaseSceneObject* object = OwnerObject()) object->ReportChange(this);
}

// A non-material source goes to the base CopyFrom. Copying a material onto itself returns before
// anything is touched, so no report follows.
void TGLMaterial::CopyFrom(const TPersistent& source) {
    const auto* other = dynamic_cast<const TGLMaterial*>(&source);
    if (other == nullptr) {
        TGLUpdateAbleObject::CopyFrom(source);
        return;
    }
    if (other == this) return;
    // Back properties and texture follow the source: parts the source has are created on demand
    // and copied into, and parts it lacks free the own ones.
    if (other->back_ != nullptr)
        BackProperties().CopyFrom(*other->back_);
    else
        back_.reset();
    front_->CopyFrom(*other->front_);
    blendingMode_ = other->blendingMode_;
    materialOptions_ = other->materialOptions_;
    if (other->texture_ != nullptr)
        Texture().CopyFrom(*other->texture_);
    else
        texture_.reset();
    faceCulling_ = other->faceCulling_;
    // The library is copied as a bare pointer; the material does not own it.
    materialLibrary_ = other->materialLibrary_;
    libMaterialName_ = other->libMaterialName_;
    ReportChange(this);
}

// EnterDraw calls this whenever back faces are drawn, so drawing alone can create the back
// properties.
TGLFaceProperties& TGLMaterial::BackProperties() {
    if (back_ == nullptr) back_ = std::make_unique<TGLFaceProperties>(this);
    return *back_;
}

void TGLMaterial::SetFrontProperties(const TGLFaceProperties& v) {
    front_->CopyFrom(v);
    ReportChange(this);
}

void TGLMaterial::SetBackProperties(const TGLFaceProperties& v) {
    BackProperties().CopyFrom(v);
    ReportChange(this);
}

TGLTexture& TGLMaterial::Texture() {
    if (texture_ == nullptr) texture_ = std::make_unique<TGLTexture>(this);
    return *texture_;
}

// Freeing can report twice: a geometry rebuild only if the texture was enabled, then the ordinary
// material report. A non-null source is copied into the own texture, which is created if needed,
// and this method sends no report of its own.
void TGLMaterial::SetTexture(const TGLTexture* v) {
    if (v == nullptr) {
        if (texture_ == nullptr) return;
        // A texture in use also shaped the geometry (its coordinates); either way the picture changes.
        const bool wasEnabled = !texture_->Disabled();
        texture_.reset();
        if (wasEnabled) ReportTextureMappingChange();
        ReportChange(this);
        return;
    }
    Texture().CopyFrom(*v);
}

void TGLMaterial::SetBlendingMode(TBlendingMode v) {
    if (v == blendingMode_) return;
    blendingMode_ = v;
    ReportChange(this);
}

void TGLMaterial::SetMaterialOptions(TMaterialOptions v) {
    if (v == materialOptions_) return;
    materialOptions_ = v;
    ReportChange(this);
}

void TGLMaterial::SetFaceCulling(TFaceCulling v) {
    if (v == faceCulling_) return;
    faceCulling_ = v;
    ReportChange(this);
}

// This re-sets the kept name; SetLibMaterialName only stores it, so no report follows.
void TGLMaterial::SetMaterialLibrary(TGLMaterialLibrary* v) {
    materialLibrary_ = v;
    SetLibMaterialName(libMaterialName_);
}

// These are exactly the modes for which EnterDraw enables gsBlend; the alpha-test modes do not
// count.
bool TGLMaterial::IsBlendingMaterial() const {
    return blendingMode_ == bmTransparency || blendingMode_ == bmAdditive || blendingMode_ == bmModulate;
}

// Does nothing without a texture and, unlike Texture(), never creates one.
void TGLMaterial::ReleaseTextureHandle() {
    if (texture_ != nullptr) texture_->DiscardHandle();
}

void TGLMaterial::ReportTextureMappingChange() {
    if (TGLBaseSceneObject* object = OwnerObject()) object->ReportStructureChange();
}

// Lighting is suspended first because the lit/unlit choice below reads the lighting state
// afterwards: a moNoLighting material under enabled lighting sends only its diffuse colour.
void TGLMaterial::EnterDraw(TRenderContextInfo& rci) {
    TGLStateCache& cache = *rci.StateCache;
    // The count goes up only when this material actually turned lighting off, and LeaveDraw turns
    // lighting back on when the count falls to zero.
    if (materialOptions_.Contains(moNoLighting) && cache.IsStateEnabled(gsLighting)) {
        cache.DisableState(gsLighting);
        ++rci.LightingSuspendCount;
    }
    if (cache.IsStateEnabled(gsLighting))
        front_->SendLit(rci, GL_FRONT);
    else
        front_->SendUnlit(rci, GL_FRONT);

    // Back faces are lit through their own properties whenever they are drawn, lighting or not.
    const bool culling = cache.IsStateEnabled(gsCullFace);
    // Every branch leaves gsCullFace in a definite state. With fcBufferDefault and CullBackFaces
    // false, back faces are drawn and get their own properties, just as with fcNoCull.
    switch (faceCulling_) {
    case fcBufferDefault:
        if (rci.CullBackFaces) {
            if (!culling) cache.EnableState(gsCullFace);
        } else {
            if (culling) cache.DisableState(gsCullFace);
            BackProperties().SendLit(rci, GL_BACK);
        }
        break;
    case fcCull:
        if (!culling) cache.EnableState(gsCullFace);
        break;
    case fcNoCull:
        if (culling) cache.DisableState(gsCullFace);
        BackProperties().SendLit(rci, GL_BACK);
        break;
    }

    // With SkipBlending set, blending, the alpha test and their functions stay exactly as the
    // caller left them.
    if (!rci.SkipBlending) {
        switch (blendingMode_) {
        case bmOpaque:
            cache.DisableState(gsBlend);
            cache.DisableState(gsAlphaTest);
            break;
        // The transparency-type modes enable the alpha test without choosing a function, so they
        // use whatever function is current.
        case bmTransparency:
            cache.EnableState(gsBlend);
            cache.EnableState(gsAlphaTest);
            gl::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case bmAdditive:
            cache.EnableState(gsBlend);
            cache.EnableState(gsAlphaTest);
            gl::BlendFunc(GL_SRC_ALPHA, GL_ONE);
            break;
        // Fragments with alpha below 0.5 are dropped, so a texel with alpha 0.4 disappears;
        // bmAlphaTest100 keeps only alpha 1.
        case bmAlphaTest50:
            cache.DisableState(gsBlend);
            cache.EnableState(gsAlphaTest);
            gl::AlphaFunc(GL_GEQUAL, 0.5f);
            break;
        case bmAlphaTest100:
            cache.DisableState(gsBlend);
            cache.EnableState(gsAlphaTest);
            gl::AlphaFunc(GL_GEQUAL, 1.0f);
            break;
        case bmModulate:
            cache.EnableState(gsBlend);
            cache.EnableState(gsAlphaTest);
            gl::BlendFunc(GL_DST_COLOR, GL_ZERO);
            break;
        }
    }

    // Fog uses the same suspension scheme as lighting, with its own counter.
    if (materialOptions_.Contains(moIgnoreFog) && cache.IsStateEnabled(gsFog)) {
        cache.DisableState(gsFog);
        ++rci.FogSuspendCount;
    }
    // A disabled texture still enters, to switch texturing off.
    if (texture_ != nullptr) texture_->EnterDraw(rci);
}

// Blend and cull state are not restored here, because each EnterDraw sets them again for every
// mode.
bool TGLMaterial::LeaveDraw(TRenderContextInfo& rci) {
    TGLStateCache& cache = *rci.StateCache;
    // Resets the function to GREATER 0, so a later material that enables the alpha test without
    // choosing a function drops only fully transparent fragments.
    if (blendingMode_ == bmAlphaTest50 || blendingMode_ == bmAlphaTest100) gl::AlphaFunc(GL_GREATER, 0.0f);
    // Undoes EnterDraw's suspension. Only the decrement that reaches zero turns lighting back on.
    if (materialOptions_.Contains(moNoLighting) && rci.LightingSuspendCount > 0) {
        if (--rci.LightingSuspendCount == 0) cache.EnableState(gsLighting);
    }
    if (materialOptions_.Contains(moIgnoreFog) && rci.FogSuspendCount > 0) {
        if (--rci.FogSuspendCount == 0) cache.EnableState(gsFog);
    }
    // EnterDraw enters even a disabled texture, but only an enabled texture is left here.
    if (texture_ != nullptr && !texture_->Disabled()) texture_->LeaveDraw(rci);
    // Always false: a material never asks for another drawing pass.
    return false;
}
