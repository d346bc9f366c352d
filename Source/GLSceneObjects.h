// Scene objects: the nodes of the scene graph, with their position, orientation and scale, their child
// lists, cached local, world and inverse world transforms, and the change reports that reach the scene.
//
// Seams for the scene and the render traversal:
// - Every call into the scene (change reports, the update bracket, light registration) goes through the
//   TGLScene operations declared in GLSceneRoot.h.
// - RenderNode, DrawContent, DrawChildren and ObtainGeometryList are the traversal's per-object steps;
//   they are declared here and implemented in GLSceneTraversal.cpp.
// - IsCameraObject tells the tree operations which nodes are cameras (they are destroyed first and
//   loaded under the scene's camera root); the camera class answers it.
#pragma once

#include "Source/GLMisc.h"
#include "Source/GLRenderContextInfo.h"
#include "Source/GLTexture.h"
#include "Source/VectorGeometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TGLScene;
class TGLListHandle;
class TPickGeometry;

enum TObjectStyleFlag {
    // Geometry is issued every frame by BuildGeometry instead of through a display list.
    osfImmediate,
    // After drawing, the state cache must be resynchronised.
    osfAltersStates,
    // Never removed by visibility culling.
    osfNeverCulled,
};
using TObjectStyle = TSet<TObjectStyleFlag>;

enum TNodeChange {
    ncTransform,    // local transform stale
    ncWorld,        // world transform stale
    ncInverseWorld, // inverse world transform stale
    ncGeometry,     // display list stale
};
using TNodeChanges = TSet<TNodeChange>;

using TGLProgressEvent = std::function<void(TObject* sender, double deltaTime, double newTime)>;

// The most slices or stacks a tessellated object takes from its content: one per degree of a whole turn.
// Finer steps move the outline of a sphere as tall as a 4K screen by less than a tenth of a pixel, while
// the vertices (and the display list holding them) grow with the product of the two counts.
constexpr std::int32_t kMaxTessellation = 360;
inline std::int32_t ClampTessellation(std::int32_t v, std::int32_t least) {
    return v < least ? least : (v > kMaxTessellation ? kMaxTessellation : v);
}

class TGLBaseSceneObject : public TGLCoordinatesUpdateAbleComponent {
    TABLETS_CLASS(TGLBaseSceneObject)
public:
    // Registered with `owner` (the component that created it, which only lists it); parentless.
    explicit TGLBaseSceneObject(TComponent* owner);
    // Cameras in the subtree go first, then the object leaves its parent and destroys its children.
    ~TGLBaseSceneObject() override;

    // A new object of the same class, registered with `owner`; copies use it for their children.
    virtual TGLBaseSceneObject* NewInstance(TComponent* owner) const { return new TGLBaseSceneObject(owner); }
    // Whether this node is a camera; the camera class answers true.
    virtual bool IsCameraObject() const { return false; }

    // ---- Coordinates and orientation
    TGLCoordinates& Position() const { return *position_; }
    TGLCoordinates& Direction() const { return *direction_; }
    TGLCoordinates& Up() const { return *up_; }
    TGLCoordinates& Scale() const { return *scale_; }
    // SetPoint with the source's x, y, z.
    void SetPosition(const TGLCoordinates& v);
    // Ignored when the source's x, y, z are all 0; else SetVector(x, y, z).
    void SetDirection(const TGLCoordinates& v);
    void SetUp(const TGLCoordinates& v);
    // The four floats, then a transform change.
    void SetScale(const TGLCoordinates& v);

    // The last angles set, in degrees within [-180, 180]. The orientation itself lives in Direction and
    // Up: setting an angle turns both about the current axes by the difference to the stored angle
    // (turn about Up, pitch about the right vector, roll about Direction); while loading only the
    // stored angle changes.
    float TurnAngle() const { return rotation_->Y(); }
    float PitchAngle() const { return rotation_->X(); }
    float RollAngle() const { return rotation_->Z(); }
    void SetTurnAngle(float degrees);
    void SetPitchAngle(float degrees);
    void SetRollAngle(float degrees);
    // A relative roll about the current Direction; the stored roll is derived from the new axes.
    void RollBy(float degrees);

    // cross(Up, Direction) and cross(Direction, Up).
    THomogVec4 LeftVector() const;
    THomogVec4 RightVector() const;

