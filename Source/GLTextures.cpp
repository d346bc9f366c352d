// The texture of a material: its settings, its drawing brackets, and its upload.
#include "Source/GLTextures.h"

#include "Source/Base/XOpenGL.h"
#include "Source/GLContext.h"
#include "Source/GLErrors.h"
#include "Source/GLExtensions.h"
#include "Source/GLStateCache.h"
#include "Source/OpenGLEntryPoints.h"
#include "Toolkit/Pictures.h"

namespace {

// Used by ChooseInternalFormat for textures whose format is tfDefault.
TGLTextureFormat defaultTextureFormat = tfRGBA;
TGLTextureCompression defaultTextureCompression = tcNone;

bool IsFloatFormat(TGLTextureFormat f) {
    return f == tfRGBAFloat16 || f == tfRGBAFloat32;
}

// The table is indexed by the enum's value, so its order must follow TGLMinFilter.
GLint MinFilterEnum(TGLMinFilter f) {
    static constexpr GLint filters[] = {GL_NEAREST,
                                        GL_LINEAR,
                                        GL_NEAREST_MIPMAP_NEAREST,
                                        GL_LINEAR_MIPMAP_NEAREST,
                                        GL_NEAREST_MIPMAP_LINEAR,
                                        GL_LINEAR_MIPMAP_LINEAR};
    return filters[f];
}

GLint MagFilterEnum(TGLMagFilter f) {
    return f == maNearest ? GL_NEAREST : GL_LINEAR;
}

} // namespace

TGLTextureFormat DefaultTextureFormat() {
    return defaultTextureFormat;
}
// Existing textures are not marked dirty. A new default takes effect at each texture's next
// upload.
void SetDefaultTextureFormat(TGLTextureFormat v) {
    defaultTextureFormat = v;
}
TGLTextureCompression DefaultTextureCompression() {
    return defaultTextureCompression;
}
void SetDefaultTextureCompression(TGLTextureCompression v) {
    defaultTextureCompression = v;
}

// ---- Construction and copies
// ---------------------------------------------------------------------------------------

TGLTexture::TGLTexture(TPersistent* owner)
    : TGLUpdateAbleObject(owner), handle_(std::make_unique<TGLTextureHandle>()),
      envColor_(std::make_unique<TGLColor>(this, THomogVec4{0, 0, 0, 0})) {
    // Every texture starts with an empty persistent image, so image_ is never null.
    ReplaceImage(std::make_unique<TGLPersistentImage>(this));
}

TGLTexture::~TGLTexture() {
    envColor_.reset();
    mapS_.reset();
    mapT_.reset();
    // The handle's own destructor gives the name back, and cannot throw out of this one.
    handle_.reset();
    image_.reset();
}

// The forwarding lambda reads onTextureNeeded_ at each call, so a handler set on the texture after
// the image was made still applies.
void TGLTexture::ReplaceImage(std::unique_ptr<TGLTextureImage> image) {
    image->SetOnTextureNeeded([this](TObject* sender, std::string& fileName) {
        if (onTextureNeeded_) onTextureNeeded_(sender, fileName);
    });
    image_ = std::move(image);
}

// Both change flags are assigned directly, so the next ObtainHandle sends the parameters and the
// image again.
void TGLTexture::CopyFrom(const TPersistent& source) {
    if (const auto* other = dynamic_cast<const TGLTexture*>(&source)) {
        if (other == this) return;
        imageAlpha_ = other->imageAlpha_;
        textureMode_ = other->textureMode_;
        textureWrap_ = other->textureWrap_;
        textureFormat_ = other->textureFormat_;
        compression_ = other->compression_;
        minFilter_ = other->minFilter_;
        magFilter_ = other->magFilter_;
        mappingMode_ = other->mappingMode_;
        // A plane the other texture never created copies as the default X axis.
        MappingSCoordinates().SetRaw(other->mapS_ ? other->mapS_->Value() : THomogVec4{1, 0, 0, 0});
        MappingTCoordinates().SetRaw(other->mapT_ ? other->mapT_->Value() : THomogVec4{1, 0, 0, 0});
        disabled_ = other->disabled_;
        SetImage(other->image_.get());
        changes_ = {ImageDirty, ParamsDirty};
        return;
    }
    // Platform graphics and pictures go to the current image, whatever its class; that image's
    // CopyFrom decides whether it accepts them.
    if (dynamic_cast<const TGraphic*>(&source) != nullptr ||
        dynamic_cast<const TPicture*>(&source) != nullptr) {
        image_->CopyFrom(source);
        return;
    }
    TGLUpdateAbleObject::CopyFrom(source);
}

