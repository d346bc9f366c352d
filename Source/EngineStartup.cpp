// Engine start-up work.
#include "Source/EngineStartup.h"

#include <vector>

#include "Source/Base/XOpenGL.h"
#include "Source/EngineSystem.h"
#include "Source/GLCadencer.h"
#include "Source/SceneClasses.h"
#include "Toolkit/ToolkitClasses.h"

namespace {
std::vector<TEngineStartupStep>& Steps() {
    static std::vector<TEngineStartupStep> steps;
    return steps;
}
} // namespace

void EngineStartup() {
    // OpenGL drivers may compute with values that would trap: keep every floating-point exception masked.
    MaskFloatingPointExceptions();
    RouteTexCoordsToNull();
    CadencerTickMessage();
    // The classes stored content may name: the toolkit's and the engine's.
    RegisterToolkitClasses();
    RegisterSceneClasses();
    // Then what the linked platform added (its own classes).
    for (TEngineStartupStep step : Steps())
        step();
}

void AddEngineStartupStep(TEngineStartupStep step) {
    Steps().push_back(step);
}
