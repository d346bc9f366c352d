// The texture of a material: the settings that decide how a picture becomes an OpenGL texture object
// and how it is combined with the lit colour while drawing; it uploads lazily, on first drawing and
// after every change.
#pragma once

#include "Source/GLGraphics.h"
#include "Source/GLMaterials.h"
#include "Source/GLTextureImages.h"

#include <memory>
#include <string>

class TGLTextureHandle;
class TGraphic;
class TPicture;

enum TGLTextureMode { tmDecal, tmModulate, tmBlend, tmReplace };
enum TGLTextureWrap { twBoth, twNone, twVertical, twHorizontal };
enum TGLTextureFormat {
    tfDefault,
    tfRGB,
    tfRGBA,
    tfRGB16,
    tfRGBA16,
    tfAlpha,
    tfLuminance,
    tfLuminanceAlpha,
    tfIntensity,
    tfNormalMap,
    tfRGBAFloat16,
    tfRGBAFloat32
};
enum TGLMagFilter { maNearest, maLinear };
enum TGLTextureImageAlpha {
    tiaDefault,
    tiaAlphaFromIntensity,
    tiaSuperBlackTransparent,
    tiaLuminance,
    tiaLuminanceSqrt,
    tiaOpaque,
    tiaTopLeftPointColorTransparent,
    tiaInverseLuminance,
    tiaInverseLuminanceSqrt
};
enum TGLTextureMappingMode {
    tmmUser,
    tmmObjectLinear,
    tmmEyeLinear,
    tmmSphere,
    tmmCubeMapReflection,
    tmmCubeMapNormal,
    tmmCubeMapLight0,
    tmmCubeMapCamera
};
enum TGLTextureCompression { tcDefault, tcNone, tcStandard, tcHighQuality, tcHighSpeed };
enum TGLTextureFilteringQuality { tfIsotropic, tfAnisotropic };
// What the next drawing must send again: the pixels, the parameters.
enum TGLTextureChange { ImageDirty, ParamsDirty };
using TGLTextureChanges = TSet<TGLTextureChange>;

// What tfDefault and tcDefault stand for; nothing in this system changes them.
TGLTextureFormat DefaultTextureFormat();
void SetDefaultTextureFormat(TGLTextureFormat v);
TGLTextureCompression DefaultTextureCompression();
void SetDefaultTextureCompression(TGLTextureCompression v);

// The texture of a material. A new texture is Disabled until enabled. It owns its image (a persistent
// image at first) and the handle of its GL name. The first drawing, and the first after any change,
// sends the parameters and uploads the image; the others only bind.
class TGLTexture : public TGLUpdateAbleObject {
    TABLETS_CLASS(TGLTexture)
public:
    explicit TGLTexture(TPersistent* owner);
    ~TGLTexture() override;

    // From a TGLTexture: its settings and a copy of its image (brightness, gamma, EnvColor, filtering
    // quality and normal-map scale stay). From a platform graphic or picture: the image copies it.
    // Anything else fails with "Cannot assign a %s to a %s".
    void CopyFrom(const TPersistent& source) override;
    // The copy of nothing: disabled, with an empty persistent image.
    void Clear();
    void ReportChange(TObject* sender) override;

    bool Disabled() const { return disabled_; }
    // Enabling or disabling changes which texture coordinates the owner's geometry must carry, so a
    // material owner rebuilds it; without one the change is an ordinary report.
    void SetDisabled(bool v);

    // ---- What the upload makes of the picture (a new value uploads again)
    TGLTextureImageAlpha ImageAlpha() const { return imageAlpha_; }
    void SetImageAlpha(TGLTextureImageAlpha v);
    float ImageBrightness() const { return imageBrightness_; }
    void SetImageBrightness(float v);
    float ImageGamma() const { return imageGamma_; }
    void SetImageGamma(float v);
    // Only matters for tfNormalMap.
    float NormalMapScale() const { return normalMapScale_; }
    void SetNormalMapScale(float v);