// SetImage(nullptr) replaces the image with a fresh, empty persistent image.
void TGLTexture::Clear() {
    disabled_ = true;
    SetImage(nullptr);
    changes_ = {ImageDirty, ParamsDirty};
}

void TGLTexture::ReportChange(TObject* sender) {
    TGLUpdateAbleObject::ReportChange(sender);
}

// ---- Setters
// -----------------------------------------------------------------------------------------------

void TGLTexture::ChangeUpload(TGLTextureChange change) {
    changes_.Include(change);
    ReportChange(this);
}

// Equal values, compared exactly for floats as well, cause no report and no upload.
template <typename T> void TGLTexture::SetUploading(T& field, T v, TGLTextureChange change) {
    if (field == v) return;
    field = v;
    ChangeUpload(change);
}

// A material owner is told through ReportTextureMappingChange; any other owner gets a plain change
// report.
void TGLTexture::SetDisabled(bool v) {
    if (v == disabled_) return;
    disabled_ = v;
    if (auto* material = dynamic_cast<TGLMaterial*>(Owner()))
        material->ReportTextureMappingChange();
    else
        ReportChange(this);
}

void TGLTexture::SetImageAlpha(TGLTextureImageAlpha v) {
    SetUploading(imageAlpha_, v, ImageDirty);
}
void TGLTexture::SetImageBrightness(float v) {
    SetUploading(imageBrightness_, v, ImageDirty);
}
void TGLTexture::SetImageGamma(float v) {
    SetUploading(imageGamma_, v, ImageDirty);
}
// The scale only matters for normal maps. Under other formats it is stored silently and applies
// once the format becomes tfNormalMap; that format change triggers an upload.
void TGLTexture::SetNormalMapScale(float v) {
    if (v == normalMapScale_) return;
    normalMapScale_ = v;
    if (textureFormat_ == tfNormalMap) ChangeUpload(ImageDirty);
}
void TGLTexture::SetTextureMode(TGLTextureMode v) {
    SetUploading(textureMode_, v, ParamsDirty);
}
void TGLTexture::SetTextureWrap(TGLTextureWrap v) {
    SetUploading(textureWrap_, v, ParamsDirty);
}
// Although only ParamsDirty is added, ObtainHandle re-sends the image too on any pending change,
// so the new internal format is used.
void TGLTexture::SetTextureFormat(TGLTextureFormat v) {
    SetUploading(textureFormat_, v, ParamsDirty);
}
void TGLTexture::SetCompression(TGLTextureCompression v) {
    SetUploading(compression_, v, ParamsDirty);
}
void TGLTexture::SetMinFilter(TGLMinFilter v) {
    SetUploading(minFilter_, v, ParamsDirty);
}
void TGLTexture::SetMagFilter(TGLMagFilter v) {
    SetUploading(magFilter_, v, ParamsDirty);
}
void TGLTexture::SetFilteringQuality(TGLTextureFilteringQuality v) {
    SetUploading(filteringQuality_, v, ParamsDirty);
}

void TGLTexture::SetEnvColor(const TGLColor& v) {
    // The colour's own copy reports too; that report reaches the same owner chain.
    if (&v != envColor_.get()) envColor_->CopyFrom(v);
    ChangeUpload(ParamsDirty);
}

// There is no equality check, so every call reports. tmmUser notifies only a material owner; every
// other mode reports through the owner chain.
void TGLTexture::SetMappingMode(TGLTextureMappingMode v) {
    mappingMode_ = v;
    auto* material = dynamic_cast<TGLMaterial*>(Owner());
    if (v == tmmUser && material != nullptr)
        material->ReportTextureMappingChange();
    else if (v != tmmUser)
        ReportChange(this);
}

// Created on first use as the X axis (1,0,0,0), the default when no plane has been set.
TGLCoordinates4& TGLTexture::MappingSCoordinates() {
    if (!mapS_) mapS_ = std::make_unique<TGLCoordinates4>(this, THomogVec4{1, 0, 0, 0}, ckVector);
    return *mapS_;
}

