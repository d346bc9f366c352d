// The primitives: the dummy cube (the invisible grouping node that can show its bounds and compile its
// whole subtree into one display list), the cube (the box with selectable faces and one texture copy per
// face) and the sphere (tessellated into latitude strips, optionally cut and capped).
#pragma once

#include <cmath>

#include "Source/GLScene.h"

#include <cstdint>
#include <functional>
#include <memory>

class TGLListHandle;

// Lets the application veto drawing of a node and its subtree for one traversal.
using TGLVisibilityDeterminationEvent = std::function<bool(TObject* sender, TRenderContextInfo& rci)>;

// The twelve edges of an axis-aligned cube of edge `size` around the local origin, unlit, in `color`;
// stippled and blended when asked.
void DrawWireCube(TRenderContextInfo& rci, float size, const TGLColor& color, bool stippled);

class TGLDummyCube : public TGLCameraInvariantObject {
    TABLETS_CLASS(TGLDummyCube)
public:
    explicit TGLDummyCube(TComponent* owner);
    ~TGLDummyCube() override;
    TGLBaseSceneObject* NewInstance(TComponent* owner) const override { return new TGLDummyCube(owner); }

    float CubeSize() const { return cubeSize_; }
    void SetCubeSize(float v);
    TGLColor& EdgeColor() const { return *edgeColor_; }
    // Copies the given colour (unless it is the own one).
    void SetEdgeColor(const TGLColor& v);
    // The wireframe is drawn outside design state only when this is set.
    bool VisibleAtRunTime() const { return visibleAtRunTime_; }
    void SetVisibleAtRunTime(bool v);
    // Compile self and subtree into one group list, replayed instead of walking the children.
    bool Amalgamate() const { return amalgamate_; }
    void SetAmalgamate(bool v);
    const TGLVisibilityDeterminationEvent& OnVisibilityDetermination() const {
        return onVisibilityDetermination_;
    }
    void SetOnVisibilityDetermination(TGLVisibilityDeterminationEvent h) {
        onVisibilityDetermination_ = std::move(h);
    }
    // Whether the group list holds a compiled name.
    bool HasGroupList() const;

    // Size, edge colour and run-time visibility; Amalgamate stays.
    void CopyFrom(const TPersistent& source) override;
    // No children: the own position; else the mean of the children's sorting positions.
    THomogVec4 SortingPosition() const override;
    THomogVec4 UnscaledHalfExtents() const override;
    bool DrawsWithinBounds() const override { return !ShowAxes(); }
    bool RayIntersect(const THomogVec4&, const THomogVec4&, THomogVec4*, THomogVec4*) const override {
        return false;
    }
    void BuildGeometry(TRenderContextInfo& rci) override;
    void DrawContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;
    // While amalgamated, the group list is compiled again at the next draw.
    void ReportStructureChange() override;
    void FreeGpuResources() override;

private:
    float cubeSize_ = 1;
    std::unique_ptr<TGLColor> edgeColor_;
    bool visibleAtRunTime_ = false;
    bool amalgamate_ = false;
    TGLVisibilityDeterminationEvent onVisibilityDetermination_;
    // Declared last, released first.
    std::unique_ptr<TGLListHandle> groupList_;
};

enum TCubePart { cpTop, cpBottom, cpFront, cpBack, cpLeft, cpRight };
using TCubeParts = TSet<TCubePart>;
enum TNormalDirection { ndInside, ndOutside };

inline constexpr TCubeParts AllCubeParts{cpTop, cpBottom, cpFront, cpBack, cpLeft, cpRight};

class TGLCube : public TGLSceneObject {
    TABLETS_CLASS(TGLCube)
public:
    explicit TGLCube(TComponent* owner);
    TGLBaseSceneObject* NewInstance(TComponent* owner) const override { return new TGLCube(owner); }

    // No range checks: zero and negative sizes are taken as they come.
    float CubeWidth() const { return width_; }
    void SetCubeWidth(float v);
    float CubeHeight() const { return height_; }
    void SetCubeHeight(float v);
    float CubeDepth() const { return depth_; }
    void SetCubeDepth(float v);
    TCubeParts Parts() const { return parts_; }
    void SetParts(TCubeParts v);
    // ndInside flips the normals only; faces keep their winding and texture coordinates.
    TNormalDirection NormalDirection() const { return normalDirection_; }
    void SetNormalDirection(TNormalDirection v);