    // ---- Parameters of the texture object (a new value sends them again, and uploads again)
    TGLTextureMode TextureMode() const { return textureMode_; }
    void SetTextureMode(TGLTextureMode v);
    TGLTextureWrap TextureWrap() const { return textureWrap_; }
    void SetTextureWrap(TGLTextureWrap v);
    TGLTextureFormat TextureFormat() const { return textureFormat_; }
    void SetTextureFormat(TGLTextureFormat v);
    TGLTextureCompression Compression() const { return compression_; }
    void SetCompression(TGLTextureCompression v);
    TGLMinFilter MinFilter() const { return minFilter_; }
    void SetMinFilter(TGLMinFilter v);
    TGLMagFilter MagFilter() const { return magFilter_; }
    void SetMagFilter(TGLMagFilter v);
    TGLTextureFilteringQuality FilteringQuality() const { return filteringQuality_; }
    void SetFilteringQuality(TGLTextureFilteringQuality v);
    // (0, 0, 0, 0) by default. Setting it copies the values.
    TGLColor& EnvColor() const { return *envColor_; }
    void SetEnvColor(const TGLColor& v);

    // ---- Texture-coordinate generation
    TGLTextureMappingMode MappingMode() const { return mappingMode_; }
    // Back to tmmUser the geometry's own coordinates count again, so a material owner rebuilds it.
    void SetMappingMode(TGLTextureMappingMode v);
    // Planes of the linear modes, created on first access, both (1, 0, 0, 0) at first. Setting copies the
    // four values without a report; changing a component reports through the texture.
    TGLCoordinates4& MappingSCoordinates();
    TGLCoordinates4& MappingTCoordinates();
    void SetMappingSCoordinates(const TGLCoordinates4& v);
    void SetMappingTCoordinates(const TGLCoordinates4& v);

    // ---- The image
    TGLTextureImage& Image() const { return *image_; }
    // nullptr: a new empty persistent image. Another class: a new image of that class. Then the image
    // copies the value, and its change report marks the texture for upload.
    void SetImage(const TGLTextureImage* v);
    std::string ImageClassName() const { return image_->ClassName(); }
    // A registered class name other than the current image's replaces the image by a new, empty one of
    // that class. An empty name does nothing; a name no class bears fails with a message naming it.
    void SetImageClassName(const std::string& v);
    const TTextureNeededEvent& OnTextureNeeded() const { return onTextureNeeded_; }
    void SetOnTextureNeeded(TTextureNeededEvent h) { onTextureNeeded_ = std::move(h); }

    TGLTextureChanges Changes() const { return changes_; }
    // Adds to what the next drawing must send again (images do so when their pixels change).
    void IncludeChange(TGLTextureChange c) { changes_.Include(c); }

    // Called only by the owning material, around the drawing of its object. A disabled texture switches
    // texturing off; in every case texture coordinates are routed to unit 0 afterwards.
    void EnterDraw(TRenderContextInfo& rci);
    void LeaveDraw(TRenderContextInfo& rci);
    // The GL texture name, after sending the parameters and uploading the image when the texture has no
    // name yet or changed. An upload that fails leaves the texture marked, so the next drawing tries
    // again.
    unsigned ObtainHandle();
    // Gives the GL name back; the next drawing starts from allocation.
    void DiscardHandle();
    TGLTextureHandle& Handle() const { return *handle_; }

    // The steps of ObtainHandle, for the bound texture object of target `target`.
    virtual void SetTextureParameters(GLenum target);
    virtual void UploadImage(GLenum target);
    // The internal format for glTexImage2D from TextureFormat and Compression.
    GLint ChooseInternalFormat();

private:
    void ReplaceImage(std::unique_ptr<TGLTextureImage> image);
    void ChangeUpload(TGLTextureChange change);
    template <typename T> void SetUploading(T& field, T v, TGLTextureChange change);
    void ApplyTexGen();
    void RemoveTexGen();
    void LoadCubeMapMatrix();

    std::unique_ptr<TGLTextureHandle> handle_;
    TGLTextureMode textureMode_ = tmDecal;
    TGLTextureWrap textureWrap_ = twBoth;
    TGLTextureFormat textureFormat_ = tfDefault;
    TGLMinFilter minFilter_ = miLinearMipmapLinear;
    TGLMagFilter magFilter_ = maLinear;
    TGLTextureChanges changes_{ImageDirty, ParamsDirty};
    bool disabled_ = true;
    std::unique_ptr<TGLTextureImage> image_;
    TGLTextureImageAlpha imageAlpha_ = tiaDefault;
    float imageBrightness_ = 1.0f;
    float imageGamma_ = 1.0f;
    TGLTextureMappingMode mappingMode_ = tmmUser;
    std::unique_ptr<TGLCoordinates4> mapS_, mapT_;
    TTextureNeededEvent onTextureNeeded_;
    TGLTextureCompression compression_ = tcDefault;
    TGLTextureFilteringQuality filteringQuality_ = tfIsotropic;
    std::unique_ptr<TGLColor> envColor_;
    float normalMapScale_ = 0.125f;
};
