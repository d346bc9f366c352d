// The engine's class registrations, in dependency order.
#include "Source/SceneClasses.h"

#include "Source/GLScene.h"
#include "Toolkit/Streaming.h"

void RegisterSceneClasses() {
    RegisterBaseClasses();
    // A registered TGLScene is taken to mean the whole chain below has already run, so later calls
    // stop here after the base classes.
    if (TClassRegistry::Instance().Find(TGLScene::StaticClassName()) != nullptr) return;
    RegisterGLMiscClasses();
    RegisterGLMaterialsClasses();
    RegisterGLTexturesClasses();
    RegisterGLSceneClasses();
    RegisterGLObjectsClasses();
    RegisterGLSkydomeClasses();
    RegisterAsyncTimerClasses();
    RegisterGLCadencerClasses();
}