    // ---- Transforms (each rebuilds what is stale first)
    const TMatrix4x4& LocalTransform() const;
    const TMatrix4x4& WorldTransform() const;
    const TMatrix4x4& InverseWorldTransform() const;
    THomogVec4 WorldPosition() const { return WorldTransform()[3]; }
    THomogVec4 ScaledHalfExtents() const;
    float BoundingRadius() const { return vg::Length(ScaledHalfExtents()); }
    TNodeChanges Changes() const { return changes_; }
    // The camera applies its view without a display list and marks itself current this way.
    void ClearStructureChanged() { changes_.Exclude(ncGeometry); }

    // ---- State
    bool Visible() const { return visible_; }
    virtual void SetVisible(bool v);
    bool ShowAxes() const { return showAxes_; }
    void SetShowAxes(bool v);
    TGLObjectsSorting ObjectsSorting() const { return objectsSorting_; }
    void SetObjectsSorting(TGLObjectsSorting v);
    TGLVisibilityCulling VisibilityCulling() const { return visibilityCulling_; }
    void SetVisibilityCulling(TGLVisibilityCulling v);
    const TGLProgressEvent& OnProgress() const { return onProgress_; }
    void SetOnProgress(TGLProgressEvent v) { onProgress_ = std::move(v); }
    float TagFloat() const { return tagFloat_; }
    void SetTagFloat(float v) { tagFloat_ = v; }
    TObject* TagObject() const { return tagObject_; }
    void SetTagObject(TObject* v) { tagObject_ = v; }
    TObjectStyle ObjectStyle() const { return objectStyle_; }

