// Texture images: where a texture gets its pixels. The one the built-in scenes use is the persistent
// image, a picture stored with the content; the others are registered by name for the texture's
// ImageClassName. An image hands its texture a 32-bit bitmap for the length of one upload.
#pragma once

#include "Source/GLGraphics.h"
#include "Source/GLMisc.h"

#include <functional>
#include <memory>
#include <string>

class TGLTexture;
class TGraphic;
class TPicture;

// Lets a handler change the file name an image is about to load.
using TTextureNeededEvent = std::function<void(TObject* sender, std::string& textureFileName)>;

class TGLTextureImage : public TGLUpdateAbleObject {
    TABLETS_CLASS(TGLTextureImage)
public:
    explicit TGLTextureImage(TGLTexture* owner);

    // The texture must upload again: ImageDirty is added to it and it reports. The image's own
    // ChangeCallback is not called.
    void ReportChange(TObject* sender) override;

    virtual std::int32_t Width() const = 0;
    virtual std::int32_t Height() const = 0;
    virtual const char* DisplayName() const = 0;
    virtual std::string Description() const { return DisplayName(); }
    // GL_TEXTURE_2D unless the image says otherwise.
    virtual GLenum TargetKind() const { return GL_TEXTURE_2D; }
    // The pixels for `target`, kept until DropBitmap32.
    virtual TGLBitmap32& AcquireBitmap32(GLenum target) = 0;
    virtual void DropBitmap32() {}
    // The cached bitmap goes, the texture must upload again, and the change is reported.
    virtual void MarkImageDirty();

    TGLTexture* OwnerTexture() const { return texture_; }
    const TTextureNeededEvent& OnTextureNeeded() const { return onTextureNeeded_; }
    void SetOnTextureNeeded(TTextureNeededEvent h) { onTextureNeeded_ = std::move(h); }

private:
    TGLTexture* texture_;
    TTextureNeededEvent onTextureNeeded_;
};

// ---- Images from pictures
// ------------------------------------------------------------------------------------------

// An image whose pixels are a platform picture, created on first access. Every change of the picture
// marks the image dirty.
class TGLPictureImage : public TGLTextureImage {
    TABLETS_CLASS(TGLPictureImage)
public:
    explicit TGLPictureImage(TGLTexture* owner);
    ~TGLPictureImage() override;

    // From a picture image: its picture. From a platform graphic or picture: a copy of it. From a
    // TGLBitmap32: a 32-bit platform bitmap made from it. Anything else fails with "Cannot assign a %s to
    // a %s" and keeps the picture.
    void CopyFrom(const TPersistent& source) override;
    // Those of the picture's graphic; 0 without one.
    std::int32_t Width() const override;
    std::int32_t Height() const override;
    // Built from the picture's graphic on first use (empty without one); the target is ignored.
    TGLBitmap32& AcquireBitmap32(GLenum target) override;
    void DropBitmap32() override { bitmap_.reset(); }
    bool HasBitmap32() const { return bitmap_ != nullptr; }

    TPicture& Picture();
    bool HasPicture() const { return picture_ != nullptr; }

protected:
    // Runs `change` on the picture without marking the image dirty.
    void QuietlyChangePicture(const std::function<void(TPicture&)>& change);

private:
    std::unique_ptr<TGLBitmap32> bitmap_;
    std::unique_ptr<TPicture> picture_;
};

// The picture stored with the scene content, published as Picture. Every new texture starts with an
// empty one.
class TGLPersistentImage : public TGLPictureImage {
    TABLETS_CLASS(TGLPersistentImage)
public:
    using TGLPictureImage::TGLPictureImage;
    const char* DisplayName() const override { return "Persistent Image"; }
    // The own picture copies the given one.
    void SetPicture(const TPicture& v);
};

