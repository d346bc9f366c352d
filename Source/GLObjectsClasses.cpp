// Published properties of the primitives: the dummy cube, the cube (its size is the raw "CubeSize") and
// the sphere.
#include "Source/GLObjects.h"
#include "Source/SceneClasses.h"
#include "Toolkit/Streaming.h"

namespace {

// These tables map the enumerator names used for stored and published values to the enum values;
// each lists every enumerator of its type once.
const TIdentTable CubePartNames{{"cpTop", cpTop},   {"cpBottom", cpBottom}, {"cpFront", cpFront},
                                {"cpBack", cpBack}, {"cpLeft", cpLeft},     {"cpRight", cpRight}};
const TIdentTable NormalDirectionNames{{"ndInside", ndInside}, {"ndOutside", ndOutside}};
const TIdentTable NormalSmoothingNames{{"nsFlat", nsFlat}, {"nsSmooth", nsSmooth}, {"nsNone", nsNone}};
const TIdentTable CapTypeNames{{"ctNone", ctNone}, {"ctCenter", ctCenter}, {"ctFlat", ctFlat}};

} // namespace

void RegisterGLObjectsClasses() {
    // Each factory lambda creates a new instance for the given owner. EdgeColor is published as an
    // object through its getter alone, with no setter.
    RegisterClass<TGLDummyCube, TGLCameraInvariantObject>([](TComponent* owner) { return new TGLDummyCube(owner); })
        .Boolean("Amalgamate", &TGLDummyCube::Amalgamate, &TGLDummyCube::SetAmalgamate)
        .Float("CubeSize", &TGLDummyCube::CubeSize, &TGLDummyCube::SetCubeSize)
        .Object("EdgeColor", &TGLDummyCube::EdgeColor)
        .Boolean("VisibleAtRunTime", &TGLDummyCube::VisibleAtRunTime, &TGLDummyCube::SetVisibleAtRunTime);

    // Width, height and depth are stored together as the raw "CubeSize".
    RegisterClass<TGLCube, TGLSceneObject>([](TComponent* owner) { return new TGLCube(owner); })
        .Enumeration("NormalDirection", &TGLCube::NormalDirection, &TGLCube::SetNormalDirection,
                     NormalDirectionNames)
        .Set("Parts", &TGLCube::Parts, &TGLCube::SetParts, CubePartNames);

    // Registered without a factory lambda, unlike the other three registrations here.
    RegisterClass<TGLQuadricObject, TGLSceneObject>()
        .Enumeration("Normals", &TGLQuadricObject::Normals, &TGLQuadricObject::SetNormals, NormalSmoothingNames)
        .Enumeration("NormalDirection", &TGLQuadricObject::NormalDirection, &TGLQuadricObject::SetNormalDirection,
                     NormalDirectionNames);
    // The angle limits are published as integers. The setters still clamp Top and Bottom to
    // -90..90, cut Start and Stop at 360, and keep Slices and Stacks at 1 or more.
    RegisterClass<TGLSphere, TGLQuadricObject>([](TComponent* owner) { return new TGLSphere(owner); })
        .Integer("Bottom", &TGLSphere::Bottom, &TGLSphere::SetBottom)
        .Enumeration("BottomCap", &TGLSphere::BottomCap, &TGLSphere::SetBottomCap, CapTypeNames)
        .Float("Radius", &TGLSphere::Radius, &TGLSphere::SetRadius)
        .Integer("Slices", &TGLSphere::Slices, &TGLSphere::SetSlices)
        .Integer("Stacks", &TGLSphere::Stacks, &TGLSphere::SetStacks)
        .Integer("Start", &TGLSphere::Start, &TGLSphere::SetStart)
        .Integer("Stop", &TGLSphere::Stop, &TGLSphere::SetStop)
        .Integer("Top", &TGLSphere::Top, &TGLSphere::SetTop)
        .Enumeration("TopCap", &TGLSphere::TopCap, &TGLSphere::SetTopCap, CapTypeNames);
}