    // ---- Overridable behaviour, in slot order
    virtual bool IsBlended() const { return false; }
    // The display list holding the geometry, compiled when missing or stale; 0 for objects without one.
    virtual unsigned ObtainGeometryList(TRenderContextInfo& rci);
    virtual THomogVec4 SortingPosition() const { return WorldPosition(); }
    virtual THomogVec4 UnscaledHalfExtents() const { return {0.5f, 0.5f, 0.5f, 0}; }
    // Whether all the object draws lies inside its box of UnscaledHalfExtents, so that a change of it
    // touches only the screen box of that; unknown kinds answer no (a change of them redraws everything).
    virtual bool DrawsWithinBounds() const { return false; }
    // The radius of a sphere around the local origin that holds all the object draws, where that is
    // tighter than its box (a sphere's own radius); 0 when the box is all that is known.
    virtual float UnscaledContentRadius() const { return 0; }
    // Whether the object and its descendants are drawn where their world transforms put them (not
    // around the eye).
    virtual bool KeepsWorldTransform() const { return true; }
    // p (world coordinates) inside the scaled box around the object.
    virtual bool ContainsPoint(const THomogVec4& p) const;
    // Against the sphere of BoundingRadius around WorldPosition (the nearest hit ahead of the start);
    // hitPoint and hitNormal may be null.
    virtual bool RayIntersect(const THomogVec4& rayStart, const THomogVec4& rayVector, THomogVec4* hitPoint,
                              THomogVec4* hitNormal) const;
    // Reports are held back until the matching EndUpdate, which reports once.
    virtual void BeginUpdate() { ++updateCount_; }
    virtual void EndUpdate();
    // Issues the geometry in the object's own frame; primitives override it.
    virtual void BuildGeometry(TRenderContextInfo&) {}
    virtual void DrawContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren);
    virtual void DrawChildren(int first, int last, TRenderContextInfo& rci);
    // The render step of this object and its subtree.
    void RenderNode(TRenderContextInfo& rci);

    // ---- Tree
    TGLBaseSceneObject* Parent() const { return parent_; }
    TGLScene* Scene() const { return scene_; }
    int Count() const { return static_cast<int>(children_.size()); }
    TGLBaseSceneObject* Children(int index) const { return children_.at(static_cast<std::size_t>(index)); }
    // Whether a child list exists (made with the first child; an emptied list stays).
    bool HasChildList() const { return hasChildList_; }
    int IndexOfChild(const TGLBaseSceneObject* child) const;
    // Own index in the parent's list, -1 without parent.
    int Index() const { return parent_ != nullptr ? parent_->IndexOfChild(this) : -1; }
    // Moves this object within its parent's list (index clamped).
    void SetChildIndex(int index);

    // Creates a T registered with this object's owner and appends (inserts first) it.
    template <typename T> T* AddNewChild() {
        auto* child = new T(Owner());
        AppendChild(child);
        return child;
    }
    template <typename T> T* AddNewChildFirst() {
        auto* child = new T(Owner());
        InsertChild(0, child);
        return child;
    }
    // The parent owns its children from here on. The child must not be in another object's list.
    virtual void AppendChild(TGLBaseSceneObject* child);
    virtual void InsertChild(int index, TGLBaseSceneObject* child);
    // Takes the child out (it is then no one's child; the caller or its owner component destroys it).
    // With keepChildren its children move up to this object.
    virtual void RemoveChild(TGLBaseSceneObject* child, bool keepChildren);
    virtual void MoveToParent(TGLBaseSceneObject* newParent);
    virtual void DeleteAllChildren();
    void SetScene(TGLScene* scene);
    // Releases the GPU objects of the subtree (display lists, texture names).
    virtual void FreeGpuResources();
    virtual void FreeGeometryList();
    // What BuildGeometry issued, as a geometry pick keeps it (GLPickGeometry.h); none until the first
    // pick that reaches the object, and none again after every structure change.
    TPickGeometry* PickGeometry() const { return pickGeometry_.get(); }
    void SetPickGeometry(std::unique_ptr<TPickGeometry> geometry);
    // What the geometry also depends on that no change report tells (a sky's stars move without one): a
    // geometry a pick took under another value is taken again. The same value for unchanged geometry.
    virtual std::uint64_t GeometryStamp() const { return 0; }

    // ---- Change reports
    // Marks the transforms stale here and below; reports only on the first change after a rebuild.
    void ReportTransformChange();
    // Marks the geometry stale; reports on the first change (every change for immediate objects).
    virtual void ReportStructureChange();
    void ReportChange(TObject* sender) override;
    void CoordinatesModified(TGLCoordinates* coords) override;
    void AdvanceTime(const TProgressStep& step) override;
    // Update count above 0, or being read from stored content.
    bool IsUpdating() const { return updateCount_ > 0 || IsReading(); }

    // ---- Persistence
    // From another scene object: its state, its transform taken apart, and copies of its children.
    void CopyFrom(const TPersistent& source) override;
    // End of loading: Position's W is made 1 (loaded positions may carry any W).
    void Loaded() override;
    // Storage hooks: the parent named in the content (a TGLScene puts the object under one of its roots),
    // the parent to store, and the children in index order.
    void SetParentComponent(TComponent* parent);
    TComponent* GetParentComponent() const;
    bool HasParent() const { return true; }
    void GetChildren(const std::function<void(TComponent*)>& proc) const;

protected:
    // An object taken out of the tree keeps its scene; when that scene is destroyed first, the object
    // forgets it here.
    void Notification(TComponent* component, TOperation operation) override;
    void IncludeStyle(TObjectStyleFlag flag) { objectStyle_.Include(flag); }
    void ExcludeStyle(TObjectStyleFlag flag) { objectStyle_.Exclude(flag); }
    // While set, coordinate edits made by the orientation code do not re-enter CoordinatesModified.
    class TOrientationBusy;