TGLCoordinates4& TGLTexture::MappingTCoordinates() {
    // Also the X axis at first, like the S plane.
    if (!mapT_) mapT_ = std::make_unique<TGLCoordinates4>(this, THomogVec4{1, 0, 0, 0}, ckVector);
    return *mapT_;
}

void TGLTexture::SetMappingSCoordinates(const TGLCoordinates4& v) {
    MappingSCoordinates().SetRaw(v.Value());
}

void TGLTexture::SetMappingTCoordinates(const TGLCoordinates4& v) {
    MappingTCoordinates().SetRaw(v.Value());
}

// A null image resets to an empty persistent image. An image of another class is replaced by a new
// instance found by class name before its content is copied. An unregistered class throws and
// keeps the current image.
void TGLTexture::SetImage(const TGLTextureImage* v) {
    if (v == image_.get()) return;
    if (v == nullptr) {
        ReplaceImage(std::make_unique<TGLPersistentImage>(this));
        return;
    }
    if (std::string(v->ClassName()) != image_->ClassName()) {
        const TGLTextureImageClass* cls = FindImageClass(v->ClassName());
        if (cls == nullptr)
            throw Exception(Format("Texture image class %s is not registered", v->ClassName()));
        ReplaceImage(cls->create(this));
    }
    image_->CopyFrom(*v);
}

// An empty name or the current class keeps the image and its content. Otherwise a new, empty image
// of that class replaces it.
void TGLTexture::SetImageClassName(const std::string& v) {
    if (v.empty() || v == image_->ClassName()) return;
    const TGLTextureImageClass* cls = FindImageClass(v);
    if (cls == nullptr) throw Exception(Format("Texture image class %s is not registered", v.c_str()));
    ReplaceImage(cls->create(this));
    ChangeUpload(ImageDirty);
}

// ---- Drawing
// -----------------------------------------------------------------------------------------------

void TGLTexture::EnterDraw(TRenderContextInfo& rci) {
    TGLStateCache& cache = *rci.StateCache;
    if (disabled_) {
        cache.DisableState(gsTexture2D);
        cache.DisableState(gsTextureRect);
    } else {
        // ObtainHandle runs while binding, so a dirty texture is uploaded here, on the current
        // context. A cube map without the extension binds nothing, but still sets the environment
        // and coordinate generation.
        const GLenum target = image_->TargetKind();
        if (target == GL_TEXTURE_2D) {
            cache.EnableState(gsTexture2D);
            cache.BindTexture(0, GL_TEXTURE_2D, ObtainHandle());
        } else if (target == GL_TEXTURE_RECTANGLE_NV) {
            cache.EnableState(gsTextureRect);
            cache.BindTexture(0, GL_TEXTURE_RECTANGLE_NV, ObtainHandle());
        } else if (GLExtensions().gl.ARB_texture_cube_map) {
            cache.EnableState(gsTextureCubeMap);
            cache.BindTexture(0, GL_TEXTURE_CUBE_MAP, ObtainHandle());
            // This relies on the cube-map mapping modes following tmmCubeMapReflection in the
            // enum.
            if (mappingMode_ >= tmmCubeMapReflection) LoadCubeMapMatrix();
        }
        // Indexed by the enum's value, so the order must follow TGLTextureMode.
        static constexpr GLint modes[] = {GL_DECAL, GL_MODULATE, GL_BLEND, GL_REPLACE};
        gl::TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, modes[textureMode_]);
        gl::TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, envColor_->RGBA());
        ApplyTexGen();
    }
    // Geometry drawn or compiled next sends its texture coordinates to unit 0.
    RouteTexCoordsToMain();
}

// The state cache tells which target EnterDraw enabled. Only the cube-map branch resets the
// texture matrix that LoadCubeMapMatrix loaded, and it leaves GL_MODELVIEW current as before.
void TGLTexture::LeaveDraw(TRenderContextInfo& rci) {
    if (disabled_) return;
    TGLStateCache& cache = *rci.StateCache;
    if (cache.IsStateEnabled(gsTextureCubeMap)) {
        cache.DisableState(gsTextureCubeMap);
        gl::MatrixMode(GL_TEXTURE);
        gl::LoadIdentity();
        gl::MatrixMode(GL_MODELVIEW);
    } else if (cache.IsStateEnabled(gsTexture2D)) {
        cache.DisableState(gsTexture2D);
    } else {
        cache.DisableState(gsTextureRect);
    }
    RemoveTexGen();
}

