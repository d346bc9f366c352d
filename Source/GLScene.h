// The scene unit: scene objects, the scene with its roots, and (as they arrive) lights, camera, buffer
// and picking. Other code includes this header; the class families live in the files it names.
#pragma once

#include "Source/GLSceneObjects.h"
#include "Source/GLSceneRoot.h"