// A picture read from the file named by PictureFileName when the texture first needs it; the
// texture-needed handler may change the name first. The file's extension picks the graphic class (.bmp
// a bitmap, .jpg or .jpeg a JPEG image). A file that cannot be read fails the upload with a message
// naming it.
class TGLPicFileImage : public TGLPictureImage {
    TABLETS_CLASS(TGLPicFileImage)
public:
    using TGLPictureImage::TGLPictureImage;
    const char* DisplayName() const override { return "PicFile Image"; }
    const std::string& PictureFileName() const { return pictureFileName_; }
    // A new name drops what was read, so the next upload reads it.
    void SetPictureFileName(const std::string& v);
    TGLBitmap32& AcquireBitmap32(GLenum target) override;

private:
    std::string pictureFileName_;
    bool loaded_ = false;
};

// ---- Images without pictures
// ---------------------------------------------------------------------------------------

// A buffer of Width x Height (256 each by default; values <= 0 become 1) with undefined contents.
class TGLBlankImage : public TGLTextureImage {
    TABLETS_CLASS(TGLBlankImage)
public:
    explicit TGLBlankImage(TGLTexture* owner);
    const char* DisplayName() const override { return "Blank Image"; }
    void CopyFrom(const TPersistent& source) override;
    std::int32_t Width() const override { return width_; }
    std::int32_t Height() const override { return height_; }
    void SetWidth(std::int32_t v);
    void SetHeight(std::int32_t v);
    TGLBitmap32& AcquireBitmap32(GLenum target) override;
    void DropBitmap32() override { bitmap_.reset(); }

protected:
    std::unique_ptr<TGLBitmap32> bitmap_;

private:
    std::int32_t width_ = 256, height_ = 256;
};

// A float texture of Width x Height without pixel data, on the rectangle target that float formats need.
class TGLFloatDataImage : public TGLBlankImage {
    TABLETS_CLASS(TGLFloatDataImage)
public:
    using TGLBlankImage::TGLBlankImage;
    const char* DisplayName() const override { return "FloatData Image"; }
    GLenum TargetKind() const override { return GL_TEXTURE_RECTANGLE_NV; }
};

// Six pictures, one per cube face, on the cube-map target. Each face's bitmap keeps the picture's top row
// first, as cube maps expect.
class TGLCubeMapImage : public TGLTextureImage {
    TABLETS_CLASS(TGLCubeMapImage)
public:
    enum TFace { cmtPX, cmtNX, cmtPY, cmtNY, cmtPZ, cmtNZ };

    explicit TGLCubeMapImage(TGLTexture* owner);
    ~TGLCubeMapImage() override;
    const char* DisplayName() const override { return "CubeMap Image"; }
    GLenum TargetKind() const override { return GL_TEXTURE_CUBE_MAP; }
    // From another cube-map image: its six pictures.
    void CopyFrom(const TPersistent& source) override;
    // Those of PicturePX.
    std::int32_t Width() const override;
    std::int32_t Height() const override;
    // The face of `target` (GL_TEXTURE_CUBE_MAP_POSITIVE_X .. GL_TEXTURE_CUBE_MAP_NEGATIVE_Z).
    TGLBitmap32& AcquireBitmap32(GLenum target) override;
    void DropBitmap32() override { bitmap_.reset(); }
    // All six pictures square and of one size greater than 0.
    bool FacesUploadable() const;

    TPicture& Picture(TFace face);
    TPicture& PicturePX() { return Picture(cmtPX); }
    TPicture& PictureNX() { return Picture(cmtNX); }
    TPicture& PicturePY() { return Picture(cmtPY); }
    TPicture& PictureNY() { return Picture(cmtNY); }
    TPicture& PicturePZ() { return Picture(cmtPZ); }
    TPicture& PictureNZ() { return Picture(cmtNZ); }

private:
    std::unique_ptr<TPicture> pictures_[6];
    std::unique_ptr<TGLBitmap32> bitmap_;
};

// ---- Registry
// ------------------------------------------------------------------------------------------------

using TGLTextureImageFactory = std::unique_ptr<TGLTextureImage> (*)(TGLTexture* owner);

struct TGLTextureImageClass {
    std::string className;
    TGLTextureImageFactory create;
};

// Adds a class at the end of the registry. The blank, persistent, picture-file, cube-map and float-data
// images are registered first, in this order.
void RegisterTGLTextureImageClass(const std::string& className, TGLTextureImageFactory create);
// The first registered class whose name equals `className` exactly, or nullptr.
const TGLTextureImageClass* FindImageClass(const std::string& className);
