// The sky domes: a sphere of colour bands and stars drawn around the eye, behind everything else, and
// the earth sky dome, whose colours come from the sun's elevation and the air's turbidity.
//
// Sky coordinates: in a dome's own frame +z is the zenith and the x-y plane the horizon; elevation a and
// azimuth α (degrees in properties) give the unit vector (cos a · cos α, cos a · sin α, sin a).
// GLSkydome.cpp holds the bands, the stars and the plain dome; GLSkydomeEarth.cpp the earth dome.
#pragma once

#include "Source/GLScene.h"
#include "Toolkit/Collections.h"
#include "Toolkit/Graphics.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

// ---- Bands ------------------------------------------------------------------------------------------------

// A range of elevation with a colour gradient, drawn as Stacks rings of Slices segments.
class TSkyDomeBand : public TCollectionItem {
    TABLETS_CLASS(TSkyDomeBand)
public:
    explicit TSkyDomeBand(TCollection* collection);
    ~TSkyDomeBand() override;

    // Degrees, clamped to -90 .. 90. Each setter keeps StartAngle <= StopAngle by moving the other angle
    // along, and reports even when nothing changed.
    float StartAngle() const { return startAngle_; }
    void SetStartAngle(float v);
    float StopAngle() const { return stopAngle_; }
    void SetStopAngle(float v);
    // Copied into the band's own colours, whose change reports the band.
    TGLColor& StartColor() const { return *startColor_; }
    void SetStartColor(const TGLColor& v) { startColor_->CopyFrom(v); }
    TGLColor& StopColor() const { return *stopColor_; }
    void SetStopColor(const TGLColor& v) { stopColor_->CopyFrom(v); }
    // Segments around, at least 3.
    std::int32_t Slices() const { return slices_; }
    void SetSlices(std::int32_t v);
    // Subdivisions between the two angles, at least 1.
    std::int32_t Stacks() const { return stacks_; }
    void SetStacks(std::int32_t v);

    // "index: start° - stop°", the degree sign as the single byte 0xB0.
    std::string DisplayName() const override;
    void CopyFrom(const TPersistent& source) override;

    // Issues the band in sky coordinates; nothing when both angles are equal.
    void BuildList(TRenderContextInfo& rci) const;

private:
    // A band's change makes the owning dome rebuild its geometry.
    void Changed();

    float startAngle_ = 0;
    float stopAngle_ = 0;
    std::unique_ptr<TGLColor> startColor_;
    std::unique_ptr<TGLColor> stopColor_;
    std::int32_t slices_ = 12;
    std::int32_t stacks_ = 1;
};

class TSkyDomeBands : public TCollectionOf<TSkyDomeBand> {
    TABLETS_CLASS(TSkyDomeBands)
public:
    explicit TSkyDomeBands(TPersistent* owner) : TCollectionOf(owner, "Bands") {}
    // Every band, in collection order.
    void BuildList(TRenderContextInfo& rci) const;
};

// ---- Stars ------------------------------------------------------------------------------------------------

// A point in the sky, placed by right ascension and declination and sized by magnitude. Its values are
// plain fields: changing them reports nothing, the next star draw uses them.
class TSkyDomeStar : public TCollectionItem {
    TABLETS_CLASS(TSkyDomeStar)
public:
    using TCollectionItem::TCollectionItem;

    // Degrees (not hours).
    float RA() const { return ra_; }
    void SetRA(float v) { ra_ = v; }
    float Dec() const { return dec_; }
    void SetDec(float v) { dec_ = v; }
    // Smaller is brighter.
    float Magnitude() const { return magnitude_; }
    void SetMagnitude(float v) { magnitude_ = v; }
    TColor Color() const { return color_; }
    void SetColor(TColor v) { color_ = v; }
    // The unit direction worked out at the last star draw.
    const TAffineVec3& CachedDirection() const { return direction_; }

    // "RA: %5.1f / Dec: %5.1f".
    std::string DisplayName() const override;
    void CopyFrom(const TPersistent& source) override;

private:
    friend class TSkyDomeStars;
    float ra_ = 0;
    float dec_ = 0;
    float magnitude_ = 0;
    TColor color_ = 0;
    TAffineVec3 direction_{};
};

