// The primitives: the dummy cube (the invisible grouping node that can show its bounds and compile its
// whole subtree into one display list) and the cube (the box with selectable faces and one texture
// copy per face).
#pragma once

#include "Source/GLScene.h"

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
