// Scene objects: coordinates and orientation, transforms, tree operations, change reports, copies.
#include "Source/GLSceneObjects.h"

#include "Source/GLContext.h"
#include "Source/GLPickGeometry.h"
#include "Source/GLSceneRoot.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

// The right vector used to rebuild one axis from the other. When Direction and Up are (nearly)
// parallel their cross product says nothing, so the world's z, then x, axis stands in.
THomogVec4 FindRight(const THomogVec4& direction, const THomogVec4& up) {
    THomogVec4 r = vg::Cross(direction, up);
    if (vg::Length(r) < 1e-5f) r = vg::Cross(ZHmgVector, up);
    if (vg::Length(r) < 1e-5f) r = vg::Cross(XHmgVector, up);
    return r;
}

// Closes a scene's update bracket also when the bracketed work raises.
class TSceneUpdate {
public:
    explicit TSceneUpdate(TGLScene* scene) : scene_(scene) {
        if (scene_ != nullptr) scene_->BeginUpdate();
    }
    ~TSceneUpdate() {
        if (scene_ != nullptr) scene_->EndUpdate();
    }
    TSceneUpdate(const TSceneUpdate&) = delete;
    TSceneUpdate& operator=(const TSceneUpdate&) = delete;

private:
    TGLScene* scene_;
};

} // namespace

// Set for the duration of an orientation change and cleared also when it raises.
class TGLBaseSceneObject::TOrientationBusy {
public:
    explicit TOrientationBusy(bool& flag) : flag_(flag) { flag_ = true; }
    ~TOrientationBusy() { flag_ = false; }
    TOrientationBusy(const TOrientationBusy&) = delete;
    TOrientationBusy& operator=(const TOrientationBusy&) = delete;

private:
    bool& flag_;
};

// ---- Creation and destruction
// ------------------------------------------------------------------------------

TGLBaseSceneObject::TGLBaseSceneObject(TComponent* owner) : TGLCoordinatesUpdateAbleComponent(owner) {
    position_ = std::make_unique<TGLCoordinates>(this, THomogVec4{0, 0, 0, 1}, ckPoint);
    direction_ = std::make_unique<TGLCoordinates>(this, ZHmgVector, ckVector);
    up_ = std::make_unique<TGLCoordinates>(this, YHmgVector, ckVector);
    scale_ = std::make_unique<TGLCoordinates>(this, THomogVec4{1, 1, 1, 0}, ckVector);
    rotation_ = std::make_unique<TGLCoordinates>(this, THomogVec4{}, ckVector);
}

TGLBaseSceneObject::~TGLBaseSceneObject() {
    if (parent_ != nullptr) parent_->RemoveChild(this, false);
    DeleteAllChildren();
}

// ---- Coordinates and orientation
// ---------------------------------------------------------------------------

void TGLBaseSceneObject::SetPosition(const TGLCoordinates& v) {
    position_->SetPoint(v.X(), v.Y(), v.Z());
}

void TGLBaseSceneObject::SetDirection(const TGLCoordinates& v) {
    if (v.X() == 0 && v.Y() == 0 && v.Z() == 0) return;
    direction_->SetVector(v.X(), v.Y(), v.Z());
}

void TGLBaseSceneObject::SetUp(const TGLCoordinates& v) {
    if (v.X() == 0 && v.Y() == 0 && v.Z() == 0) return;
    up_->SetVector(v.X(), v.Y(), v.Z());
}

void TGLBaseSceneObject::SetScale(const TGLCoordinates& v) {
    scale_->SetRaw(v.Value());
    ReportTransformChange();
}

void TGLBaseSceneObject::SetTurnAngle(float degrees) {
    SetAngle(1, degrees);
}
void TGLBaseSceneObject::SetPitchAngle(float degrees) {
    SetAngle(0, degrees);
}
void TGLBaseSceneObject::SetRollAngle(float degrees) {
    SetAngle(2, degrees);
}