    // "CubeSize": width, height and depth as three little-endian float32 values, stored only when one
    // of them is not 1 and read straight into the fields.
    void DefineProperties(TFiler& filer) override;
    void CopyFrom(const TPersistent& source) override;
    // Signed as stored.
    THomogVec4 UnscaledHalfExtents() const override;
    bool DrawsWithinBounds() const override { return !ShowAxes(); }
    // Against the six face planes, accepting points within 0.5001 of each dimension.
    bool RayIntersect(const THomogVec4& rayStart, const THomogVec4& rayVector, THomogVec4* hitPoint,
                      THomogVec4* hitNormal) const override;
    // One GL_QUADS block: front, back, left, right, top, bottom, as far as Parts selects them.
    void BuildGeometry(TRenderContextInfo& rci) override;

private:
    template <typename T> void SetShaping(T& field, T v);

    float width_ = 1, height_ = 1, depth_ = 1;
    TCubeParts parts_ = AllCubeParts;
    TNormalDirection normalDirection_ = ndOutside;
};

// ---- Quadric-like primitives
// ---------------------------------------------------------------------------------------

enum TNormalSmoothing { nsFlat, nsSmooth, nsNone };

// What quadric-like primitives have in common: how their normals are smoothed and which way they point.
class TGLQuadricObject : public TGLSceneObject {
    TABLETS_CLASS(TGLQuadricObject)
public:
    explicit TGLQuadricObject(TComponent* owner) : TGLSceneObject(owner) {}
    TGLBaseSceneObject* NewInstance(TComponent* owner) const override { return new TGLQuadricObject(owner); }

    TNormalSmoothing Normals() const { return normals_; }
    void SetNormals(TNormalSmoothing v);
    TNormalDirection NormalDirection() const { return normalDirection_; }
    void SetNormalDirection(TNormalDirection v);

    void CopyFrom(const TPersistent& source) override;

private:
    TNormalSmoothing normals_ = nsSmooth;
    TNormalDirection normalDirection_ = ndOutside;
};

// Latitude, degrees -90 .. 90.
using TAngleLimit1 = std::int8_t;
// Longitude, degrees 0 .. 360.
using TAngleLimit2 = std::uint16_t;
enum TCapType { ctNone, ctCenter, ctFlat };

// The point of latitude phi and longitude theta (radians) on the unit sphere: longitude 0 on +z, 90
// degrees on +x, latitude 90 degrees the +y pole.
THomogVec4 SpherePoint(float phi, float theta);

// A sphere of Radius around the local origin, compiled into its own display list: Stacks strips from Top
// down to Bottom, each of Slices + 1 vertex pairs from Start to Stop, with caps closing a cut opening
// when asked. Texture s runs from 0 at Start to 1 at Stop and t from 1 at Top to 0 at Bottom.
class TGLSphere : public TGLQuadricObject {
    TABLETS_CLASS(TGLSphere)
public:
    explicit TGLSphere(TComponent* owner);
    TGLBaseSceneObject* NewInstance(TComponent* owner) const override { return new TGLSphere(owner); }

    float Radius() const { return radius_; }
    float UnscaledContentRadius() const override { return std::fabs(radius_); }
    void SetRadius(float v);
    // Values below 1 are stored as 1.
    int Slices() const { return slices_; }
    void SetSlices(int v);
    int Stacks() const { return stacks_; }
    void SetStacks(int v);
    // Top and Bottom are not checked against each other.
    TAngleLimit1 Top() const { return top_; }
    void SetTop(TAngleLimit1 v);
    TAngleLimit1 Bottom() const { return bottom_; }
    void SetBottom(TAngleLimit1 v);
    // Start above Stop, or Stop below Start, fails with "Assertion failure" and keeps the old value.
    TAngleLimit2 Start() const { return start_; }
    void SetStart(TAngleLimit2 v);
    TAngleLimit2 Stop() const { return stop_; }
    void SetStop(TAngleLimit2 v);
    TCapType TopCap() const { return topCap_; }
    void SetTopCap(TCapType v);
    TCapType BottomCap() const { return bottomCap_; }
    void SetBottomCap(TCapType v);

    // From a sphere: the shape without the cap types; then the quadric's and the object's values.
    void CopyFrom(const TPersistent& source) override;
    THomogVec4 UnscaledHalfExtents() const override;
    bool DrawsWithinBounds() const override { return !ShowAxes(); }
    // Against the sphere of Radius around the local origin; the nearest hit in front of the ray start.
    bool RayIntersect(const THomogVec4& rayStart, const THomogVec4& rayVector, THomogVec4* hitPoint,
                      THomogVec4* hitNormal) const override;
    void BuildGeometry(TRenderContextInfo& rci) override;

private:
    template <typename T> void SetShaping(T& field, T v);
    void BuildCap(bool top, bool inside, float angP, float angFrom, float stepH) const;

    float radius_ = 0.5f;
    int slices_ = 16, stacks_ = 16;
    TAngleLimit1 top_ = 90, bottom_ = -90;
    TAngleLimit2 start_ = 0, stop_ = 360;
    TCapType topCap_ = ctNone, bottomCap_ = ctNone;
};
