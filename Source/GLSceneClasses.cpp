// Published properties of the GLScene unit: scene objects, the scene, light sources and the camera.
// Scene objects stand in the scene (under its object or camera root) or inside another scene object.
#include "Source/GLScene.h"
#include "Source/SceneClasses.h"
#include "Toolkit/Streaming.h"

namespace {

// Shared by the scene-object and the scene registrations below, so both store ObjectsSorting under
// the same names; scene objects start at osInherited.
const TIdentTable ObjectsSortingNames{{"osInherited", osInherited},
                                      {"osNone", osNone},
                                      {"osRenderFarthestFirst", osRenderFarthestFirst},
                                      {"osRenderBlendedLast", osRenderBlendedLast},
                                      {"osRenderNearestFirst", osRenderNearestFirst}};
const TIdentTable VisibilityCullingNames{{"vcInherited", vcInherited},
                                         {"vcNone", vcNone},
                                         {"vcObjectBased", vcObjectBased},
                                         {"vcHierarchical", vcHierarchical}};
// The default, cimNone, is the only mode in which KeepsWorldTransform answers true, so the object
// is drawn where its world transform puts it.
const TIdentTable CamInvarianceModeNames{
    {"cimNone", cimNone}, {"cimPosition", cimPosition}, {"cimOrientation", cimOrientation}};
const TIdentTable LightStyleNames{{"lsSpot", lsSpot}, {"lsOmni", lsOmni}, {"lsParallel", lsParallel}};
const TIdentTable CameraStyleNames{{"csPerspective", csPerspective},
                                   {"csOrthogonal", csOrthogonal},
                                   {"csOrtho2D", csOrtho2D},
                                   {"csCustom", csCustom},
                                   {"csInfinitePerspective", csInfinitePerspective}};

} // namespace