// Cube maps are looked up in world directions: the texture matrix undoes the view's rotation.
void TGLTexture::LoadCubeMapMatrix() {
    // OpenGL matrices are column-major, so m[r*4+c] = view[c*4+r] stores the transpose of the
    // upper-left 3x3 and drops the translation. The transpose is the inverse only for a pure
    // rotation. Example: a view turned 90° about Y gives a texture matrix turned -90°.
    GLfloat view[16];
    gl::GetFloatv(GL_MODELVIEW_MATRIX, view);
    GLfloat m[16] = {};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r * 4 + c] = view[c * 4 + r];
    m[15] = 1;
    gl::MatrixMode(GL_TEXTURE);
    gl::LoadMatrixf(m);
    gl::MatrixMode(GL_MODELVIEW);
}

// tmmUser generates nothing, so the geometry's own texture coordinates are used. The two linear
// modes take the S and T planes from the mapping coordinates.
void TGLTexture::ApplyTexGen() {
    const auto linear = [this](GLint mode, GLenum plane) {
        gl::TexGeni(GL_S, GL_TEXTURE_GEN_MODE, mode);
        gl::TexGeni(GL_T, GL_TEXTURE_GEN_MODE, mode);
        gl::TexGenfv(GL_S, plane, MappingSCoordinates().AsAddress());
        gl::TexGenfv(GL_T, plane, MappingTCoordinates().AsAddress());
        gl::Enable(GL_TEXTURE_GEN_S);
        gl::Enable(GL_TEXTURE_GEN_T);
    };
    // Without the cube-map extension, no coordinates are generated.
    const auto cube = [](GLint mode) {
        if (!GLExtensions().gl.ARB_texture_cube_map) return;
        gl::TexGeni(GL_S, GL_TEXTURE_GEN_MODE, mode);
        gl::TexGeni(GL_T, GL_TEXTURE_GEN_MODE, mode);
        gl::TexGeni(GL_R, GL_TEXTURE_GEN_MODE, mode);
        gl::Enable(GL_TEXTURE_GEN_S);
        gl::Enable(GL_TEXTURE_GEN_T);
        gl::Enable(GL_TEXTURE_GEN_R);
    };
    switch (mappingMode_) {
    case tmmUser:
        break;
    case tmmObjectLinear:
        linear(GL_OBJECT_LINEAR, GL_OBJECT_PLANE);
        break;
    case tmmEyeLinear:
        linear(GL_EYE_LINEAR, GL_EYE_PLANE);
        break;
    case tmmSphere:
        gl::TexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        gl::TexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        gl::Enable(GL_TEXTURE_GEN_S);
        gl::Enable(GL_TEXTURE_GEN_T);
        break;
    case tmmCubeMapReflection:
    case tmmCubeMapCamera:
        cube(GL_REFLECTION_MAP);
        break;
    case tmmCubeMapNormal:
    case tmmCubeMapLight0:
        cube(GL_NORMAL_MAP);
        break;
    }
}

// R is disabled even where only S and T were enabled; disabling an unused generator has no effect.
void TGLTexture::RemoveTexGen() {
    if (mappingMode_ == tmmUser) return;
    gl::Disable(GL_TEXTURE_GEN_S);
    gl::Disable(GL_TEXTURE_GEN_T);
    gl::Disable(GL_TEXTURE_GEN_R);
}

// ---- Upload
// ------------------------------------------------------------------------------------------------

