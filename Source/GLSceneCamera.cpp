// The camera: properties, projection styles, the view with and without a target, the field of view.
#include "Source/GLSceneCamera.h"

#include "Source/GLSceneRoot.h"
#include "Source/OpenGLEntryPoints.h"

#include <algorithm>
#include <cmath>

TGLCamera::TGLCamera(TComponent* owner) : TGLBaseSceneObject(owner) {
    Direction().SetRaw({0, 0, -1, 0});
}

TGLCamera::~TGLCamera() {
    SetTargetObject(nullptr);
    if (Scene() != nullptr && Scene()->CurrentCamera() == this) Scene()->SetCurrentCamera(nullptr);
    // Each unbinding takes the buffer out of the list.
    while (!buffers_.empty())
        buffers_.back()->SetCamera(nullptr);
}

// ---- Properties
// --------------------------------------------------------------------------------------------

void TGLCamera::SetFocalLength(float v) {
    if (v <= 0) v = 1;
    if (v == focalLength_) return;
    focalLength_ = v;
    if (!IsLoading()) ReportTransformChange();
}

void TGLCamera::SetDepthOfView(float v) {
    if (v == depthOfView_) return;
    depthOfView_ = v;
    if (!IsLoading()) ReportTransformChange();
}

void TGLCamera::SetNearPlaneBias(float v) {
    if (v <= 0) v = 1;
    if (v == nearPlaneBias_) return;
    nearPlaneBias_ = v;
    ReportChange(this);
}

void TGLCamera::SetSceneScale(float v) {
    if (v == 0) v = 1;
    if (v == sceneScale_) return;
    sceneScale_ = v;
    ReportChange(this);
}

void TGLCamera::SetCameraStyle(TGLCameraStyle v) {
    if (v == cameraStyle_) return;
    cameraStyle_ = v;
    ReportChange(this);
}

void TGLCamera::SetTargetObject(TGLBaseSceneObject* v) {
    if (v == targetObject_) return;
    if (targetObject_ != nullptr) targetObject_->RemoveFreeNotification(this);
    targetObject_ = v;
    if (targetObject_ != nullptr) targetObject_->FreeNotification(this);
    if (!IsLoading()) ReportTransformChange();
}

void TGLCamera::Notification(TComponent* component, TOperation operation) {
    if (operation == opRemove && component != nullptr && component == targetObject_) {
        // The target is being destroyed: only the reference goes, the watch ends with it.
        targetObject_ = nullptr;
        if (!IsLoading()) ReportTransformChange();
    }
    TGLBaseSceneObject::Notification(component, operation);
}

void TGLCamera::AttachBuffer(TGLSceneBuffer* buffer) {
    if (std::find(buffers_.begin(), buffers_.end(), buffer) == buffers_.end()) buffers_.push_back(buffer);
}

void TGLCamera::DetachBuffer(TGLSceneBuffer* buffer) {
    buffers_.erase(std::remove(buffers_.begin(), buffers_.end(), buffer), buffers_.end());
}

// ---- Projection and view
// -----------------------------------------------------------------------------------