void TGLBaseSceneObject::SetAngle(int axis, float degrees) {
    THomogVec4 angles = rotation_->Value();
    const float stored = angles[axis];
    if (degrees == stored) return;
    if (!IsLoading()) {
        // Loaded content carries Direction and Up explicitly; only a live change turns them.
        TOrientationBusy busy(orientationBusy_);
        const THomogVec4 around = axis == 1 ? up_->Value() : axis == 0 ? RightVector() : direction_->Value();
        // The row-vector rotation turns by minus its angle, so (stored - new) turns by (new - stored).
        const auto theta = static_cast<float>(vg::DegToRad(static_cast<double>(stored) - degrees));
        const TMatrix4x4 m = vg::RotationMatrix(vg::Affine(around), theta);
        up_->SetRaw(vg::Normalize(vg::Transform(up_->Value(), m)));
        direction_->SetRaw(vg::Normalize(vg::Transform(direction_->Value(), m)));
        ReportTransformChange();
    }
    angles[axis] = vg::NormalizeDegAngle(degrees);
    rotation_->SetRaw(angles);
}

void TGLBaseSceneObject::RollBy(float degrees) {
    {
        TOrientationBusy busy(orientationBusy_);
        const float theta = vg::DegToRadF(degrees);
        const TAffineVec3 axis = direction_->AsAffine();
        up_->Rotate(axis, theta);
        up_->Normalize();
        direction_->Rotate(axis, theta);
        direction_->Normalize();
        // The stored roll is read back from the right vector's elevation.
        const THomogVec4 r = vg::Cross(direction_->Value(), up_->Value());
        double roll = -vg::RadToDeg(std::atan2(static_cast<double>(r.y), vg::Length(r.x, r.z)));
        if (r.x < 0) roll = (r.y >= 0) ? -180.0 - roll : 180.0 - roll;
        THomogVec4 angles = rotation_->Value();
        angles.z = static_cast<float>(roll);
        rotation_->SetRaw(angles);
    }
    ReportTransformChange();
}

THomogVec4 TGLBaseSceneObject::LeftVector() const {
    return vg::Cross(up_->Value(), direction_->Value());
}

THomogVec4 TGLBaseSceneObject::RightVector() const {
    return vg::Cross(direction_->Value(), up_->Value());
}

void TGLBaseSceneObject::CoordinatesModified(TGLCoordinates* coords) {
    if (orientationBusy_) return;
    {
        TOrientationBusy busy(orientationBusy_);
        // Direction and Up stay unit length and orthogonal: the one edited wins, the other is rebuilt.
        if (coords == direction_.get()) {
            THomogVec4 d = direction_->Value();
            if (vg::Length(d) == 0) d = ZHmgVector;
            d = vg::Normalize(d);
            const THomogVec4 r = FindRight(d, up_->Value());
            direction_->SetRaw(d);
            up_->SetRaw(vg::Normalize(vg::Cross(r, d)));
        } else if (coords == up_.get()) {
            THomogVec4 u = up_->Value();
            if (vg::Length(u) == 0) u = YHmgVector;
            u = vg::Normalize(u);
            const THomogVec4 r = FindRight(direction_->Value(), u);
            up_->SetRaw(u);
            direction_->SetRaw(vg::Normalize(vg::Cross(u, r)));
        }
    }
    ReportTransformChange();
}

// ---- Transforms
// --------------------------------------------------------------------------------------------

void TGLBaseSceneObject::RebuildLocal() const {
    const THomogVec4& s = scale_->Value();
    local_[0] = vg::Scale(LeftVector(), s.x);
    local_[1] = vg::Scale(up_->Value(), s.y);
    local_[2] = vg::Scale(direction_->Value(), s.z);
    local_[3] = position_->Value();
    changes_.Exclude(ncTransform);
    changes_.Include(ncWorld).Include(ncInverseWorld);
}

const TMatrix4x4& TGLBaseSceneObject::LocalTransform() const {
    if (changes_.Contains(ncTransform)) RebuildLocal();
    return local_;
}

bool TGLBaseSceneObject::HasFramedParent() const {
    // A root's frame is the world's, whatever transform the root itself carries: both the world transform
    // and its inverse must see it so, or they stop being each other's inverse.
    return parent_ != nullptr && dynamic_cast<const TGLSceneRootObject*>(parent_) == nullptr;
}