class TSkyDomeStars : public TCollectionOf<TSkyDomeStar> {
    TABLETS_CLASS(TSkyDomeStars)
public:
    explicit TSkyDomeStars(TPersistent* owner) : TCollectionOf(owner, "Stars") {}
    // All stars as smoothed, additively blended points; each twinkles (a new brightness on every call)
    // when asked. Nothing at all without stars.
    void BuildList(TRenderContextInfo& rci, bool twinkle);
};

// ---- The dome ---------------------------------------------------------------------------------------------

enum TSkyDomeOption { sdoTwinkle };
using TSkyDomeOptions = TSet<TSkyDomeOption>;

// Drawn around the eye without depth writes or tests, lighting or fog, just inside the far clipping
// distance, so everything drawn after it covers it. Never culled; geometry issued every frame until
// Options is set.
class TGLSkyDome : public TGLCameraInvariantObject {
    TABLETS_CLASS(TGLSkyDome)
public:
    // Two bands: white to blue from the horizon to 15°, blue to dark blue from there to the zenith.
    explicit TGLSkyDome(TComponent* owner);
    ~TGLSkyDome() override;
    TGLBaseSceneObject* NewInstance(TComponent* owner) const override { return new TGLSkyDome(owner); }

    TSkyDomeBands& Bands() const { return *bands_; }
    TSkyDomeStars& Stars() const { return *stars_; }
    // A collection copy into the dome's own (clear, one new item per source item), then a report.
    void SetBands(const TSkyDomeBands& v);
    void SetStars(const TSkyDomeStars& v);
    // With sdoTwinkle the geometry is issued every frame (the stars change brightness each time);
    // without it, through a display list.
    TSkyDomeOptions Options() const { return options_; }
    void SetOptions(TSkyDomeOptions v);

    // Bands and stars from another dome, then the inherited copy; Options stays.
    void CopyFrom(const TPersistent& source) override;
    void BuildGeometry(TRenderContextInfo& rci) override;
    // The stars' places and the bands' shapes: a star moves without a report.
    std::uint64_t GeometryStamp() const override;
    // Drawn through its list, the dome compiles it again when that stamp changed.
    void DrawContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;

protected:
    // The render set-up around a dome's drawing: matrix and attributes saved, lighting, depth test, fog
    // and culling off (alpha test too when asked), no depth writes, filled polygons, and the unit
    // sphere scaled to `farFactor` of the current camera's far distance (near plane + depth of view).
    void BeginSkyRender(TRenderContextInfo& rci, float farFactor, bool disableAlphaTest);
    // Depth writes back on, attributes and matrix restored.
    void EndSkyRender();

private:
    std::unique_ptr<TSkyDomeBands> bands_;
    std::unique_ptr<TSkyDomeStars> stars_;
    TSkyDomeOptions options_;
    std::uint64_t listStamp_ = 0;
};

// ---- The earth sky dome -----------------------------------------------------------------------------------

enum TEarthSkydomeOption { esoFadeStarsWithSun, esoRotateOnTwelveHours };
using TEarthSkydomeOptions = TSet<TEarthSkydomeOption>;

// A sky coloured per vertex from the sun's elevation and the turbidity: a sky colour turning into haze
// towards the horizon, a glow of sun colour around the sun (which stands at azimuth 0), darkening
// towards night as the sun sinks, and a deep colour below the horizon. Bands and stars of the base are
// drawn over it; it starts without bands.
class TGLEarthSkyDome : public TGLSkyDome {
    TABLETS_CLASS(TGLEarthSkyDome)
public:
    explicit TGLEarthSkyDome(TComponent* owner);
    ~TGLEarthSkyDome() override;
    TGLBaseSceneObject* NewInstance(TComponent* owner) const override { return new TGLEarthSkyDome(owner); }

