// Published properties of the cadencer. Its scene is a reference bound after the whole content is read.
#include "Source/GLCadencer.h"
#include "Source/GLScene.h"
#include "Source/SceneClasses.h"
#include "Toolkit/Streaming.h"

namespace {

// The names TimeReference is streamed under, each spelled exactly as its enumerator.
const TIdentTable TimeReferenceNames{
    {"cmRTC", cmRTC}, {"cmPerformanceCounter", cmPerformanceCounter}, {"cmExternal", cmExternal}};
// The same for Mode, covering all three cadencer modes.
const TIdentTable CadencerModeNames{{"cmManual", cmManual}, {"cmASAP", cmASAP}, {"cmApplicationIdle", cmApplicationIdle}};

} // namespace

// Registers the cadencer with a factory that builds it on its owner. Each property streams through
// its setter, so reading content runs the setters' logic: SetTimeMultiplier keeps the clock
// continuous and SetMode re-registers. Registration is held back while loading, since
// UpdateRegistration returns then, until Loaded runs it once. OnProgress is given only a setter.
void RegisterGLCadencerClasses() {
    RegisterClass<TGLCadencer, TComponent>([](TComponent* owner) { return new TGLCadencer(owner); })
        .Reference("Scene", &TGLCadencer::Scene, &TGLCadencer::SetScene)
        .Boolean("Enabled", &TGLCadencer::Enabled, &TGLCadencer::SetEnabled)
        .Enumeration("TimeReference", &TGLCadencer::TimeReference, &TGLCadencer::SetTimeReference,
                     TimeReferenceNames)
        .Float("TimeMultiplier", &TGLCadencer::TimeMultiplier, &TGLCadencer::SetTimeMultiplier)
        .Float("MaxDeltaTime", &TGLCadencer::MaxDeltaTime, &TGLCadencer::SetMaxDeltaTime)
        .Float("MinDeltaTime", &TGLCadencer::MinDeltaTime, &TGLCadencer::SetMinDeltaTime)
        .Float("FixedDeltaTime", &TGLCadencer::FixedDeltaTime, &TGLCadencer::SetFixedDeltaTime)
        .Enumeration("Mode", &TGLCadencer::Mode, &TGLCadencer::SetMode, CadencerModeNames)
        .Integer("SleepLength", &TGLCadencer::SleepLength, &TGLCadencer::SetSleepLength)
        .Event("OnProgress", &TGLCadencer::SetOnProgress);
}