const TMatrix4x4& TGLBaseSceneObject::WorldTransform() const {
    if (!changes_.Contains(ncWorld)) return world_;
    const TMatrix4x4& local = LocalTransform();
    if (!HasFramedParent())
        world_ = local;
    else
        world_ = vg::Multiply(local, parent_->WorldTransform());
    changes_.Exclude(ncWorld);
    changes_.Include(ncInverseWorld);
    return world_;
}

const TMatrix4x4& TGLBaseSceneObject::InverseWorldTransform() const {
    if (!changes_.Contains(ncInverseWorld)) return inverseWorld_;
    if (scale_->Value() == THomogVec4{1, 1, 1, 0}) {
        // Unscaled: the local part inverts by transposition, no general inversion needed.
        const TMatrix4x4 localInverse = vg::RigidInverse(LocalTransform());
        inverseWorld_ =
            HasFramedParent() ? vg::Multiply(parent_->InverseWorldTransform(), localInverse) : localInverse;
    } else {
        inverseWorld_ = vg::GeneralInverse(WorldTransform());
    }
    changes_.Exclude(ncInverseWorld);
    return inverseWorld_;
}

THomogVec4 TGLBaseSceneObject::ScaledHalfExtents() const {
    const THomogVec4 h = UnscaledHalfExtents();
    const THomogVec4& s = scale_->Value();
    return {h.x * s.x, h.y * s.y, h.z * s.z, h.w * s.w};
}

bool TGLBaseSceneObject::ContainsPoint(const THomogVec4& p) const {
    const THomogVec4 local = vg::Transform(p, InverseWorldTransform());
    const THomogVec4 h = ScaledHalfExtents();
    const THomogVec4& s = scale_->Value();
    return std::fabs(local.x * s.x) <= h.x && std::fabs(local.y * s.y) <= h.y &&
           std::fabs(local.z * s.z) <= h.z;
}

bool TGLBaseSceneObject::RayIntersect(const THomogVec4& rayStart, const THomogVec4& rayVector,
                                      THomogVec4* hitPoint, THomogVec4* hitNormal) const {
    const THomogVec4 centre = WorldPosition();
    const double radius = BoundingRadius();
    const THomogVec4 d = vg::scalar::Normalize(rayVector);
    const THomogVec4 m = vg::scalar::Subtract(rayStart, centre);
    const double b = vg::Dot(m, d);
    const double c = static_cast<double>(vg::Dot(m, m)) - radius * radius;
    // Outside the sphere and heading away from it.
    if (c > 0 && b > 0) return false;
    const double disc = b * b - c;
    if (disc < 0) return false;
    double t = -b - std::sqrt(disc);
    if (t < 0) t = -b + std::sqrt(disc);
    const THomogVec4 hit = vg::Add(vg::Homog(vg::Affine(rayStart), 1), vg::Scale(d, static_cast<float>(t)));
    if (hitPoint != nullptr) *hitPoint = hit;
    if (hitNormal != nullptr) *hitNormal = vg::scalar::Normalize(vg::scalar::Subtract(hit, centre));
    return true;
}

// ---- State
// -------------------------------------------------------------------------------------------------

void TGLBaseSceneObject::SetVisible(bool v) {
    if (v == visible_) return;
    visible_ = v;
    ReportChange(this);
}

void TGLBaseSceneObject::SetShowAxes(bool v) {
    if (v == showAxes_) return;
    showAxes_ = v;
    ReportChange(this);
}

void TGLBaseSceneObject::SetObjectsSorting(TGLObjectsSorting v) {
    if (v == objectsSorting_) return;
    objectsSorting_ = v;
    ReportChange(this);
}

void TGLBaseSceneObject::SetVisibilityCulling(TGLVisibilityCulling v) {
    if (v == visibilityCulling_) return;
    visibilityCulling_ = v;
    ReportChange(this);
}

void TGLBaseSceneObject::EndUpdate() {
    Assert(updateCount_ > 0, "Unbalanced Begin/EndUpdate");
    if (--updateCount_ == 0) ReportChange(this);
}

