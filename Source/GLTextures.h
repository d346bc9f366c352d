// The texture of a material: the settings that decide how a picture becomes an OpenGL texture object
// and how it is combined with the lit colour while drawing; it uploads lazily, on first drawing and
// after every change.
#pragma once

#include "Source/GLMaterials.h"

#include <memory>

class TGLTextureHandle;

// ---- Texture
// -----------------------------------------------------------------------------------------------

enum TGLTextureMode { tmDecal, tmModulate, tmBlend, tmReplace };

// The texture of a material. A new texture is Disabled until enabled. The handle holds its GL name.
class TGLTexture : public TGLUpdateAbleObject {
    TABLETS_CLASS(TGLTexture)
public:
    explicit TGLTexture(TPersistent* owner);
    ~TGLTexture() override;

    // From a TGLTexture: its settings. Anything else fails with "Cannot assign a %s to a %s".
    void CopyFrom(const TPersistent& source) override;

    bool Disabled() const { return disabled_; }
    // Enabling or disabling changes which texture coordinates the owner's geometry must carry, so a
    // material owner rebuilds it; without one the change is an ordinary report.
    void SetDisabled(bool v);

    TGLTextureMode TextureMode() const { return textureMode_; }
    void SetTextureMode(TGLTextureMode v);
    // (0, 0, 0, 0) by default.
    TGLColor& EnvColor() const { return *envColor_; }

    // Called only by the owning material, around the drawing of its object. A disabled texture switches
    // texturing off; in every case texture coordinates are routed to unit 0 afterwards.
    void EnterDraw(TRenderContextInfo& rci);
    void LeaveDraw(TRenderContextInfo& rci);
    // The GL texture name to bind, uploading first when needed.
    unsigned ObtainHandle();
    // Gives the GL name back; the next drawing starts from allocation.
    void DiscardHandle();
    TGLTextureHandle& Handle() const { return *handle_; }

private:
    std::unique_ptr<TGLTextureHandle> handle_;
    TGLTextureMode textureMode_ = tmDecal;
    bool disabled_ = true;
    std::unique_ptr<TGLColor> envColor_;
};
