// The camera: the scene object a buffer looks through. Its projection follows a focal length in
// millimetres and the output resolution, so the angle of view matches the physical size of the
// viewport; its view looks at a target object when it has one, else along its own Direction.
#pragma once

#include "Source/GLSceneBuffer.h"
#include "Source/GLSceneObjects.h"

#include <cstdint>
#include <functional>
#include <vector>

enum TGLCameraStyle { csPerspective, csOrthogonal, csOrtho2D, csCustom, csInfinitePerspective };

// Sets up a csCustom projection itself; may change the viewport radius.
using TOnCustomPerspective =
    std::function<void(const TRectangle& viewport, std::int32_t width, std::int32_t height, std::int32_t dpi,
                       float& viewPortRadius)>;

class TGLCamera : public TGLBaseSceneObject {
    TABLETS_CLASS(TGLCamera)
public:
    // Looks down -z with Up +y.
    explicit TGLCamera(TComponent* owner);
    // Untargets itself and unbinds the buffers that look through it.
    ~TGLCamera() override;
    TGLBaseSceneObject* NewInstance(TComponent* owner) const override { return new TGLCamera(owner); }
    bool IsCameraObject() const override { return true; }

    // ---- Properties
    float FocalLength() const { return focalLength_; }
    // Millimetres; a value <= 0 becomes 1.
    void SetFocalLength(float v);
    float DepthOfView() const { return depthOfView_; }
    void SetDepthOfView(float v);
    float NearPlaneBias() const { return nearPlaneBias_; }
    // Moves the near plane without changing the angle of view; a value <= 0 becomes 1.
    void SetNearPlaneBias(float v);
    float SceneScale() const { return sceneScale_; }
    // Exactly 0 becomes 1; negative values stay.
    void SetSceneScale(float v);
    TGLCameraStyle CameraStyle() const { return cameraStyle_; }
    void SetCameraStyle(TGLCameraStyle v);
    TGLBaseSceneObject* TargetObject() const { return targetObject_; }
    // Watched: when the target is destroyed the camera is untargeted.
    void SetTargetObject(TGLBaseSceneObject* v);
    const TOnCustomPerspective& OnCustomPerspective() const { return onCustomPerspective_; }
    void SetOnCustomPerspective(TOnCustomPerspective h) { onCustomPerspective_ = std::move(h); }

    // ---- Computed by the last projection and view
    float NearPlane() const { return nearPlane_; }
    float ViewPortRadius() const { return viewPortRadius_; }
    const THomogVec4& LastDirection() const { return lastDirection_; }

    // ---- Frame steps
    // Multiplies the projection for `viewport` inside a width x height output at `dpi` onto the current
    // (projection) matrix; nothing when width or height is below 1.
    void ApplyProjection(const TRectangle& viewport, std::int32_t width, std::int32_t height,
                         std::int32_t dpi);
    // Multiplies the view transform onto the current (model-view) matrix.
    void ApplyView();

    // The angle of view, in degrees, across `dimension` pixels; 0 for a focal length of 0.
    float FieldOfViewFor(float dimension) const;
    // The focal length that gives `fov` degrees across `dimension` pixels, set through SetFocalLength.
    void SetFieldOfViewFor(float fov, float dimension);

    bool RayIntersect(const THomogVec4&, const THomogVec4&, THomogVec4*, THomogVec4*) const override {
        return false;
    }
    void DrawContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;
    void CopyFrom(const TPersistent& source) override;

    // For the buffer: it is told when the camera goes.
    void AttachBuffer(TGLSceneBuffer* buffer);
    void DetachBuffer(TGLSceneBuffer* buffer);

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    float focalLength_ = 50;
    float depthOfView_ = 100;
    float nearPlane_ = 0;
    float nearPlaneBias_ = 1;
    float viewPortRadius_ = 0;
    TGLBaseSceneObject* targetObject_ = nullptr;
    THomogVec4 lastDirection_{};
    TGLCameraStyle cameraStyle_ = csPerspective;
    float sceneScale_ = 1;
    TOnCustomPerspective onCustomPerspective_;
    std::vector<TGLSceneBuffer*> buffers_;
};
