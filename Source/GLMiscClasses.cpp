// Published properties of the GLMisc unit: coordinates, stored whole as the raw "Coordinates".
#include "Source/GLMisc.h"
#include "Source/SceneClasses.h"
#include "Toolkit/Streaming.h"

void RegisterGLMiscClasses() {
    RegisterClass<TGLUpdateAbleObject, TPersistent>();
    RegisterClass<TGLCoordinates, TGLUpdateAbleObject>();
    RegisterClass<TGLCoordinates4, TGLCoordinates>();
    RegisterClass<TGLCadenceAbleComponent, TComponent>();
    RegisterClass<TGLUpdateAbleComponent, TGLCadenceAbleComponent>();
    RegisterClass<TGLCoordinatesUpdateAbleComponent, TGLUpdateAbleComponent>();
}