void TGLCamera::ApplyProjection(const TRectangle& vp, std::int32_t width, std::int32_t height,
                                std::int32_t dpi) {
    if (width < 1 || height < 1) return;
    const double w = width, h = height;
    if (cameraStyle_ == csOrtho2D) {
        glu::Ortho2D(0, w, 0, h);
        nearPlane_ = -1;
        viewPortRadius_ = static_cast<float>(std::sqrt(w * w + h * h) / 2);
        return;
    }
    if (cameraStyle_ == csCustom) {
        viewPortRadius_ = static_cast<float>(std::sqrt(w * w + h * h) / 2);
        if (onCustomPerspective_) onCustomPerspective_(vp, width, height, dpi, viewPortRadius_);
        return;
    }
    // The larger dimension always spans the same angle, so the view does not narrow as a window is
    // made taller than wide.
    const double m = h > w ? h : w;
    const double f = focalLength_, b = nearPlaneBias_, s = sceneScale_, depth = depthOfView_;
    const bool ortho = cameraStyle_ == csOrthogonal;
    const double kx = ortho ? 100 * b / (w * f * s) : b / (w * s);
    const double ky = ortho ? 100 * b / (h * f * s) : b / (h * s);
    const double left = -w * (w - 2.0 * vp.Left) * kx / (2 * m);
    const double right = w * (2.0 * vp.Width + 2.0 * vp.Left - w) * kx / (2 * m);
    const double bottom = -h * (h - 2.0 * vp.Top) * ky / (2 * m);
    const double top = h * (2.0 * vp.Height + 2.0 * vp.Top - h) * ky / (2 * m);
    // The viewport's physical width (at `dpi`) seen through a lens of the focal length.
    nearPlane_ = static_cast<float>(f * 2 * dpi / (25.4 * m) * b);
    const double nearValue = nearPlane_;
    const double farValue = nearValue + depth;
    switch (cameraStyle_) {
    case csPerspective:
        gl::Frustum(left, right, bottom, top, nearValue, farValue);
        break;
    case csOrthogonal:
        gl::Ortho(left, right, bottom, top, nearValue, farValue);
        break;
    case csInfinitePerspective: {
        // The far plane moved to infinity, with a small epsilon that keeps depth values below 1.
        const float eps = 0.0001f;
        float p[16] = {};
        p[0] = static_cast<float>(2 * nearValue / (right - left));
        p[5] = static_cast<float>(2 * nearValue / (top - bottom));
        p[8] = static_cast<float>((right + left) / (right - left));
        p[9] = static_cast<float>((top + bottom) / (top - bottom));
        p[10] = eps - 1;
        p[11] = -1;
        // Worked out in double like the rest, and rounded once.
        p[14] = static_cast<float>((static_cast<double>(eps) - 2) * nearValue);
        gl::MultMatrixf(p);
        break;
    }
    default:
        Assert(false);
    }
    viewPortRadius_ = static_cast<float>(std::sqrt(right * right + top * top) / nearValue);
}

void TGLCamera::ApplyView() {
    const THomogVec4 eye = WorldPosition();
    THomogVec4 centre, up;
    if (targetObject_ != nullptr) {
        centre = targetObject_->WorldPosition();
        lastDirection_ = vg::Normalize(vg::Subtract(centre, eye));
        // The camera's own Up as stored: a target view ignores the camera's orientation.
        up = Up().Value();
    } else {
        const TMatrix4x4& frame = Parent() != nullptr ? Parent()->WorldTransform() : IdentityHmgMatrix;
        const THomogVec4 dir = vg::Transform(Direction().Value(), frame);
        up = vg::Transform(Up().Value(), frame);
        lastDirection_ = dir;
        centre = {eye.x + dir.x, eye.y + dir.y, eye.z + dir.z, 1};
    }
    glu::LookAt(eye.x, eye.y, eye.z, centre.x, centre.y, centre.z, up.x, up.y, up.z);
    ClearStructureChanged();
}

float TGLCamera::FieldOfViewFor(float dimension) const {
    if (focalLength_ == 0) return 0;
    return static_cast<float>(vg::RadToDeg(2 * std::atan(dimension * 0.5 / focalLength_)));
}

void TGLCamera::SetFieldOfViewFor(float fov, float dimension) {
    SetFocalLength(static_cast<float>(dimension / (2 * std::tan(vg::DegToRad(fov / 2.0)))));
}

// ---- Drawing and copies
// ------------------------------------------------------------------------------------

void TGLCamera::DrawContent(TRenderContextInfo& rci, bool, bool drawChildren) {
    if (drawChildren && Count() > 0) DrawChildren(0, Count() - 1, rci);
}

void TGLCamera::CopyFrom(const TPersistent& source) {
    // Own values first: the base's copy destroys this object's children, which may hold the source.
    if (const auto* other = dynamic_cast<const TGLCamera*>(&source); other != nullptr && other != this) {
        focalLength_ = other->focalLength_;
        depthOfView_ = other->depthOfView_;
        nearPlaneBias_ = other->nearPlaneBias_;
        sceneScale_ = other->sceneScale_;
        cameraStyle_ = other->cameraStyle_;
        onCustomPerspective_ = other->onCustomPerspective_;
        SetTargetObject(other->targetObject_);
    }
    TGLBaseSceneObject::CopyFrom(source);
}