unsigned TGLTexture::ObtainHandle() {
    // The fast path needs both a GL name and no pending change. Any change, whether ParamsDirty or
    // ImageDirty, sends both the parameters and the image again.
    if (handle_->GLName() != 0 && changes_.Empty()) return handle_->GLName();
    const GLenum target = image_->TargetKind();
    const bool cubeMap = target == GL_TEXTURE_CUBE_MAP;
    // A cube map without the extension still gets a name and has its changes cleared, but nothing
    // is bound or uploaded.
    const bool usable = !cubeMap || GLExtensions().gl.ARB_texture_cube_map;
    try {
        if (handle_->GLName() == 0) handle_->AllocateOnCurrent();
        Assert(handle_->GLName() != 0);
        if (usable) {
            gl::BindTexture(target, handle_->GLName());
            SetTextureParameters(target);
        }
        // Cleared before the upload, so a change reported during the upload keeps the texture
        // dirty. This is why images load their pictures quietly.
        changes_ = {};
        if (usable) {
            if (!cubeMap) {
                UploadImage(target);
            } else if (auto* cube = dynamic_cast<TGLCubeMapImage*>(image_.get());
                       cube && cube->FacesUploadable()) {
                // The six face targets are consecutive values, so incrementing steps through them
                // in TFace order.
                for (GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X; face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z;
                     ++face)
                    UploadImage(face);
            }
        }
    } catch (...) {
        // A failed upload (an error left pending by earlier calls, a bad gamma) must not leave the texture
        // looking uploaded: the next drawing tries again.
        changes_ = {ImageDirty, ParamsDirty};
        throw;
    }
    return handle_->GLName();
}

// The next ObtainHandle allocates a new name and uploads everything.
void TGLTexture::DiscardHandle() {
    handle_->ReleaseHandle();
    changes_ = {ImageDirty, ParamsDirty};
}

void TGLTexture::SetTextureParameters(GLenum target) {
    gl::Hint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    // Rows of 32-bit pixels are always a multiple of 4 bytes. With the other unpack settings
    // reset, the rows are read tightly from the bitmap.
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl::PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl::PixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    gl::PixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    const TGLExtensionTable::TGL& ext = GLExtensions().gl;
    // Float formats always clamp to the edge, ignoring textureWrap_. They use nearest filtering
    // unless ATI float support is present and the format is 16-bit.
    if (IsFloatFormat(textureFormat_)) {
        gl::TexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl::TexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        const bool filtered = ext.ATI_texture_float && textureFormat_ == tfRGBAFloat16;
        gl::TexParameteri(target, GL_TEXTURE_MIN_FILTER, filtered ? MinFilterEnum(minFilter_) : GL_NEAREST);
        gl::TexParameteri(target, GL_TEXTURE_MAG_FILTER, filtered ? MagFilterEnum(magFilter_) : GL_NEAREST);
        return;
    }
    // GL_CLAMP_TO_EDGE needs OpenGL 1.2 or the edge-clamp extension; plain GL_CLAMP is the
    // fallback.
    const GLint clamp = (ext.VERSION_1_2 || ext.EXT_texture_edge_clamp) ? GL_CLAMP_TO_EDGE : GL_CLAMP;
    const bool repeatS = textureWrap_ == twBoth || textureWrap_ == twHorizontal;
    const bool repeatT = textureWrap_ == twBoth || textureWrap_ == twVertical;
    gl::TexParameteri(target, GL_TEXTURE_WRAP_S, repeatS ? GL_REPEAT : clamp);
    gl::TexParameteri(target, GL_TEXTURE_WRAP_T, repeatT ? GL_REPEAT : clamp);
    gl::TexParameteri(target, GL_TEXTURE_MIN_FILTER, MinFilterEnum(minFilter_));
    gl::TexParameteri(target, GL_TEXTURE_MAG_FILTER, MagFilterEnum(magFilter_));
    if (ext.EXT_texture_filter_anisotropic)
        gl::TexParameteri(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, filteringQuality_ == tfIsotropic ? 1 : 2);
}

