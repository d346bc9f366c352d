// Texture images: pictures, blank and float buffers, cube maps, picture files, and their registry.
#include "Source/GLTextureImages.h"

#include "Source/GLTextures.h"
#include "Toolkit/Pictures.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <vector>

// ---- TGLTextureImage
// ---------------------------------------------------------------------------------------

TGLTextureImage::TGLTextureImage(TGLTexture* owner) : TGLUpdateAbleObject(owner), texture_(owner) {}

// Every change an image reports is turned into an ImageDirty change on the owning texture, so the
// next ObtainHandle uploads the pixels again. An image without a texture drops the report.
void TGLTextureImage::ReportChange(TObject*) {
    if (texture_ == nullptr) return;
    texture_->IncludeChange(ImageDirty);
    texture_->ReportChange(this);
}

// The cached bitmap must go first: the picture and blank images return their cached bitmap_ from
// AcquireBitmap32, so a bitmap kept past a change would be uploaded again with the old pixels.
void TGLTextureImage::MarkImageDirty() {
    DropBitmap32();
    if (texture_ != nullptr) texture_->IncludeChange(ImageDirty);
    ReportChange(this);
}

// ---- TGLPictureImage
// ---------------------------------------------------------------------------------------

TGLPictureImage::TGLPictureImage(TGLTexture* owner) : TGLTextureImage(owner) {}

// Resets the bitmap before the picture, the reverse of the order in which the members would be
// destroyed by default.
TGLPictureImage::~TGLPictureImage() {
    bitmap_.reset();
    picture_.reset();
}

// The picture is created on first access. Its change handler captures this image. The image owns
// the picture, so the picture never outlives the handler's target.
TPicture& TGLPictureImage::Picture() {
    if (!picture_) {
        picture_ = std::make_unique<TPicture>();
        picture_->SetOnChange([this](TObject*) { MarkImageDirty(); });
    }
    return *picture_;
}

// The handler is cleared while `change` runs and restored on both the normal and the exception
// path, so a throwing change never leaves the picture unwatched.
void TGLPictureImage::QuietlyChangePicture(const std::function<void(TPicture&)>& change) {
    TPicture& picture = Picture();
    TNotifyEvent handler = picture.OnChange();
    picture.SetOnChange({});
    try {
        change(picture);
    } catch (...) {
        picture.SetOnChange(handler);
        throw;
    }
    picture.SetOnChange(handler);
}

// A source picture image without a picture empties this picture's graphic rather than keeping the
// old one. Copying from itself returns at once.
void TGLPictureImage::CopyFrom(const TPersistent& source) {
    if (const auto* other = dynamic_cast<const TGLPictureImage*>(&source)) {
        if (other == this) return;
        if (other->picture_)
            Picture().CopyFrom(*other->picture_);
        else
            Picture().SetGraphic(nullptr);
        return;
    }
    if (dynamic_cast<const TGraphic*>(&source) != nullptr ||
        dynamic_cast<const TPicture*>(&source) != nullptr) {
        Picture().CopyFrom(source);
        return;
    }
    // The platform bitmap made from the 32-bit bitmap lives only for the copy.
    if (const auto* bitmap = dynamic_cast<const TGLBitmap32*>(&source)) {
        const std::unique_ptr<TBitmap> platform = bitmap->ToPlatformBitmap();
        Picture().CopyFrom(*platform);
        return;
    }
    TGLTextureImage::CopyFrom(source);
}

std::int32_t TGLPictureImage::Width() const {
    return picture_ ? picture_->Width() : 0;
}

std::int32_t TGLPictureImage::Height() const {
    return picture_ ? picture_->Height() : 0;
}

// The bitmap is built once and reused until DropBitmap32 or MarkImageDirty resets it. UploadImage
// drops it after each upload.
TGLBitmap32& TGLPictureImage::AcquireBitmap32(GLenum) {
    if (bitmap_) return *bitmap_;
    bitmap_ = std::make_unique<TGLBitmap32>();
    // Reading the graphic while the bitmap is built must not mark the image dirty, which would drop the
    // bitmap being built.
    QuietlyChangePicture([this](TPicture& picture) {
        // A picture without a graphic gives a cleared, empty bitmap, which UploadImage skips.
        if (TGraphic* graphic = picture.Graphic())
            bitmap_->CopyFrom(*graphic);
        else
            bitmap_->Clear();
    });
    return *bitmap_;
}

// ---- TGLPersistentImage
// ------------------------------------------------------------------------------------

