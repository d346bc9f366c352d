// The scene component: it owns the two root objects (ordinary objects and cameras), brackets updates,
// and is where every change report of its objects arrives.
//
// So far it holds what the scene objects call into. The light slots, the registered buffers that
// repaint on a report, the light set-up of a frame and the render entry come with the lights and the
// buffer; AddLights/RemoveLights are their seam, and ReportChange is where the buffers are told.
#pragma once

#include "Source/GLMisc.h"
#include "Source/GLRenderContextInfo.h"

#include <memory>

class TGLBaseSceneObject;
class TGLSceneRootObject;

class TGLScene : public TGLUpdateAbleComponent {
    TABLETS_CLASS(TGLScene)
public:
    explicit TGLScene(TComponent* owner);
    ~TGLScene() override;

    // Parent of every stored object except cameras ("ObjectRoot").
    TGLSceneRootObject& Objects() const { return *objects_; }
    // Parent of stored cameras ("CameraRoot").
    TGLSceneRootObject& Cameras() const { return *cameras_; }

    // Dropped while updating, loading or being destroyed.
    void ReportChange(TObject* sender) override;
    void BeginUpdate() { ++updateCount_; }
    // Back at 0, reports once; an unmatched call is an assertion failure.
    void EndUpdate();
    bool IsUpdating() const { return updateCount_ > 0 || IsLoading() || IsDestroying(); }

    // Give every light in the subtree of `object` a light slot, or take it back.
    void AddLights(TGLBaseSceneObject* object);
    void RemoveLights(TGLBaseSceneObject* object);

    TGLObjectsSorting ObjectsSorting() const { return objectsSorting_; }
    TGLVisibilityCulling VisibilityCulling() const { return visibilityCulling_; }

private:
    int updateCount_ = 0;
    std::unique_ptr<TGLSceneRootObject> objects_;
    std::unique_ptr<TGLSceneRootObject> cameras_;
    TGLObjectsSorting objectsSorting_ = osRenderBlendedLast;
    TGLVisibilityCulling visibilityCulling_ = vcNone;
};