// Example: with tfDefault here and a default format of tfDefault too, the result is tfRGBA.
// Compression is considered only with ARB_texture_compression; without it the result is always
// uncompressed.
GLint TGLTexture::ChooseInternalFormat() {
    TGLTextureFormat f = textureFormat_ == tfDefault ? defaultTextureFormat : textureFormat_;
    if (f == tfDefault) f = tfRGBA;
    TGLTextureCompression c = tcNone;
    if (GLExtensions().gl.ARB_texture_compression) {
        c = compression_ == tcDefault ? defaultTextureCompression : compression_;
        if (c == tcDefault) c = tcNone;
    }
    // Float formats are never compressed. Without ATI float support they use the NV float formats;
    // with it they fall through to the table's float rows.
    if (IsFloatFormat(f)) {
        c = tcNone;
        if (!GLExtensions().gl.ATI_texture_float)
            return f == tfRGBAFloat16 ? GL_FLOAT_RGBA16_NV : GL_FLOAT_RGBA32_NV;
    }
    struct TFormats {
        GLint uncompressed, compressed;
    };
    // The table is indexed by the TGLTextureFormat value, so its rows must follow the enum's
    // order.
    static constexpr TFormats formats[] = {
        {GL_RGBA8, GL_COMPRESSED_RGBA_ARB}, // tfDefault, never reached
        {GL_RGB8, GL_COMPRESSED_RGB_ARB},
        {GL_RGBA8, GL_COMPRESSED_RGBA_ARB},
        {GL_RGB5, GL_COMPRESSED_RGB_ARB},
        {GL_RGBA4, GL_COMPRESSED_RGBA_ARB},
        {GL_ALPHA8, GL_COMPRESSED_ALPHA_ARB},
        {GL_LUMINANCE8, GL_COMPRESSED_LUMINANCE_ARB},
        {GL_LUMINANCE8_ALPHA8, GL_COMPRESSED_LUMINANCE_ALPHA_ARB},
        {GL_INTENSITY8, GL_COMPRESSED_INTENSITY_ARB},
        {GL_RGB8, GL_COMPRESSED_RGB_ARB},
        {GL_RGBA16F_ARB, GL_RGBA16F_ARB},
        {GL_RGBA32F_ARB, GL_RGBA32F_ARB},
    };
    if (c == tcNone) return formats[f].uncompressed;
    // Indexed by the compression value. tcNone has already returned. Example: a value of 3 sets
    // GL_NICEST.
    static constexpr GLenum hints[] = {GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, GL_NICEST, GL_FASTEST};
    gl::Hint(GL_TEXTURE_COMPRESSION_HINT_ARB, hints[c]);
    return formats[f].compressed;
}

void TGLTexture::UploadImage(GLenum target) {
    TGLBitmap32& b = image_->AcquireBitmap32(target);
    // An empty picture uploads nothing; its empty bitmap stays until the picture changes.
    if (b.Width() == 0 || b.Height() == 0) return;
    // The pixel operations work in place, so a bitmap they touched must never serve a later upload:
    // it goes after this one whatever happens.
    try {
        const GLint format = ChooseInternalFormat();
        // Texture coordinates wrap across the edges the texture repeats on, as
        // SetTextureParameters sets them.
        if (textureFormat_ == tfNormalMap)
            b.ToNormalMap(normalMapScale_, textureWrap_ == twBoth || textureWrap_ == twHorizontal,
                          textureWrap_ == twBoth || textureWrap_ == twVertical);
        switch (imageAlpha_) {
        case tiaDefault:
            break;
        case tiaAlphaFromIntensity:
        case tiaLuminance:
            b.AlphaFromIntensity();
            break;
        case tiaSuperBlackTransparent:
            b.AlphaForColor(0, 0, 0);
            break;
        case tiaLuminanceSqrt:
            b.AlphaFromIntensitySqrt();
            break;
        case tiaOpaque:
            b.SetAlphaAll(255);
            break;
        case tiaTopLeftPointColorTransparent:
            // Rows are stored bottom-up: the first pixel is the picture's bottom-left one.
            b.AlphaForColor(b.Data()[0], b.Data()[1], b.Data()[2]);
            break;
        case tiaInverseLuminance:
            b.AlphaFromIntensity();
            b.InvertAlpha();
            break;
        case tiaInverseLuminanceSqrt:
            b.AlphaFromIntensitySqrt();
            b.InvertAlpha();
            break;
        }
        // Each adjustment is skipped at exactly 1, its neutral value.
        if (imageBrightness_ != 1.0f) b.ApplyBrightness(imageBrightness_);
        if (imageGamma_ != 1.0f) b.ApplyGamma(imageGamma_);
        // Errors left pending by earlier calls are raised here, before the upload. The catch in
        // ObtainHandle then keeps the texture dirty.
        CheckGLErrors();
        b.UploadToTarget(target, minFilter_, format);
        DrainGLErrors();
    } catch (...) {
        // Dropped on the failure path too, so an adjusted bitmap is never reused.
        image_->DropBitmap32();
        throw;
    }
    image_->DropBitmap32();
}