void TGLPersistentImage::SetPicture(const TPicture& v) {
    Picture().CopyFrom(v);
}

// ---- TGLPicFileImage
// ---------------------------------------------------------------------------------------

void TGLPicFileImage::SetPictureFileName(const std::string& v) {
    // Setting the same name is a no-op, so the file is not read again. Clearing loaded_ makes the
    // next AcquireBitmap32 read the new file.
    if (v == pictureFileName_) return;
    pictureFileName_ = v;
    loaded_ = false;
    MarkImageDirty();
}

TGLBitmap32& TGLPicFileImage::AcquireBitmap32(GLenum target) {
    if (!loaded_) {
        std::string name = pictureFileName_;
        // The handler changes only this local copy of the name. pictureFileName_ keeps its value,
        // so the handler runs again on every reload.
        if (OnTextureNeeded()) OnTextureNeeded()(this, name);
        // find_last_of gives npos when there is no dot. Clamping it to the size makes substr
        // return an empty extension, which is then rejected as unknown. Example: "dir/Stone.JPG"
        // gives ".JPG", lowered to ".jpg".
        std::string extension = name.substr(std::min(name.size(), name.find_last_of('.')));
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::unique_ptr<TGraphic> graphic;
        if (extension == ".bmp")
            graphic = std::make_unique<TBitmap>();
        else if (extension == ".jpg" || extension == ".jpeg")
            graphic = std::make_unique<TJPEGImage>();
        else
            throw EInvalidGraphic(
                Format("Unknown picture file extension \"%s\" of %s", extension.c_str(), name.c_str()));
        std::ifstream file(name, std::ios::binary);
        if (!file) throw EInvalidGraphic(Format("Cannot open picture file %s", name.c_str()));
        // The whole file is read into memory before the graphic decodes it.
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                              std::istreambuf_iterator<char>()};
        graphic->LoadFromBytes(bytes);
        // Done quietly because ObtainHandle has already cleared the texture's changes when it
        // uploads. A change report here would mark the texture dirty again and force another
        // upload on the next draw.
        QuietlyChangePicture([&](TPicture& picture) { picture.SetGraphic(graphic.get()); });
        // Set only after every step has succeeded. A missing file or an unknown extension throws
        // first, so the read is tried again at the next upload.
        loaded_ = true;
    }
    return TGLPictureImage::AcquireBitmap32(target);
}

// ---- TGLBlankImage
// -----------------------------------------------------------------------------------------

TGLBlankImage::TGLBlankImage(TGLTexture* owner) : TGLTextureImage(owner) {}

// The sizes are copied as they are. They were already clamped by the source's setters. The image
// is marked dirty even when the sizes are equal.
void TGLBlankImage::CopyFrom(const TPersistent& source) {
    if (const auto* other = dynamic_cast<const TGLBlankImage*>(&source)) {
        width_ = other->width_;
        height_ = other->height_;
        MarkImageDirty();
        return;
    }
    TGLTextureImage::CopyFrom(source);
}

// The largest side of a blank image's buffer (8192 x 8192 x 4 bytes is 256 MiB): an upload scales it down
// to the driver's texture size limit anyway, and content must not make the buffer exhaust memory.
constexpr std::int32_t kMaxBlankSide = 8192;

// Example: 0 becomes 1, and 10000 becomes 8192. An unchanged value does not mark the image dirty.
void TGLBlankImage::SetWidth(std::int32_t v) {
    v = std::clamp(v, 1, kMaxBlankSide);
    if (v == width_) return;
    width_ = v;
    MarkImageDirty();
}

void TGLBlankImage::SetHeight(std::int32_t v) {
    v = std::clamp(v, 1, kMaxBlankSide);
    if (v == height_) return;
    height_ = v;
    MarkImageDirty();
}

// Only the size is set; the pixels are whatever the bitmap starts with. The target is ignored.
TGLBitmap32& TGLBlankImage::AcquireBitmap32(GLenum) {
    if (!bitmap_) {
        bitmap_ = std::make_unique<TGLBitmap32>();
        bitmap_->SetWidth(width_);
        bitmap_->SetHeight(height_);
    }
    return *bitmap_;
}

// ---- TGLCubeMapImage
// ---------------------------------------------------------------------------------------

TGLCubeMapImage::TGLCubeMapImage(TGLTexture* owner) : TGLTextureImage(owner) {}

TGLCubeMapImage::~TGLCubeMapImage() = default;