// The render traversal's per-object steps (RenderNode, DrawContent, DrawChildren, ObtainGeometryList)
// live in GLSceneTraversal.cpp.

// ---- Tree
// --------------------------------------------------------------------------------------------------

int TGLBaseSceneObject::IndexOfChild(const TGLBaseSceneObject* child) const {
    const auto it = std::find(children_.begin(), children_.end(), child);
    return it == children_.end() ? -1 : static_cast<int>(it - children_.begin());
}

void TGLBaseSceneObject::SetChildIndex(int index) {
    if (parent_ == nullptr) return;
    index = std::clamp(index, 0, parent_->Count() - 1);
    if (index == Index()) return;
    TGLBaseSceneObject* parent = parent_;
    TSceneUpdate update(scene_);
    parent->RemoveChild(this, false);
    parent->InsertChild(index, this);
}

void TGLBaseSceneObject::AppendChild(TGLBaseSceneObject* child) {
    Assert(child != nullptr && child->parent_ == nullptr);
    if (scene_ != nullptr) scene_->AddLights(child);
    hasChildList_ = true;
    children_.push_back(child);
    child->parent_ = this;
    child->SetScene(scene_);
    ReportTransformChange();
    child->ReportTransformChange();
}

void TGLBaseSceneObject::InsertChild(int index, TGLBaseSceneObject* child) {
    Assert(child != nullptr);
    hasChildList_ = true;
    if (child->parent_ != nullptr) child->parent_->RemoveChild(child, false);
    index = std::clamp(index, 0, Count());
    children_.insert(children_.begin() + index, child);
    child->parent_ = this;
    // Display lists and texture names belong to the old scene's context.
    if (child->scene_ != scene_) child->FreeGpuResources();
    child->SetScene(scene_);
    if (scene_ != nullptr) scene_->AddLights(child);
    child->ReportTransformChange();
}

void TGLBaseSceneObject::RemoveChild(TGLBaseSceneObject* child, bool keepChildren) {
    if (child == nullptr || child->parent_ != this) return;
    const auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) return;
    if (scene_ != nullptr) scene_->RemoveLights(child);
    if (child->Owner() == this) RemoveComponent(child);
    children_.erase(it);
    child->parent_ = nullptr;
    if (keepChildren) {
        BeginUpdate();
        while (child->Count() > 0)
            child->Children(0)->MoveToParent(this);
        EndUpdate();
    } else {
        ReportChange(this);
    }
}

void TGLBaseSceneObject::MoveToParent(TGLBaseSceneObject* newParent) {
    if (parent_ != nullptr) parent_->RemoveChild(this, false);
    if (newParent != nullptr)
        newParent->AppendChild(this);
    else
        SetScene(nullptr);
}

namespace {

// Cameras refer to other objects (their targets) and are torn down before anything else in a subtree;
// their own children stay, moved up to the camera's parent.
void DeleteCamerasIn(TGLBaseSceneObject* node) {
    for (int i = node->Count() - 1; i >= 0; --i) {
        if (i >= node->Count()) continue;
        TGLBaseSceneObject* child = node->Children(i);
        DeleteCamerasIn(child);
        if (child->IsCameraObject()) {
            node->RemoveChild(child, true);
            delete child;
        }
    }
}

} // namespace

void TGLBaseSceneObject::DeleteAllChildren() {
    DeleteCamerasIn(this);
    if (scene_ != nullptr) scene_->RemoveLights(this);
    while (!children_.empty()) {
        TGLBaseSceneObject* child = children_.back();
        children_.pop_back();
        child->parent_ = nullptr;
        delete child;
    }
}

void TGLBaseSceneObject::DestroyChildren() {
    while (!children_.empty()) {
        TGLBaseSceneObject* child = children_.back();
        if (scene_ != nullptr) scene_->RemoveLights(child);
        children_.pop_back();
        child->parent_ = nullptr;
        delete child;
    }
}

void TGLBaseSceneObject::SetScene(TGLScene* scene) {
    if (scene == scene_) return;
    if (scene_ != nullptr) FreeGpuResources();
    scene_ = scene;
    if (scene_ != nullptr) scene_->FreeNotification(this);
    for (TGLBaseSceneObject* child : children_)
        child->SetScene(scene);
}

