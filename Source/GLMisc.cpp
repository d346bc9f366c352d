// The change-report chain and the change-reporting coordinates.
#include "Source/GLMisc.h"

// ---- Change reports
// ----------------------------------------------------------------------------------------

void TGLUpdateAbleObject::ReportChange(TObject*) {
    // Without an owner the callback is skipped too, so a detached object reports to no one.
    if (owner_ == nullptr) return;
    // An owner of any other type hears nothing, but the callback below still runs.
    if (auto* object = dynamic_cast<TGLUpdateAbleObject*>(owner_))
        object->ReportChange(this);
    else if (auto* component = dynamic_cast<TGLUpdateAbleComponent*>(owner_))
        component->ReportChange(this);
    // The callback runs only after the whole owner chain above has been told.
    if (changeCallback_) changeCallback_(this);
}

// Any other owner, or no owner, ends the chain here.
void TGLUpdateAbleComponent::ReportChange(TObject*) {
    if (auto* owner = dynamic_cast<TGLUpdateAbleComponent*>(Owner())) owner->ReportChange(this);
}

// ---- TGLCoordinates
// ----------------------------------------------------------------------------------------

TGLCoordinates::TGLCoordinates(TPersistent* owner, const THomogVec4& initial, TGLCoordinatesKind kind)
    : TGLUpdateAbleObject(owner), value_(initial), kind_(kind) {}

void TGLCoordinates::DefineProperties(TFiler& filer) {
    filer.DefineBinaryProperty(
        "Coordinates", [this](TStream& s) { ReadFloatsLE(s, &value_.x, 4); },
        [this](TStream& s) { WriteFloatsLE(s, &value_.x, 4); }, true);
}

// Only the four floats are copied: there is no report and no point/vector adjustment of w, so a
// copy between holders of different kinds keeps w unchanged.
void TGLCoordinates::CopyFrom(const TPersistent& source) {
    if (const auto* other = dynamic_cast<const TGLCoordinates*>(&source)) {
        value_ = other->value_;
        return;
    }
    TGLUpdateAbleObject::CopyFrom(source);
}

// A scene object owner gets only CoordinatesModified, so neither the ordinary report chain nor
// this holder's change callback runs.
void TGLCoordinates::ReportChange(TObject* sender) {
    if (auto* owner = dynamic_cast<TGLCoordinatesUpdateAbleComponent*>(Owner())) {
        owner->CoordinatesModified(this);
        return;
    }
    TGLUpdateAbleObject::ReportChange(sender);
}

// No kind check is made here: SetW(0.5) on a point holder stores 0.5 and reports.
void TGLCoordinates::SetX(float v) {
    value_.x = v;
    ReportChange(this);
}

void TGLCoordinates::SetY(float v) {
    value_.y = v;
    ReportChange(this);
}

void TGLCoordinates::SetZ(float v) {
    value_.z = v;
    ReportChange(this);
}

void TGLCoordinates::SetW(float v) {
    value_.w = v;
    ReportChange(this);
}

void TGLCoordinates::SetVector(float x, float y, float z) {
    SetVector(x, y, z, 0.0f);
}

void TGLCoordinates::SetVector(float x, float y, float z, float w) {
    // Only for a vector or free holder; the three-argument overload passes w as 0.
    Assert(kind_ != ckPoint);
    value_ = {x, y, z, w};
    ReportChange(this);
}

void TGLCoordinates::SetPoint(float x, float y, float z) {
    Assert(kind_ != ckVector);
    value_ = {x, y, z, 1.0f};
    ReportChange(this);
}

// For example, a point holder given (1, 2, 3, 0) stores (1, 2, 3, 1), while a free holder keeps w
// as given.
void TGLCoordinates::SetValue(const THomogVec4& v) {
    value_ = v;
    if (kind_ == ckPoint)
        value_.w = 1.0f;
    else if (kind_ == ckVector)
        value_.w = 0.0f;
    ReportChange(this);
}

void TGLCoordinates::Normalize() {
    value_ = vg::Normalize(value_);
    ReportChange(this);
}

void TGLCoordinates::Rotate(const TAffineVec3& axis, float angle) {
    value_ = vg::Transform(value_, vg::RotationMatrix(axis, angle));
    ReportChange(this);
}
