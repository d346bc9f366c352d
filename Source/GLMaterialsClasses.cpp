// Published properties of colours, face properties and materials. Colours are stored whole as the raw
// "Color"; the material's parts are reached by path (`Material.FrontProperties.Diffuse`).
#include "Source/GLMaterials.h"
#include "Source/GLTextures.h"
#include "Source/SceneClasses.h"
#include "Toolkit/Streaming.h"

namespace {

// These tables pair each stored identifier with the enum value it stands for, and these spellings
// are what stored data holds.
const TIdentTable PolygonModeNames{{"pmFill", pmFill}, {"pmLines", pmLines}, {"pmPoints", pmPoints}};
const TIdentTable BlendingModeNames{{"bmOpaque", bmOpaque},           {"bmTransparency", bmTransparency},
                                    {"bmAdditive", bmAdditive},       {"bmAlphaTest50", bmAlphaTest50},
                                    {"bmAlphaTest100", bmAlphaTest100}, {"bmModulate", bmModulate}};
const TIdentTable MaterialOptionNames{{"moIgnoreFog", moIgnoreFog}, {"moNoLighting", moNoLighting}};
const TIdentTable FaceCullingNames{{"fcBufferDefault", fcBufferDefault}, {"fcCull", fcCull}, {"fcNoCull", fcNoCull}};

} // namespace

void RegisterGLMaterialsClasses() {
    RegisterClass<TGLColor, TGLUpdateAbleObject>();

    // The four colours are object properties without setters: they are reached through their
    // getters, and each colour's own raw "Color" property carries its values.
    RegisterClass<TGLFaceProperties, TGLUpdateAbleObject>()
        .Object("Ambient", &TGLFaceProperties::Ambient)
        .Object("Diffuse", &TGLFaceProperties::Diffuse)
        .Object("Emission", &TGLFaceProperties::Emission)
        .Object("Specular", &TGLFaceProperties::Specular)
        .Enumeration("PolygonMode", &TGLFaceProperties::PolygonMode, &TGLFaceProperties::SetPolygonMode,
                     PolygonModeNames)
        .Integer(
            "Shininess", [](const TGLFaceProperties& f) { return static_cast<int>(f.Shininess()); },
            &TGLFaceProperties::SetShininess);

    // BackProperties and Texture are reached through getters that create the part when it is
    // missing, so any access through these properties leaves the material holding that part.
    RegisterClass<TGLMaterial, TGLUpdateAbleObject>()
        .Object("BackProperties", &TGLMaterial::BackProperties)
        .Enumeration("BlendingMode", &TGLMaterial::BlendingMode, &TGLMaterial::SetBlendingMode, BlendingModeNames)
        .Enumeration("FaceCulling", &TGLMaterial::FaceCulling, &TGLMaterial::SetFaceCulling, FaceCullingNames)
        .Object("FrontProperties", &TGLMaterial::FrontProperties)
        .String("LibMaterialName", &TGLMaterial::LibMaterialName, &TGLMaterial::SetLibMaterialName)
        .Set("MaterialOptions", &TGLMaterial::MaterialOptions, &TGLMaterial::SetMaterialOptions,
             MaterialOptionNames)
        .Object("Texture", &TGLMaterial::Texture);
}
