// The streamable classes of the engine, registered by name with their published properties so that
// stored content can create and set them up. One registration unit per engine unit.
#pragma once

// Every engine class content can name; later calls do nothing.
void RegisterSceneClasses();
// The viewer (with the toolkit's controls and forms), from the platform library.
void RegisterGLSceneViewerClasses();

// The units' own registrations, in the order their class chains need: coordinates and materials
// first, then the scene objects that own them, then the classes derived from those.
void RegisterGLMiscClasses();
void RegisterGLMaterialsClasses();
void RegisterGLTexturesClasses();
void RegisterGLSceneClasses();
void RegisterGLObjectsClasses();
void RegisterGLSkydomeClasses();
void RegisterAsyncTimerClasses();
void RegisterGLCadencerClasses();