    // Degrees, clamped to -90 .. 90; recomputes only when the clamped value differs.
    float SunElevation() const { return sunElevation_; }
    void SetSunElevation(float v);
    // Clamped to 1 .. 120; always recomputes.
    float Turbidity() const { return turbidity_; }
    void SetTurbidity(float v);
    // Each setter copies into the dome's own colour and recomputes. Changing one of the first five in
    // place recomputes too; DeepColor is read as it stands when the dome is drawn.
    TGLColor& SunZenithColor() const { return *sunZenithColor_; }
    void SetSunZenithColor(const TGLColor& v);
    TGLColor& SunDawnColor() const { return *sunDawnColor_; }
    void SetSunDawnColor(const TGLColor& v);
    TGLColor& HazeColor() const { return *hazeColor_; }
    void SetHazeColor(const TGLColor& v);
    TGLColor& SkyColor() const { return *skyColor_; }
    void SetSkyColor(const TGLColor& v);
    TGLColor& NightColor() const { return *nightColor_; }
    void SetNightColor(const TGLColor& v);
    TGLColor& DeepColor() const { return *deepColor_; }
    void SetDeepColor(const TGLColor& v);
    // A plain field: takes effect at the next recomputation.
    TEarthSkydomeOptions ExtendedOptions() const { return extendedOptions_; }
    void SetExtendedOptions(TEarthSkydomeOptions v) { extendedOptions_ = v; }
    // Segments around (at least 6) and rings from the horizon to the zenith (at least 1).
    std::int32_t Slices() const { return slices_; }
    void SetSlices(std::int32_t v);
    std::int32_t Stacks() const { return stacks_; }
    void SetStacks(std::int32_t v);

    // Works out the current sun, sky and haze colours, the haze and glow coefficients and the star grey
    // level from the properties, fades the stars and turns the sky when asked, and reports a structure
    // change. Nothing while loading: Loaded does it once the stored values are all in.
    void RecomputeSkyParameters();
    // The colour of a sky point at zenith angle `zenithAngle` (radians) whose direction makes an angle γ
    // with the sun's, given as 1 - cos γ.
    THomogVec4 SkyColorAt(float zenithAngle, float sunDistance) const;

    // The derived values, as the last recomputation left them.
    const THomogVec4& CurrentSunColor() const { return curSunColor_; }
    const THomogVec4& CurrentSkyColor() const { return curSkyColor_; }
    const THomogVec4& CurrentHazeColor() const { return curHazeColor_; }
    float HazeCoefficient() const { return curHazeTurbid_; }
    float GlowCoefficient() const { return curSunSkyTurbid_; }

    // The sky's stack boundaries, as fractions of the way from 1° to the zenith: Stacks values, the last
    // exactly 1. While the sun is up they crowd towards its elevation from both sides.
    std::vector<double> StackBoundaries() const;

    // Elevation, turbidity, the five recomputing colours, Slices and Stacks from another earth dome and
    // a recomputation; then the plain dome's copy. DeepColor and ExtendedOptions stay.
    void CopyFrom(const TPersistent& source) override;
    void Loaded() override;
    void BuildGeometry(TRenderContextInfo& rci) override;

private:
    void SetRecomputingColor(TGLColor& own, const TGLColor& v);
    // The sky mesh above the horizon and the deep fan below it. With `keep` (a partial frame's planes), only
    // the strips' quads and the fans' triangles that may reach the part being drawn are sent.
    void BuildSky(const std::array<THomogVec4, 4>* keep = nullptr) const;
    void FillStackBoundaries(std::vector<double>& bounds) const;

    float sunElevation_ = 75;
    float turbidity_ = 15;
    std::unique_ptr<TGLColor> sunZenithColor_, sunDawnColor_, hazeColor_, skyColor_, nightColor_, deepColor_;
    TEarthSkydomeOptions extendedOptions_;
    std::int32_t slices_ = 48;
    std::int32_t stacks_ = 24;

    THomogVec4 curSunColor_{}, curSkyColor_{}, curHazeColor_{};
    float curHazeTurbid_ = 0;
    float curSunSkyTurbid_ = 0;

    // A ring of the sky: its vertices, each with the colour of its place in the sky.
    struct TSkyRing {
        std::vector<THomogVec4> vertices, colours;
    };
    // What the rings' vertices and colours are worked out from.
    struct TSkyInputs {
        std::int32_t slices = 0, stacks = 0;
        float sunElevation = 0, hazeTurbid = 0, sunSkyTurbid = 0;
        THomogVec4 sunColor{}, skyColor{}, hazeColor{};
        bool operator==(const TSkyInputs&) const = default;
    };
    // BuildSky's working storage, kept between frames so that a steady frame allocates nothing, and the
    // rings of the last frame in the order they were worked out, with what they were worked out from: a
    // frame whose inputs compare equal takes them as they are instead of working them out again.
    struct TSkyScratch {
        std::vector<float> sines, cosines;
        std::vector<double> bounds;
        TSkyRing horizon, lower, upper;
        TSkyInputs inputs;
        bool ringsKept = false;
        std::vector<TSkyRing> rings;
    };
    mutable TSkyScratch scratch_;
};
