// The texture of a material.
#include "Source/GLTextures.h"

#include "Source/Base/XOpenGL.h"
#include "Source/GLContext.h"
#include "Source/GLStateCache.h"
#include "Source/OpenGLEntryPoints.h"

// ---- TGLTexture
// --------------------------------------------------------------------------------------------

TGLTexture::TGLTexture(TPersistent* owner)
    : TGLUpdateAbleObject(owner), handle_(std::make_unique<TGLTextureHandle>()),
      envColor_(std::make_unique<TGLColor>(this, THomogVec4{0, 0, 0, 0})) {}

TGLTexture::~TGLTexture() {
    DiscardHandle();
}

void TGLTexture::CopyFrom(const TPersistent& source) {
    if (const auto* other = dynamic_cast<const TGLTexture*>(&source)) {
        if (other == this) return;
        textureMode_ = other->textureMode_;
        disabled_ = other->disabled_;
        return;
    }
    TGLUpdateAbleObject::CopyFrom(source);
}

void TGLTexture::SetDisabled(bool v) {
    if (v == disabled_) return;
    disabled_ = v;
    if (auto* material = dynamic_cast<TGLMaterial*>(Owner()))
        material->ReportTextureMappingChange();
    else
        ReportChange(this);
}

void TGLTexture::SetTextureMode(TGLTextureMode v) {
    if (v == textureMode_) return;
    textureMode_ = v;
    ReportChange(this);
}

void TGLTexture::EnterDraw(TRenderContextInfo& rci) {
    TGLStateCache& cache = *rci.StateCache;
    if (disabled_) {
        cache.DisableState(gsTexture2D);
        cache.DisableState(gsTextureRect);
    } else {
        cache.EnableState(gsTexture2D);
        cache.BindTexture(0, GL_TEXTURE_2D, ObtainHandle());
        static constexpr GLint modes[] = {GL_DECAL, GL_MODULATE, GL_BLEND, GL_REPLACE};
        gl::TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, modes[textureMode_]);
        gl::TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, envColor_->RGBA());
    }
    // Geometry drawn or compiled next sends its texture coordinates to unit 0.
    RouteTexCoordsToMain();
}

void TGLTexture::LeaveDraw(TRenderContextInfo& rci) {
    if (disabled_) return;
    TGLStateCache& cache = *rci.StateCache;
    if (cache.IsStateEnabled(gsTextureCubeMap))
        cache.DisableState(gsTextureCubeMap);
    else if (cache.IsStateEnabled(gsTexture2D))
        cache.DisableState(gsTexture2D);
    else
        cache.DisableState(gsTextureRect);
}

unsigned TGLTexture::ObtainHandle() {
    // The picture and its upload come with the texture images; until then the name is whatever the
    // handle holds.
    return handle_->GLName();
}

void TGLTexture::DiscardHandle() {
    handle_->ReleaseHandle();
}
