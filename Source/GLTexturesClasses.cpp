// Published properties of textures and texture images. A tablet's picture is reached as
// `Material.Texture.Image.Picture.Data`: the texture's image, its picture, and the picture's raw "Data".
// The image that reads a picture file by name is not published: the program reads no files.
#include "Source/GLTextures.h"
#include "Source/SceneClasses.h"
#include "Toolkit/Pictures.h"
#include "Toolkit/Streaming.h"

namespace {

// Each table pairs the spelling that content uses with the enumerator it stands for. It is handed
// to the matching Enumeration property in RegisterGLTexturesClasses, which turns a stored name
// into the value and the value back into the name. The names are the enumerator identifiers
// exactly.
const TIdentTable TextureModeNames{
    {"tmDecal", tmDecal}, {"tmModulate", tmModulate}, {"tmBlend", tmBlend}, {"tmReplace", tmReplace}};
// Four entries, one for each TGLTextureWrap value.
const TIdentTable TextureWrapNames{
    {"twBoth", twBoth}, {"twNone", twNone}, {"twVertical", twVertical}, {"twHorizontal", twHorizontal}};
// tfDefault is stored under its own name. TextureFormat returns the field as it is set, so what
// DefaultTextureFormat resolves it to is never written.
const TIdentTable TextureFormatNames{{"tfDefault", tfDefault},         {"tfRGB", tfRGB},
                                     {"tfRGBA", tfRGBA},               {"tfRGB16", tfRGB16},
                                     {"tfRGBA16", tfRGBA16},           {"tfAlpha", tfAlpha},
                                     {"tfLuminance", tfLuminance},     {"tfLuminanceAlpha", tfLuminanceAlpha},
                                     {"tfIntensity", tfIntensity},     {"tfNormalMap", tfNormalMap},
                                     {"tfRGBAFloat16", tfRGBAFloat16}, {"tfRGBAFloat32", tfRGBAFloat32}};
// Six minification filters. A new texture starts with miLinearMipmapLinear, so that name is what
// an untouched texture carries.
const TIdentTable MinFilterNames{{"miNearest", miNearest},
                                 {"miLinear", miLinear},
                                 {"miNearestMipmapNearest", miNearestMipmapNearest},
                                 {"miLinearMipmapNearest", miLinearMipmapNearest},
                                 {"miNearestMipmapLinear", miNearestMipmapLinear},
                                 {"miLinearMipmapLinear", miLinearMipmapLinear}};
// Both TGLMagFilter values.
const TIdentTable MagFilterNames{{"maNearest", maNearest}, {"maLinear", maLinear}};
// All nine TGLTextureImageAlpha values. Reading one in goes through SetImageAlpha, so a changed
// value marks the texture for upload again.
const TIdentTable ImageAlphaNames{{"tiaDefault", tiaDefault},
                                  {"tiaAlphaFromIntensity", tiaAlphaFromIntensity},
                                  {"tiaSuperBlackTransparent", tiaSuperBlackTransparent},
                                  {"tiaLuminance", tiaLuminance},
                                  {"tiaLuminanceSqrt", tiaLuminanceSqrt},
                                  {"tiaOpaque", tiaOpaque},
                                  {"tiaTopLeftPointColorTransparent", tiaTopLeftPointColorTransparent},
                                  {"tiaInverseLuminance", tiaInverseLuminance},
                                  {"tiaInverseLuminanceSqrt", tiaInverseLuminanceSqrt}};
// All eight mapping modes. The plane values used by the linear modes are published separately as
// MappingSCoordinates and MappingTCoordinates.
const TIdentTable MappingModeNames{{"tmmUser", tmmUser},
                                   {"tmmObjectLinear", tmmObjectLinear},
                                   {"tmmEyeLinear", tmmEyeLinear},
                                   {"tmmSphere", tmmSphere},
                                   {"tmmCubeMapReflection", tmmCubeMapReflection},
                                   {"tmmCubeMapNormal", tmmCubeMapNormal},
                                   {"tmmCubeMapLight0", tmmCubeMapLight0},
                                   {"tmmCubeMapCamera", tmmCubeMapCamera}};
// As with tfDefault, tcDefault is kept as a name of its own rather than the compression that
// DefaultTextureCompression stands for.
const TIdentTable CompressionNames{{"tcDefault", tcDefault},
                                   {"tcNone", tcNone},
                                   {"tcStandard", tcStandard},
                                   {"tcHighQuality", tcHighQuality},
                                   {"tcHighSpeed", tcHighSpeed}};
// These names share the "tf" prefix with the texture-format names. No spelling appears in both
// tables, and each Enumeration property is given only its own table.
const TIdentTable FilteringQualityNames{{"tfIsotropic", tfIsotropic}, {"tfAnisotropic", tfAnisotropic}};

} // namespace

