// The scene component: roots, update bracket, change reports.
#include "Source/GLSceneRoot.h"

#include "Source/GLSceneObjects.h"

TGLScene::TGLScene(TComponent* owner) : TGLUpdateAbleComponent(owner) {
    objects_ = std::make_unique<TGLSceneRootObject>(this);
    objects_->SetName("ObjectRoot");
    cameras_ = std::make_unique<TGLSceneRootObject>(this);
    cameras_->SetName("CameraRoot");
}

TGLScene::~TGLScene() {
    // Reports raised while the tree comes down must not reach anyone.
    Destroying();
    objects_->FreeGpuResources();
    cameras_.reset();
    objects_.reset();
}

void TGLScene::ReportChange(TObject*) {
    if (IsUpdating()) return;
    // The registered buffers are told here once buffers register with the scene.
}

void TGLScene::EndUpdate() {
    Assert(updateCount_ > 0);
    if (--updateCount_ == 0) ReportChange(this);
}

void TGLScene::AddLights(TGLBaseSceneObject*) {
    // Light slots are handed out here once lights exist.
}

void TGLScene::RemoveLights(TGLBaseSceneObject*) {
    // Light slots are taken back here once lights exist.
}
