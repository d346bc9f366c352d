// Published properties of the scene viewer. Its camera is a reference bound after the whole content is
// read, so a stored FieldOfView (set before) finds no camera and changes nothing.
#include "Source/GLScene.h"
#include "Source/Platform/GLSceneViewer.h"
#include "Source/SceneClasses.h"
#include "Toolkit/Streaming.h"
#include "Toolkit/ToolkitClasses.h"

namespace {

const TIdentTable VSyncModeNames{{"vsmSync", vsmSync}, {"vsmNoSync", vsmNoSync}};

} // namespace

void RegisterGLSceneViewerClasses() {
    RegisterToolkitClasses();
    if (TClassRegistry::Instance().Find(TGLSceneViewer::StaticClassName()) != nullptr) return;
    RegisterClass<TGLSceneViewer, TWinControl>([](TComponent* owner) { return new TGLSceneViewer(owner); })
        .Reference("Camera", &TGLSceneViewer::Camera, &TGLSceneViewer::SetCamera)
        .Float("FieldOfView", &TGLSceneViewer::FieldOfView, &TGLSceneViewer::SetFieldOfView)
        .Enumeration("VSync", &TGLSceneViewer::VSync, &TGLSceneViewer::SetVSync, VSyncModeNames)
        .Event("BeforeRender", &TGLSceneViewer::SetBeforeRender)
        .Event("PostRender", &TGLSceneViewer::SetPostRender)
        .Event("AfterRender", &TGLSceneViewer::SetAfterRender);
}
