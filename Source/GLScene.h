// The scene unit: scene objects, the scene with its roots and lights, the camera, the buffer, picking and
// the render traversal. Other code includes this header; the class families live in the files it names.
#pragma once

#include "Source/GLSceneBuffer.h"
#include "Source/GLSceneCamera.h"
#include "Source/GLSceneObjects.h"
#include "Source/GLScenePicking.h"
#include "Source/GLSceneRoot.h"