// Each registration names its base class as the second template argument; derived classes are
// registered here after their bases.
void RegisterGLSceneClasses() {
    // Direction, Position, Scale and Up come with getters only, so stored values reach them
    // through the coordinate objects the scene object returns. The angle setters turn Direction
    // and Up only outside loading; while loading they store the angle alone, because Direction and
    // Up are loaded explicitly.
    RegisterClass<TGLBaseSceneObject, TGLCoordinatesUpdateAbleComponent>()
        .Object("Direction", &TGLBaseSceneObject::Direction)
        .Float("PitchAngle", &TGLBaseSceneObject::PitchAngle, &TGLBaseSceneObject::SetPitchAngle)
        .Object("Position", &TGLBaseSceneObject::Position)
        .Float("RollAngle", &TGLBaseSceneObject::RollAngle, &TGLBaseSceneObject::SetRollAngle)
        .Object("Scale", &TGLBaseSceneObject::Scale)
        .Float("TurnAngle", &TGLBaseSceneObject::TurnAngle, &TGLBaseSceneObject::SetTurnAngle)
        .Object("Up", &TGLBaseSceneObject::Up)
        .Boolean("Visible", &TGLBaseSceneObject::Visible, &TGLBaseSceneObject::SetVisible)
        .Boolean("ShowAxes", &TGLBaseSceneObject::ShowAxes, &TGLBaseSceneObject::SetShowAxes)
        .Enumeration("ObjectsSorting", &TGLBaseSceneObject::ObjectsSorting, &TGLBaseSceneObject::SetObjectsSorting,
                     ObjectsSortingNames)
        .Enumeration("VisibilityCulling", &TGLBaseSceneObject::VisibilityCulling,
                     &TGLBaseSceneObject::SetVisibilityCulling, VisibilityCullingNames)
        .Float("TagFloat", &TGLBaseSceneObject::TagFloat, &TGLBaseSceneObject::SetTagFloat)
        .Event("OnProgress", &TGLBaseSceneObject::SetOnProgress)
        .Placement([](TComponent& child, TComponent& parent, TComponent&) {
            // A parent that is neither a scene nor a scene object raises EPropertyError naming the
            // child's class and the parent's name. For example, a light placed in a plain form
            // component fails here.
            if (dynamic_cast<TGLScene*>(&parent) == nullptr && dynamic_cast<TGLBaseSceneObject*>(&parent) == nullptr)
                throw EPropertyError(Format("a %s stands in a scene or inside a scene object, not in %s",
                                            child.ClassName(), parent.Name().c_str()));
            // Under a scene, SetParentComponent appends the object to the camera root when
            // IsCameraObject answers true, else to the object root. Under a scene object it
            // appends the object as that object's child. The third component passed to the
            // placement is not used.
            static_cast<TGLBaseSceneObject&>(child).SetParentComponent(&parent);
        });
    // Material has no setter here: stored material values are read into the object's own
    // TGLMaterial, whose SetMaterial would otherwise copy and report.
    RegisterClass<TGLCustomSceneObject, TGLBaseSceneObject>()
        .Object("Material", &TGLCustomSceneObject::Material)
        .String("Hint", &TGLCustomSceneObject::Hint, &TGLCustomSceneObject::SetHint);
    // These two classes add no published properties; they carry those of TGLCustomSceneObject and
    // TGLBaseSceneObject.
    RegisterClass<TGLSceneObject, TGLCustomSceneObject>();
    RegisterClass<TGLImmaterialSceneObject, TGLCustomSceneObject>();
    RegisterClass<TGLCameraInvariantObject, TGLImmaterialSceneObject>().Enumeration(
        "CamInvarianceMode", &TGLCameraInvariantObject::CamInvarianceMode,
        &TGLCameraInvariantObject::SetCamInvarianceMode, CamInvarianceModeNames);

    // The scene gets a factory, unlike the classes above. It publishes the same sorting and
    // culling names as its objects.
    RegisterClass<TGLScene, TGLUpdateAbleComponent>([](TComponent* owner) { return new TGLScene(owner); })
        .Enumeration("ObjectsSorting", &TGLScene::ObjectsSorting, &TGLScene::SetObjectsSorting, ObjectsSortingNames)
        .Enumeration("VisibilityCulling", &TGLScene::VisibilityCulling, &TGLScene::SetVisibilityCulling,
                     VisibilityCullingNames)
        .Event("OnProgress", &TGLScene::SetOnProgress);

    // Ambient, Diffuse, Specular and SpotDirection are nested objects read through their getters.
    // The attenuation, cutoff and exponent values go through setters.
    RegisterClass<TGLLightSource, TGLBaseSceneObject>([](TComponent* owner) { return new TGLLightSource(owner); })
        .Object("Ambient", &TGLLightSource::Ambient)
        .Float("ConstAttenuation", &TGLLightSource::ConstAttenuation, &TGLLightSource::SetConstAttenuation)
        .Object("Diffuse", &TGLLightSource::Diffuse)
        .Float("LinearAttenuation", &TGLLightSource::LinearAttenuation, &TGLLightSource::SetLinearAttenuation)
        .Float("QuadraticAttenuation", &TGLLightSource::QuadraticAttenuation,
               &TGLLightSource::SetQuadraticAttenuation)
        .Enumeration("LightStyle", &TGLLightSource::LightStyle, &TGLLightSource::SetLightStyle, LightStyleNames)
        .Boolean("Shining", &TGLLightSource::Shining, &TGLLightSource::SetShining)
        .Object("Specular", &TGLLightSource::Specular)
        .Float("SpotCutOff", &TGLLightSource::SpotCutOff, &TGLLightSource::SetSpotCutOff)
        .Object("SpotDirection", &TGLLightSource::SpotDirection)
        .Float("SpotExponent", &TGLLightSource::SpotExponent, &TGLLightSource::SetSpotExponent);

    // TargetObject is stored as a reference to another component rather than as a nested object.
    // Cameras are torn down first when a subtree is deleted, since they refer to other objects
    // this way.
    RegisterClass<TGLCamera, TGLBaseSceneObject>([](TComponent* owner) { return new TGLCamera(owner); })
        .Enumeration("CameraStyle", &TGLCamera::CameraStyle, &TGLCamera::SetCameraStyle, CameraStyleNames)
        .Float("DepthOfView", &TGLCamera::DepthOfView, &TGLCamera::SetDepthOfView)
        .Float("FocalLength", &TGLCamera::FocalLength, &TGLCamera::SetFocalLength)
        .Float("NearPlaneBias", &TGLCamera::NearPlaneBias, &TGLCamera::SetNearPlaneBias)
        .Float("SceneScale", &TGLCamera::SceneScale, &TGLCamera::SetSceneScale)
        .Reference("TargetObject", &TGLCamera::TargetObject, &TGLCamera::SetTargetObject);
}