void TGLBaseSceneObject::Notification(TComponent* component, TOperation operation) {
    // Its GPU names went with the scene's contexts; only the reference is left to drop.
    if (operation == opRemove && component != nullptr && component == scene_) scene_ = nullptr;
    TGLCoordinatesUpdateAbleComponent::Notification(component, operation);
}

void TGLBaseSceneObject::FreeGpuResources() {
    for (TGLBaseSceneObject* child : children_)
        child->FreeGpuResources();
    FreeGeometryList();
}

void TGLBaseSceneObject::FreeGeometryList() {
    if (listHandle_ != nullptr) listHandle_->ReleaseHandle();
    pickGeometry_.reset();
}

void TGLBaseSceneObject::SetPickGeometry(std::unique_ptr<TPickGeometry> geometry) {
    pickGeometry_ = std::move(geometry);
}

// ---- Change reports
// ----------------------------------------------------------------------------------------

void TGLBaseSceneObject::MarkWorldStale() {
    changes_.Include(ncWorld).Include(ncInverseWorld);
    for (TGLBaseSceneObject* child : children_)
        child->MarkWorldStale();
}

void TGLBaseSceneObject::ReportTransformChange() {
    // Already stale: whoever rebuilds it will see every change since, and the scene already knows.
    if (changes_.Contains(ncTransform)) return;
    changes_.Include(ncTransform);
    MarkWorldStale();
    if (!IsLoading()) ReportChange(this);
}

void TGLBaseSceneObject::ReportStructureChange() {
    // Every change, also the ones after the first: the next pick takes the geometry again.
    pickGeometry_.reset();
    if (!changes_.Contains(ncGeometry)) {
        changes_.Include(ncGeometry);
        ReportChange(this);
    } else if (objectStyle_.Contains(osfImmediate)) {
        // Immediate geometry is rebuilt every frame anyway, so every change needs a frame.
        ReportChange(this);
    }
}

void TGLBaseSceneObject::ReportChange(TObject*) {
    if (scene_ != nullptr && !IsUpdating()) scene_->ReportChange(this);
}

void TGLBaseSceneObject::AdvanceTime(const TProgressStep& step) {
    for (int i = Count() - 1; i >= 0; --i)
        Children(i)->AdvanceTime(step);
    if (onProgress_) onProgress_(this, step.deltaTime, step.newTime);
}

// ---- Persistence
// -------------------------------------------------------------------------------------------

void TGLBaseSceneObject::CopyFrom(const TPersistent& source) {
    const auto* other = dynamic_cast<const TGLBaseSceneObject*>(&source);
    if (other == nullptr) {
        TGLCoordinatesUpdateAbleComponent::CopyFrom(source);
        return;
    }
    if (other == this) return;
    // Everything is taken from the source before this object's children go: the source may be one of
    // them, or lie below one.
    std::vector<std::unique_ptr<TGLBaseSceneObject>> copies;
    for (const TGLBaseSceneObject* source : other->children_) {
        std::unique_ptr<TGLBaseSceneObject> copy(source->NewInstance(Owner()));
        // A class that does not make its own kind would silently turn into its base here.
        Assert(std::string_view(copy->ClassName()) == source->ClassName());
        copy->CopyFrom(*source);
        copies.push_back(std::move(copy));
    }
    TGLScene* const scene = other->scene_;
    const TGLProgressEvent onProgress = other->onProgress_;
    const std::int32_t tag = other->Tag();
    const float tagFloat = other->tagFloat_;
    FreeGpuResources();
    visible_ = other->visible_;
    // The source's transform, taken apart into the properties that build it.
    const TMatrix4x4& m = other->LocalTransform();
    direction_->SetRaw(vg::Normalize(m[2]));
    up_->SetRaw(vg::Normalize(m[1]));
    scale_->SetRaw({vg::Length(m[0]), vg::Length(m[1]), vg::Length(m[2]), 0});
    position_->SetRaw(m[3]);
    showAxes_ = other->showAxes_;
    objectsSorting_ = other->objectsSorting_;
    visibilityCulling_ = other->visibilityCulling_;
    rotation_->SetRaw(other->rotation_->Value());
    // The old children give their lights back to the scene that registered them, before the source's
    // scene is taken; later would leave that scene holding destroyed lights.
    DestroyChildren();
    SetScene(scene);
    {
        TSceneUpdate update(scene_);
        for (std::unique_ptr<TGLBaseSceneObject>& copy : copies)
            AppendChild(copy.release());
    }
    onProgress_ = onProgress;
    SetTag(tag);
    tagFloat_ = tagFloat;
    changes_.Exclude(ncTransform);
    ReportTransformChange();
}

