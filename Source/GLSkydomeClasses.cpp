// Published properties of the sky domes, their bands and their stars.
#include "Source/GLSkydome.h"
#include "Source/SceneClasses.h"
#include "Toolkit/Streaming.h"

namespace {

// Names for the TGLSkyDome Options set when it is stored and read. sdoTwinkle is the only name
// here, so it is the only option stored text can name.
const TIdentTable SkyDomeOptionNames{{"sdoTwinkle", sdoTwinkle}};
// Names for the earth dome's ExtendedOptions set. RecomputeSkyParameters acts on both flags:
// esoFadeStarsWithSun overwrites every star's Color, and esoRotateOnTwelveHours adds 180 to every
// star's RA when the sun stands at ±90.
const TIdentTable EarthSkydomeOptionNames{{"esoFadeStarsWithSun", esoFadeStarsWithSun},
                                          {"esoRotateOnTwelveHours", esoRotateOnTwelveHours}};

} // namespace

// Registers the two collection item types and the two domes. The earth dome is registered with
// TGLSkyDome as its base class.
void RegisterGLSkydomeClasses() {
    // A band's colours are registered as objects with no setter. Its angles and tessellation have
    // setters.
    RegisterClass<TSkyDomeBand, TCollectionItem>()
        .Float("StartAngle", &TSkyDomeBand::StartAngle, &TSkyDomeBand::SetStartAngle)
        .Object("StartColor", &TSkyDomeBand::StartColor)
        .Float("StopAngle", &TSkyDomeBand::StopAngle, &TSkyDomeBand::SetStopAngle)
        .Object("StopColor", &TSkyDomeBand::StopColor)
        .Integer("Slices", &TSkyDomeBand::Slices, &TSkyDomeBand::SetSlices)
        .Integer("Stacks", &TSkyDomeBand::Stacks, &TSkyDomeBand::SetStacks);
    // Color is an integer whose values can also be written through ColorNames(). The earth dome
    // may overwrite it on every recompute.
    RegisterClass<TSkyDomeStar, TCollectionItem>()
        .Float("RA", &TSkyDomeStar::RA, &TSkyDomeStar::SetRA)
        .Float("Dec", &TSkyDomeStar::Dec, &TSkyDomeStar::SetDec)
        .Float("Magnitude", &TSkyDomeStar::Magnitude, &TSkyDomeStar::SetMagnitude)
        .Integer("Color", &TSkyDomeStar::Color, &TSkyDomeStar::SetColor, &ColorNames());

    // The factory builds the dome under the given owner. Bands and Stars are exposed as
    // collections.
    RegisterClass<TGLSkyDome, TGLCameraInvariantObject>([](TComponent* owner) { return new TGLSkyDome(owner); })
        .Collection("Bands", &TGLSkyDome::Bands)
        .Collection("Stars", &TGLSkyDome::Stars)
        .Set("Options", &TGLSkyDome::Options, &TGLSkyDome::SetOptions, SkyDomeOptionNames);

    // Every earth colour except DeepColor was given a recompute callback in the constructor, so
    // editing one refreshes the derived sky colours. Slices and Stacks go through clamping setters
    // that report a structure change.
    RegisterClass<TGLEarthSkyDome, TGLSkyDome>([](TComponent* owner) { return new TGLEarthSkyDome(owner); })
        .Float("SunElevation", &TGLEarthSkyDome::SunElevation, &TGLEarthSkyDome::SetSunElevation)
        .Float("Turbidity", &TGLEarthSkyDome::Turbidity, &TGLEarthSkyDome::SetTurbidity)
        .Object("SunZenithColor", &TGLEarthSkyDome::SunZenithColor)
        .Object("SunDawnColor", &TGLEarthSkyDome::SunDawnColor)
        .Object("HazeColor", &TGLEarthSkyDome::HazeColor)
        .Object("SkyColor", &TGLEarthSkyDome::SkyColor)
        .Object("NightColor", &TGLEarthSkyDome::NightColor)
        .Object("DeepColor", &TGLEarthSkyDome::DeepColor)
        .Set("ExtendedOptions", &TGLEarthSkyDome::ExtendedOptions, &TGLEarthSkyDome::SetExtendedOptions,
             EarthSkydomeOptionNames)
        .Integer("Slices", &TGLEarthSkyDome::Slices, &TGLEarthSkyDome::SetSlices)
        .Integer("Stacks", &TGLEarthSkyDome::Stacks, &TGLEarthSkyDome::SetStacks);
}