// Registers the picture, the image classes and the texture, each with its parent class and the
// properties content may name. Each class here is registered after its parent.
void RegisterGLTexturesClasses() {
    // The picture itself has only its raw "Data".
    RegisterClass<TPicture, TPersistent>();

    // Neither the image base class nor TGLPictureImage publishes anything of its own. Being
    // registered is what lets ImageClassName name them and lets the classes below name them as
    // parent.
    RegisterClass<TGLTextureImage, TGLUpdateAbleObject>();
    RegisterClass<TGLPictureImage, TGLTextureImage>();
    // Picture has a reader and no setter. Content therefore fills the picture the image already
    // holds, down to its "Data", instead of replacing it.
    RegisterClass<TGLPersistentImage, TGLPictureImage>().Object("Picture", &TGLPersistentImage::Picture);
    // Width and Height each have a reader and a setter, so content sets them through the image's
    // own setters.
    RegisterClass<TGLBlankImage, TGLTextureImage>()
        .Integer("Width", &TGLBlankImage::Width, &TGLBlankImage::SetWidth)
        .Integer("Height", &TGLBlankImage::Height, &TGLBlankImage::SetHeight);
    // Registered with TGLBlankImage as its parent and with no properties of its own.
    RegisterClass<TGLFloatDataImage, TGLBlankImage>();
    // Six object properties, one for each cube face: positive and negative X, Y and Z. Like
    // Picture above, each face has only a reader, so content fills the face picture the image
    // holds.
    RegisterClass<TGLCubeMapImage, TGLTextureImage>()
        .Object("PicturePX", &TGLCubeMapImage::PicturePX)
        .Object("PictureNX", &TGLCubeMapImage::PictureNX)
        .Object("PicturePY", &TGLCubeMapImage::PicturePY)
        .Object("PictureNY", &TGLCubeMapImage::PictureNY)
        .Object("PicturePZ", &TGLCubeMapImage::PicturePZ)
        .Object("PictureNZ", &TGLCubeMapImage::PictureNZ);

    // The image class comes before the image's own values, as content states them.
    RegisterClass<TGLTexture, TGLUpdateAbleObject>()
        .String("ImageClassName", &TGLTexture::ImageClassName, &TGLTexture::SetImageClassName)
        .Object("Image", &TGLTexture::Image)
        .Enumeration("ImageAlpha", &TGLTexture::ImageAlpha, &TGLTexture::SetImageAlpha, ImageAlphaNames)
        .Float("ImageBrightness", &TGLTexture::ImageBrightness, &TGLTexture::SetImageBrightness)
        .Float("ImageGamma", &TGLTexture::ImageGamma, &TGLTexture::SetImageGamma)
        .Enumeration("MagFilter", &TGLTexture::MagFilter, &TGLTexture::SetMagFilter, MagFilterNames)
        .Enumeration("MinFilter", &TGLTexture::MinFilter, &TGLTexture::SetMinFilter, MinFilterNames)
        .Enumeration("TextureMode", &TGLTexture::TextureMode, &TGLTexture::SetTextureMode, TextureModeNames)
        .Enumeration("TextureWrap", &TGLTexture::TextureWrap, &TGLTexture::SetTextureWrap, TextureWrapNames)
        .Enumeration("TextureFormat", &TGLTexture::TextureFormat, &TGLTexture::SetTextureFormat, TextureFormatNames)
        .Enumeration("Compression", &TGLTexture::Compression, &TGLTexture::SetCompression, CompressionNames)
        .Enumeration("FilteringQuality", &TGLTexture::FilteringQuality, &TGLTexture::SetFilteringQuality,
                     FilteringQualityNames)
        .Object("EnvColor", &TGLTexture::EnvColor)
        .Enumeration("MappingMode", &TGLTexture::MappingMode, &TGLTexture::SetMappingMode, MappingModeNames)
        .Object("MappingSCoordinates", &TGLTexture::MappingSCoordinates)
        .Object("MappingTCoordinates", &TGLTexture::MappingTCoordinates)
        .Boolean("Disabled", &TGLTexture::Disabled, &TGLTexture::SetDisabled)
        .Float("NormalMapScale", &TGLTexture::NormalMapScale, &TGLTexture::SetNormalMapScale);
}