void TGLBaseSceneObject::Loaded() {
    TGLCoordinatesUpdateAbleComponent::Loaded();
    position_->SetW(1);
}

void TGLBaseSceneObject::SetParentComponent(TComponent* parent) {
    if (auto* scene = dynamic_cast<TGLScene*>(parent)) {
        (IsCameraObject() ? scene->Cameras() : scene->Objects()).AppendChild(this);
    } else if (auto* object = dynamic_cast<TGLBaseSceneObject*>(parent)) {
        object->AppendChild(this);
    }
}

TComponent* TGLBaseSceneObject::GetParentComponent() const {
    // Objects directly under a root are stored as children of the scene.
    if (parent_ != nullptr && dynamic_cast<const TGLSceneRootObject*>(parent_) != nullptr)
        return parent_->Owner();
    return parent_;
}

void TGLBaseSceneObject::GetChildren(const std::function<void(TComponent*)>& proc) const {
    for (TGLBaseSceneObject* child : children_)
        proc(child);
}

// ---- TGLCustomSceneObject
// ----------------------------------------------------------------------------------

TGLCustomSceneObject::TGLCustomSceneObject(TComponent* owner) : TGLBaseSceneObject(owner) {
    material_ = std::make_unique<TGLMaterial>(this);
}

TGLCustomSceneObject::~TGLCustomSceneObject() = default;

void TGLCustomSceneObject::SetMaterial(const TGLMaterial& v) {
    material_->CopyFrom(v);
    ReportChange(this);
}

void TGLCustomSceneObject::FreeGpuResources() {
    TGLBaseSceneObject::FreeGpuResources();
    material_->ReleaseTextureHandle();
}

void TGLCustomSceneObject::CopyFrom(const TPersistent& source) {
    // Own values first: the base's copy destroys this object's children, which may hold the source.
    if (const auto* other = dynamic_cast<const TGLCustomSceneObject*>(&source);
        other != nullptr && other != this) {
        material_->CopyFrom(*other->material_);
        hint_ = other->hint_;
    }
    TGLBaseSceneObject::CopyFrom(source);
}

void TGLCustomSceneObject::Loaded() {
    TGLBaseSceneObject::Loaded();
    material_->Loaded();
}

// ---- TGLCameraInvariantObject
// ------------------------------------------------------------------------------

void TGLCameraInvariantObject::SetCamInvarianceMode(TGLCameraInvarianceMode v) {
    if (v == camInvarianceMode_) return;
    camInvarianceMode_ = v;
    ReportChange(this);
}

void TGLCameraInvariantObject::CopyFrom(const TPersistent& source) {
    // Own values first, as every scene object copies: the source may lie among the children that go.
    if (const auto* other = dynamic_cast<const TGLCameraInvariantObject*>(&source))
        camInvarianceMode_ = other->camInvarianceMode_;
    TGLImmaterialSceneObject::CopyFrom(source);
}

// ---- TGLSceneRootObject
// ------------------------------------------------------------------------------------

namespace {

TGLScene* RequireScene(TComponent* owner) {
    auto* scene = dynamic_cast<TGLScene*>(owner);
    Assert(scene != nullptr);
    return scene;
}

} // namespace

TGLSceneRootObject::TGLSceneRootObject(TComponent* owner) : TGLBaseSceneObject(RequireScene(owner)) {
    IncludeStyle(osfImmediate);
    SetScene(static_cast<TGLScene*>(owner));
}