private:
    // The scene keeps the names; the last one it gave is kept here too, so that a pick finds it without a
    // lookup in the scene's table (which a frame has pushed out of the caches by the time a press comes).
    friend class TGLScene;
    std::uint32_t selectionNameHint_ = 0;

    void SetAngle(int axis, float degrees);
    void MarkWorldStale();
    void RebuildLocal() const;
    // The parent's frame counts for the world transforms (a scene root's does not).
    bool HasFramedParent() const;
    void DestroyChildren();

    // Caches, rebuilt on demand by the const queries; changes_ says which are stale.
    mutable TMatrix4x4 world_ = IdentityHmgMatrix;
    mutable TMatrix4x4 inverseWorld_ = IdentityHmgMatrix;
    mutable TMatrix4x4 local_ = IdentityHmgMatrix;
    TObjectStyle objectStyle_;
    // Absent until the geometry is first compiled.
    std::unique_ptr<TGLListHandle> listHandle_;
    std::unique_ptr<TPickGeometry> pickGeometry_;
    // The list was compiled while texture coordinates were routed nowhere (a selection pass): it holds
    // none, so it serves only while they still go nowhere.
    bool listWithoutTexCoords_ = false;
    std::unique_ptr<TGLCoordinates> position_, direction_, up_, scale_;
    mutable TNodeChanges changes_{ncTransform, ncWorld, ncInverseWorld, ncGeometry};
    TGLBaseSceneObject* parent_ = nullptr;
    TGLScene* scene_ = nullptr;
    // Owned. Plain pointers because an object is also listed by the component that created it, which
    // may destroy it first; a destroyed child takes itself out of this list.
    std::vector<TGLBaseSceneObject*> children_;
    bool hasChildList_ = false;
    bool visible_ = true;
    int updateCount_ = 0;
    bool showAxes_ = false;
    // x = pitch, y = turn, z = roll, degrees.
    std::unique_ptr<TGLCoordinates> rotation_;
    bool orientationBusy_ = false;
    TGLObjectsSorting objectsSorting_ = osInherited;
    TGLVisibilityCulling visibilityCulling_ = vcInherited;
    TGLProgressEvent onProgress_;
    TObject* tagObject_ = nullptr;
    float tagFloat_ = 0;
};

// A scene object with a material and a hint.
class TGLCustomSceneObject : public TGLBaseSceneObject {
    TABLETS_CLASS(TGLCustomSceneObject)
public:
    explicit TGLCustomSceneObject(TComponent* owner);
    ~TGLCustomSceneObject() override;
    TGLBaseSceneObject* NewInstance(TComponent* owner) const override {
        return new TGLCustomSceneObject(owner);
    }

    TGLMaterial& Material() const { return *material_; }
    // A copy of the given material, then a report.
    void SetMaterial(const TGLMaterial& v);
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& v) { hint_ = v; }

    bool IsBlended() const override { return material_->IsBlendingMaterial(); }
    void DrawContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;
    void FreeGpuResources() override;
    void CopyFrom(const TPersistent& source) override;
    void Loaded() override;

private:
    std::unique_ptr<TGLMaterial> material_;
    std::string hint_;
};

// The base of the cube and the sphere: a custom object that publishes its material.
class TGLSceneObject : public TGLCustomSceneObject {
    TABLETS_CLASS(TGLSceneObject)
public:
    using TGLCustomSceneObject::TGLCustomSceneObject;
    TGLBaseSceneObject* NewInstance(TComponent* owner) const override { return new TGLSceneObject(owner); }
};

// Draws without applying its material.
class TGLImmaterialSceneObject : public TGLCustomSceneObject {
    TABLETS_CLASS(TGLImmaterialSceneObject)
public:
    using TGLCustomSceneObject::TGLCustomSceneObject;
    TGLBaseSceneObject* NewInstance(TComponent* owner) const override {
        return new TGLImmaterialSceneObject(owner);
    }
    void DrawContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;
};

enum TGLCameraInvarianceMode { cimNone, cimPosition, cimOrientation };

// Can be drawn around the eye (cimPosition) or fixed to the eye's axes (cimOrientation) whatever the
// camera does; the base of the dummy cube and the sky dome.
class TGLCameraInvariantObject : public TGLImmaterialSceneObject {
    TABLETS_CLASS(TGLCameraInvariantObject)
public:
    using TGLImmaterialSceneObject::TGLImmaterialSceneObject;
    TGLBaseSceneObject* NewInstance(TComponent* owner) const override {
        return new TGLCameraInvariantObject(owner);
    }

    TGLCameraInvarianceMode CamInvarianceMode() const { return camInvarianceMode_; }
    void SetCamInvarianceMode(TGLCameraInvarianceMode v);
    bool KeepsWorldTransform() const override { return camInvarianceMode_ == cimNone; }
    void DrawContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;
    void CopyFrom(const TPersistent& source) override;

private:
    TGLCameraInvarianceMode camInvarianceMode_ = cimNone;
};

// One of the two roots a scene owns; draws nothing of its own. Its owner must be a TGLScene.
class TGLSceneRootObject : public TGLBaseSceneObject {
    TABLETS_CLASS(TGLSceneRootObject)
public:
    explicit TGLSceneRootObject(TComponent* owner);
    TGLBaseSceneObject* NewInstance(TComponent* owner) const override {
        return new TGLSceneRootObject(owner);
    }
};
