// Engine start-up work.
#include "Source/EngineStartup.h"

#include <fenv.h>

#include "Source/Base/XOpenGL.h"
#include "Source/GLCadencer.h"
#include "Source/Platform/GLXContext.h"
#include "Source/SceneClasses.h"
#include "Toolkit/ToolkitClasses.h"

void EngineStartup() {
    // OpenGL drivers may compute with values that would trap: keep every floating-point exception masked.
    fedisableexcept(FE_ALL_EXCEPT);
    RegisterGLXContextClass();
    RouteTexCoordsToNull();
    CadencerTickMessage();
    // The classes stored content may name: the toolkit's, the engine's and the viewer.
    RegisterToolkitClasses();
    RegisterSceneClasses();
    RegisterGLSceneViewerClasses();
}
