// The record every render traversal passes down the scene tree, and the enumerations it carries.
// Scene objects include this header rather than the buffer's, so the tree does not depend on the
// buffer's internals.
#pragma once

#include <cstdint>

#include "Source/VectorGeometry.h"

class TGLScene;
class TGLSceneBuffer;
class TGLStateCache;
class TGLBaseSceneObject;
struct TRenderContextInfo;

// Takes an object's geometry where a pass would draw it (a geometry pick, GLPickGeometry.h).
class TPickGeometrySink {
public:
    virtual ~TPickGeometrySink() = default;
    virtual void DrawGeometryOf(TGLBaseSceneObject& object, TRenderContextInfo& rci) = 0;
};

enum TRenderPass { rpDraw, rpSelect };

enum TGLObjectsSorting {
    osInherited,
    osNone,
    osRenderFarthestFirst,
    osRenderBlendedLast,
    osRenderNearestFirst
};

enum TGLVisibilityCulling { vcInherited, vcNone, vcObjectBased, vcHierarchical };

// What culling needs of the view: the eye, the view direction and the frustum.
struct TClipInfo {
    THomogVec4 ClipOrigin{};
    THomogVec4 ClipDirection{};
    float ViewPortRadius = 0;
    float FarDistance = 0;
    // Left, top, right, bottom, near, far; normalized so that PlaneDistance gives true distances.
    THomogVec4 FrustumPlanes[6]{};
};

// Made fresh, all zero, for every traversal; filled by the scene for the buffer it renders for.
struct TRenderContextInfo {
    TGLScene* OwnerScene = nullptr;
    TGLSceneBuffer* OwnerBuffer = nullptr;
    THomogVec4 EyePosition{};
    THomogVec4 EyeDirection{};
    THomogVec4 EyeUp{};
    // The buffer's current model-view matrix (the top of its push/pop stack).
    TMatrix4x4* ViewMatrixRef = nullptr;
    std::int32_t ViewportWidth = 0;
    std::int32_t ViewportHeight = 0;
    std::int32_t TargetDPI = 0;
    std::int32_t FogSuspendCount = 0;
    std::int32_t LightingSuspendCount = 0;
    TRenderPass Pass = rpDraw;
    TGLObjectsSorting SortingMode = osInherited;
    TGLVisibilityCulling CullingMode = vcInherited;
    TGLStateCache* StateCache = nullptr;
    TClipInfo Clip{};
    THomogVec4 SceneAmbient{};
    bool CullBackFaces = false;
    bool ViaProxy = false;
    bool SkipMaterials = false;
    bool SkipBlending = false;
    bool CompilingGroup = false;
    // Set during a geometry pick: objects hand their geometry to it instead of drawing.
    TPickGeometrySink* PickGeometry = nullptr;
};
