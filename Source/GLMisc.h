// The change-report chain and the change-reporting coordinates.
//
// A change travels upward, each step passing itself as the sender: coordinates and colours report to
// their owner, a material to its scene object, an object to its scene, the scene to its buffers, a buffer
// to its viewer, which repaints. The classes here do no suppression of their own: scene objects and the
// scene drop reports while they load or sit inside a BeginUpdate/EndUpdate bracket.
#pragma once

#include "Source/Base/PersistentClasses.h"
#include "Source/VectorGeometry.h"
#include "Toolkit/Classes.h"

#include <functional>

// The argument of AdvanceTime: seconds since the previous step, and the current time in seconds.
struct TProgressStep {
    double deltaTime = 0;
    double newTime = 0;
};

// A persistent part of something bigger (coordinates, colours, materials, textures): it knows its owner
// and tells it about every change.
class TGLUpdateAbleObject : public TPersistent {
    TABLETS_CLASS(TGLUpdateAbleObject)
public:
    explicit TGLUpdateAbleObject(TPersistent* owner) : owner_(owner) {}
    TGLUpdateAbleObject(const TGLUpdateAbleObject&) = delete;
    TGLUpdateAbleObject& operator=(const TGLUpdateAbleObject&) = delete;

    TPersistent* Owner() const { return owner_; }
    // Name paths of stored properties run through the owner.
    TPersistent* GetOwner() const override { return owner_; }

    // Passes the change to the owner (an update-able object or component), then calls ChangeCallback.
    // Without an owner nothing at all happens, the callback included.
    virtual void ReportChange(TObject* sender);

    const TNotifyEvent& ChangeCallback() const { return changeCallback_; }
    void SetChangeCallback(TNotifyEvent callback) { changeCallback_ = std::move(callback); }

private:
    TPersistent* owner_;
    TNotifyEvent changeCallback_;
};

// A component that takes part in time-based progression.
class TGLCadenceAbleComponent : public TComponent {
    TABLETS_CLASS(TGLCadenceAbleComponent)
public:
    using TComponent::TComponent;
    virtual void AdvanceTime(const TProgressStep&) {}
};

// A component that passes changes up to its owner component.
class TGLUpdateAbleComponent : public TGLCadenceAbleComponent {
    TABLETS_CLASS(TGLUpdateAbleComponent)
public:
    using TGLCadenceAbleComponent::TGLCadenceAbleComponent;
    // Forwards to the owner component when that one reports changes too; scene objects and the scene
    // override it.
    virtual void ReportChange(TObject* sender);
};

class TGLCoordinates;

// A component whose own coordinates tell it directly what changed (every scene object is one).
class TGLCoordinatesUpdateAbleComponent : public TGLUpdateAbleComponent {
    TABLETS_CLASS(TGLCoordinatesUpdateAbleComponent)
public:
    using TGLUpdateAbleComponent::TGLUpdateAbleComponent;
    virtual void CoordinatesModified(TGLCoordinates* coords) = 0;
};

// What a coordinates holder stands for: SetPoint and SetVector refuse the other kind, SetValue forces w.
enum TGLCoordinatesKind { ckPoint, ckVector, ckFree };

// Four floats, a point or a direction, reporting every change to its owner. Stored as the 16-byte raw
// property "Coordinates" (X, Y, Z, W as little-endian float32), read without any report or kind
// adjustment, which is how loading places objects without recomputing anything.
class TGLCoordinates : public TGLUpdateAbleObject {
    TABLETS_CLASS(TGLCoordinates)
public:
    TGLCoordinates(TPersistent* owner, const THomogVec4& initial, TGLCoordinatesKind kind);

    void DefineProperties(TFiler& filer) override;
    // From another TGLCoordinates: the four floats, without a report. Anything else fails with
    // "Cannot assign a %s to a %s".
    void CopyFrom(const TPersistent& source) override;
    // A scene object owner hears about the change through CoordinatesModified and nothing else; any
    // other owner gets the ordinary report.
    void ReportChange(TObject* sender) override;

    TGLCoordinatesKind Kind() const { return kind_; }
    const THomogVec4& Value() const { return value_; }
    // The four floats, for the OpenGL calls that take them as they are.
    const float* AsAddress() const { return &value_.x; }
    TAffineVec3 AsAffine() const { return vg::Affine(value_); }

    float X() const { return value_.x; }
    float Y() const { return value_.y; }
    float Z() const { return value_.z; }
    float W() const { return value_.w; }
    // Each stores its component and reports, even when the value is unchanged.
    void SetX(float v);
    void SetY(float v);
    void SetZ(float v);
    void SetW(float v);

    // Copies the four floats without a report.
    void SetRaw(const THomogVec4& v) { value_ = v; }
    // (x, y, z, 0) or (x, y, z, w); an assertion failure on a point holder.
    void SetVector(float x, float y, float z);
    void SetVector(float x, float y, float z, float w);
    // (x, y, z, 1); an assertion failure on a vector holder.
    void SetPoint(float x, float y, float z);
    // v, with w forced to 1 for a point and to 0 for a vector.
    void SetValue(const THomogVec4& v);
    // Unit length over x, y, z; w = 0.
    void Normalize();
    // value . RotationMatrix(axis, angle): turns by -angle in the right-hand sense. Radians.
    void Rotate(const TAffineVec3& axis, float angle);
    float Length() const { return vg::Length(value_); }

private:
    THomogVec4 value_;
    TGLCoordinatesKind kind_;
};

// Coordinates whose W is a published property of its own (texture mapping planes).
class TGLCoordinates4 : public TGLCoordinates {
    TABLETS_CLASS(TGLCoordinates4)
public:
    using TGLCoordinates::TGLCoordinates;
};