// Each face's picture is created on first access. Any later change to it marks the whole image
// dirty.
TPicture& TGLCubeMapImage::Picture(TFace face) {
    std::unique_ptr<TPicture>& picture = pictures_[face];
    if (!picture) {
        picture = std::make_unique<TPicture>();
        picture->SetOnChange([this](TObject*) { MarkImageDirty(); });
    }
    return *picture;
}

// A face missing in the source gets an empty graphic here, creating the picture if needed. All six
// faces are visited.
void TGLCubeMapImage::CopyFrom(const TPersistent& source) {
    if (const auto* other = dynamic_cast<const TGLCubeMapImage*>(&source)) {
        if (other == this) return;
        for (int f = 0; f < 6; ++f) {
            if (other->pictures_[f])
                Picture(static_cast<TFace>(f)).CopyFrom(*other->pictures_[f]);
            else
                Picture(static_cast<TFace>(f)).SetGraphic(nullptr);
        }
        return;
    }
    TGLTextureImage::CopyFrom(source);
}

// 0 while the positive-X picture has not been created.
std::int32_t TGLCubeMapImage::Width() const {
    return pictures_[cmtPX] ? pictures_[cmtPX]->Width() : 0;
}

std::int32_t TGLCubeMapImage::Height() const {
    return pictures_[cmtPX] ? pictures_[cmtPX]->Height() : 0;
}

// Example: PX at 256x256 and NY at 256x128 gives false. A face that was never created also gives
// false.
bool TGLCubeMapImage::FacesUploadable() const {
    const std::int32_t size = Width();
    if (size <= 0) return false;
    for (const auto& picture : pictures_)
        if (!picture || picture->Width() != size || picture->Height() != size) return false;
    return true;
}

// Unlike the picture image, a fresh bitmap is built on every call, one per face upload. The OpenGL
// face targets are six consecutive values in TFace order, so GL_TEXTURE_CUBE_MAP_NEGATIVE_Y gives
// 3, cmtNY.
TGLBitmap32& TGLCubeMapImage::AcquireBitmap32(GLenum target) {
    bitmap_ = std::make_unique<TGLBitmap32>();
    bitmap_->SetVerticalReverse(true);
    const int face = static_cast<int>(target) - GL_TEXTURE_CUBE_MAP_POSITIVE_X;
    // An unknown target, or a missing or empty face, yields an empty bitmap, which UploadImage
    // skips.
    if (face < 0 || face >= 6 || !pictures_[face] || pictures_[face]->Graphic() == nullptr) return *bitmap_;
    TPicture& picture = *pictures_[face];
    // The change handler is suspended while the face is read, as QuietlyChangePicture does for
    // picture images. The read must not mark the texture dirty in the middle of an upload.
    TNotifyEvent handler = picture.OnChange();
    picture.SetOnChange({});
    try {
        bitmap_->CopyFrom(*picture.Graphic());
    } catch (...) {
        picture.SetOnChange(handler);
        throw;
    }
    picture.SetOnChange(handler);
    return *bitmap_;
}

// ---- Registry
// ----------------------------------------------------------------------------------------------

namespace {

template <typename T> std::unique_ptr<TGLTextureImage> MakeImage(TGLTexture* owner) {
    return std::make_unique<T>(owner);
}

// A function-local static builds the registry on first use. Registration from another translation
// unit therefore never finds it uninitialised.
std::vector<TGLTextureImageClass>& ImageClasses() {
    static std::vector<TGLTextureImageClass> classes = {
        {TGLBlankImage::StaticClassName(), &MakeImage<TGLBlankImage>},
        {TGLPersistentImage::StaticClassName(), &MakeImage<TGLPersistentImage>},
        {TGLPicFileImage::StaticClassName(), &MakeImage<TGLPicFileImage>},
        {TGLCubeMapImage::StaticClassName(), &MakeImage<TGLCubeMapImage>},
        {TGLFloatDataImage::StaticClassName(), &MakeImage<TGLFloatDataImage>},
    };
    return classes;
}

} // namespace

// Names are not checked for duplicates. FindImageClass returns the first match, so a later class
// registered under an existing name is never found.
void RegisterTGLTextureImageClass(const std::string& className, TGLTextureImageFactory create) {
    ImageClasses().push_back({className, create});
}

const TGLTextureImageClass* FindImageClass(const std::string& className) {
    for (const TGLTextureImageClass& cls : ImageClasses())
        if (cls.className == className) return &cls;
    return nullptr;
}
