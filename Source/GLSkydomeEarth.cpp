// The earth sky dome: colours worked out from the sun's elevation and the turbidity, and the sky mesh
// that carries them.
#include "Source/GLSkydome.h"

#include "Source/GLSceneBuffer.h"
#include "Source/OpenGLEntryPoints.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

float Radians(float degrees) {
    return static_cast<float>(degrees * kPi / 180.0);
}

THomogVec4 Lerp(const THomogVec4& a, const THomogVec4& b, double t) {
    auto mix = [t](float x, float y) { return static_cast<float>(x + (y - x) * t); };
    return {mix(a.x, b.x), mix(a.y, b.y), mix(a.z, b.z), mix(a.w, b.w)};
}

// The azimuths of one ring as sines and cosines: index h faces the sun, indexes 0 and 2h stand
// opposite it, and in between the azimuths crowd near the sun, where the glow changes fastest.
// The sines and cosines of a ring's azimuths, into storage that keeps its size from frame to frame.
void FillRingTables(int slices, std::vector<float>& sines, std::vector<float>& cosines) {
    const int h = slices / 2;
    const int n = 2 * h + 1;
    sines.resize(static_cast<std::size_t>(n));
    cosines.resize(static_cast<std::size_t>(n));
    auto set = [&](int i, float s, float c) {
        sines[static_cast<std::size_t>(i)] = s;
        cosines[static_cast<std::size_t>(i)] = c;
    };
    set(h, 0, 1);
    set(0, 0, -1);
    set(n - 1, 0, -1);
    for (int i = 1; i < h; ++i) {
        const float a = static_cast<float>(
            kPi * (1 - std::sqrt(std::cos(static_cast<double>(i) / h * static_cast<double>(1.5707964f)))));
        const float s = static_cast<float>(std::sin(static_cast<double>(a)));
        const float c = static_cast<float>(std::cos(static_cast<double>(a)));
        set(h + i, s, c);
        set(h - i, -s, c);
    }
}

// Whether every one of `points` lies on the negative side of one of `planes` (the triangle or quad they
// span then draws nothing inside them).
bool AllOutside(const std::array<THomogVec4, 4>& planes, std::initializer_list<const THomogVec4*> points) {
    for (const THomogVec4& p : planes) {
        bool outside = true;
        for (const THomogVec4* v : points) {
            if (p.x * v->x + p.y * v->y + p.z * v->z + p.w * v->w >= 0) {
                outside = false;
                break;
            }
        }
        if (outside) return true;
    }
    return false;
}

// Sends the runs of consecutive items [0, count) that `kept` accepts, each run as one primitive begun by
// `begin` (which opens it), `first` (an item's leading vertices) and `next` (each further item's).
// Without leaving anything out it is the one primitive the whole sequence would be.
template <typename Kept, typename Begin, typename Item>
void SendRuns(std::size_t count, const Kept& kept, const Begin& begin, const Item& item) {
    std::size_t i = 0;
    while (i < count) {
        if (!kept(i)) {
            ++i;
            continue;
        }
        begin(i);
        for (; i < count && kept(i); ++i)
            item(i);
        gl::End();
    }
}

} // namespace

TGLEarthSkyDome::TGLEarthSkyDome(TComponent* owner) : TGLSkyDome(owner) {
    Bands().Clear();
    auto recompute = [this](TObject*) { RecomputeSkyParameters(); };
    sunZenithColor_ = std::make_unique<TGLColor>(this, THomogVec4{1, 1, 1, 1}, recompute);
    sunDawnColor_ = std::make_unique<TGLColor>(this, THomogVec4{1, 0.5f, 0, 0}, recompute);
    hazeColor_ = std::make_unique<TGLColor>(this, THomogVec4{0.9f, 0.95f, 1, 0}, recompute);
    skyColor_ = std::make_unique<TGLColor>(this, THomogVec4{0.45f, 0.6f, 0.9f, 0}, recompute);
    nightColor_ = std::make_unique<TGLColor>(this, THomogVec4{0, 0, 0, 0}, recompute);
    deepColor_ = std::make_unique<TGLColor>(this, THomogVec4{0, 0.2f, 0.4f, 0});
    RecomputeSkyParameters();
}

TGLEarthSkyDome::~TGLEarthSkyDome() = default;

void TGLEarthSkyDome::SetSunElevation(float v) {
    v = std::clamp(v, -90.0f, 90.0f);
    if (v == sunElevation_) return;
    sunElevation_ = v;
    RecomputeSkyParameters();
}

void TGLEarthSkyDome::SetTurbidity(float v) {
    turbidity_ = std::clamp(v, 1.0f, 120.0f);
    RecomputeSkyParameters();
}

void TGLEarthSkyDome::SetRecomputingColor(TGLColor& own, const TGLColor& v) {
    own.CopyFrom(v);
    RecomputeSkyParameters();
}

void TGLEarthSkyDome::SetSunZenithColor(const TGLColor& v) {
    SetRecomputingColor(*sunZenithColor_, v);
}
void TGLEarthSkyDome::SetSunDawnColor(const TGLColor& v) {
    SetRecomputingColor(*sunDawnColor_, v);
}
void TGLEarthSkyDome::SetHazeColor(const TGLColor& v) {
    SetRecomputingColor(*hazeColor_, v);
}
void TGLEarthSkyDome::SetSkyColor(const TGLColor& v) {
    SetRecomputingColor(*skyColor_, v);
}
void TGLEarthSkyDome::SetNightColor(const TGLColor& v) {
    SetRecomputingColor(*nightColor_, v);
}
void TGLEarthSkyDome::SetDeepColor(const TGLColor& v) {
    SetRecomputingColor(*deepColor_, v);
}

void TGLEarthSkyDome::SetSlices(std::int32_t v) {
    slices_ = ClampTessellation(v, 6);
    ReportStructureChange();
}

void TGLEarthSkyDome::SetStacks(std::int32_t v) {
    stacks_ = ClampTessellation(v, 1);
    ReportStructureChange();
}

void TGLEarthSkyDome::RecomputeSkyParameters() {
    // While stored content is read, setters only store: the end of loading recomputes once. Done at
    // every setter, the turn at ninety degrees would happen once per stored value.
    if (IsLoading()) return;
    const float e = sunElevation_;
    const float zenith = Radians(90 - e);
    // exp(-6 · elevation): 1 at the horizon, small high up, above 1 below the horizon, where the sun
    // colour runs on past the dawn colour.
    // The right angle in float32 like Z, so that the sun on the horizon gives exactly the dawn colour.
    const double sunFactor = std::exp(-6.0 * (static_cast<float>(kPi / 2) - zenith));
    curSunColor_ = Lerp(sunZenithColor_->Color(), sunDawnColor_->Color(), sunFactor);
    const double night = std::pow(1 - std::cos(static_cast<double>(zenith) - 0.5), 2);
    curHazeColor_ = Lerp(hazeColor_->Color(), nightColor_->Color(), night);
    curSkyColor_ = Lerp(skyColor_->Color(), nightColor_->Color(), night);
    curHazeTurbid_ = static_cast<float>(-2 * std::sqrt(121.0 - turbidity_));
    curSunSkyTurbid_ = -(121 - turbidity_);

    // The stars fade as the sun climbs: full white with the sun down, black long before it stands high.
    const float brightness = e > 0 ? static_cast<float>(std::pow(1 - e / 90.0, 11)) : 1.0f;
    const auto grey = static_cast<TColor>(std::nearbyint(brightness * 255.0f));
    const TColor starColor = grey + 256 * grey + 65536 * grey;
    if (extendedOptions_.Contains(esoFadeStarsWithSun))
        for (int i = 0; i < Stars().Count(); ++i)
            Stars().Items(i)->SetColor(starColor);
    if (extendedOptions_.Contains(esoRotateOnTwelveHours) && (e == 90 || e == -90)) {
        RollBy(180);
        for (int i = 0; i < Stars().Count(); ++i)
            Stars().Items(i)->SetRA(Stars().Items(i)->RA() + 180);
    }
    ReportStructureChange();
}

THomogVec4 TGLEarthSkyDome::SkyColorAt(float zenithAngle, float sunDistance) const {
    const auto c = static_cast<float>(kPi / 2 - zenithAngle);
    const double haze = std::clamp(std::exp(static_cast<double>(curHazeTurbid_) * c), 0.0, 1.0);
    const THomogVec4 colour = Lerp(curSkyColor_, curHazeColor_, haze);
    const double glow = std::clamp(
        1.1 * std::exp(static_cast<double>(curSunSkyTurbid_) * sunDistance * (1 + static_cast<double>(c))),
        0.0, 1.0);
    return Lerp(colour, curSunColor_, glow);
}

std::vector<double> TGLEarthSkyDome::StackBoundaries() const {
    std::vector<double> bounds;
    FillStackBoundaries(bounds);
    return bounds;
}

void TGLEarthSkyDome::FillStackBoundaries(std::vector<double>& bounds) const {
    const int stacks = stacks_;
    const double s = sunElevation_ / 90.0;
    bounds.resize(static_cast<std::size_t>(stacks));
    // With the sun up, the lower `below` boundaries close in on its elevation and the upper `above` ones
    // leave it again for the zenith, quadratically both ways. For an even count of at least 4 the two
    // halves are equal; an odd count gives the upper side the extra stack, and a single upper stack runs
    // straight to the zenith, so every count closes the sky without dividing by zero.
    const int below = stacks / 2;
    const int above = stacks - below;
    for (int j = 0; j < stacks; ++j) {
        double cur;
        if (s > 0) {
            if (j < below) {
                const double f = static_cast<double>(below - j) / below;
                cur = s - s * f * f;
            } else {
                const double f = above > 1 ? static_cast<double>(j - below) / (above - 1) : 1.0;
                cur = s + f * f * (1 - s);
            }
        } else {
            cur = static_cast<double>(j + 1) / stacks;
        }
        bounds[static_cast<std::size_t>(j)] = cur;
    }
    // The last boundary is the zenith by construction; make it exactly so, so the top stack closes as
    // a fan rather than a strip ending a rounding error short of it.
    bounds.back() = 1;
}

void TGLEarthSkyDome::BuildSky(const std::array<THomogVec4, 4>* keep) const {
    const float zenith = Radians(90 - sunElevation_);
    const double sunX = std::sin(static_cast<double>(zenith)), sunZ = std::cos(static_cast<double>(zenith));
    TSkyScratch& w = scratch_;
    const TSkyInputs inputs{slices_,          stacks_,      sunElevation_, curHazeTurbid_,
                            curSunSkyTurbid_, curSunColor_, curSkyColor_,  curHazeColor_};
    // The rings of the last frame serve again when everything they came from is the same; ringsKept is
    // set only once a whole sky has been worked out, so a frame that failed half-way leaves nothing.
    const bool reuse = w.ringsKept && w.inputs == inputs;
    if (!reuse) {
        w.ringsKept = false;
        w.rings.clear();
        FillRingTables(slices_, w.sines, w.cosines);
    }
    const std::size_t n = w.sines.size();
    std::size_t ringIndex = 0;

    // Neighbouring stacks share a ring, so each ring is worked out once and sent twice.
    auto makeRing = [&](double elevationDeg, TSkyRing& r) {
        if (reuse) {
            const TSkyRing& kept = w.rings.at(ringIndex++);
            r.vertices.assign(kept.vertices.begin(), kept.vertices.end());
            r.colours.assign(kept.colours.begin(), kept.colours.end());
            return;
        }
        r.vertices.resize(n);
        r.colours.resize(n);
        const double a = elevationDeg * kPi / 180.0;
        const float zenithAngle = Radians(static_cast<float>(90 - elevationDeg));
        for (std::size_t i = 0; i < n; ++i) {
            const THomogVec4 v{static_cast<float>(std::cos(a) * w.cosines[i]),
                               static_cast<float>(std::cos(a) * w.sines[i]), static_cast<float>(std::sin(a)),
                               1};
            const double length = std::sqrt(static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y +
                                            static_cast<double>(v.z) * v.z);
            const double cosGamma = (v.x * sunX + v.z * sunZ) / length;
            r.vertices[i] = v;
            r.colours[i] = SkyColorAt(zenithAngle, static_cast<float>(1 - cosGamma));
        }
        w.rings.push_back(r);
    };
    auto send = [](const TSkyRing& r, std::size_t i) {
        gl::Color4fv(&r.colours[i].x);
        gl::Vertex4fv(&r.vertices[i].x);
    };
    // A strip between two rings, as runs of its quads (i, i + 1); each run starts on a quad's first vertex,
    // so every triangle keeps its place in a strip and with it its vertex order.
    auto sendStrip = [&](const TSkyRing& lower, const TSkyRing& upper) {
        auto kept = [&](std::size_t q) {
            return keep == nullptr || !AllOutside(*keep, {&lower.vertices[q], &upper.vertices[q],
                                                          &lower.vertices[q + 1], &upper.vertices[q + 1]});
        };
        SendRuns(
            n - 1, kept,
            [&](std::size_t q) {
                gl::Begin(GL_TRIANGLE_STRIP);
                send(lower, q);
                send(upper, q);
            },
            [&](std::size_t q) {
                send(lower, q + 1);
                send(upper, q + 1);
            });
    };
    // A fan from `centre` to a ring, as runs of its triangles (i, i + 1), each run a fan from the centre.
    auto sendFan = [&](const THomogVec4& centre, const float* centreColour, const THomogVec4& centreVertex,
                       bool vertex3, const TSkyRing& r) {
        auto kept = [&](std::size_t t) {
            return keep == nullptr || !AllOutside(*keep, {&centre, &r.vertices[t], &r.vertices[t + 1]});
        };
        SendRuns(
            n - 1, kept,
            [&](std::size_t t) {
                gl::Begin(GL_TRIANGLE_FAN);
                gl::Color4fv(centreColour);
                if (vertex3)
                    gl::Vertex3f(centreVertex.x, centreVertex.y, centreVertex.z);
                else
                    gl::Vertex4fv(&centreVertex.x);
                send(r, t);
            },
            [&](std::size_t t) { send(r, t + 1); });
    };

    const TSkyRing& horizon = w.horizon;
    makeRing(1, w.horizon);
    // Copy-assigned and swapped, never moved from, so the rings keep their storage.
    w.lower = w.horizon;
    // The elevation of the ring in w.lower. A fan leaves it where it was, so stacks after a fan (the sun
    // at the zenith makes every stack above its own a fan from the zenith to the zenith) get their own
    // ring: degenerate fans, not the last real fan drawn again.
    double lowerAt = 1;
    double prev = 0;
    FillStackBoundaries(w.bounds);
    for (double cur : w.bounds) {
        const double a = 1 + 89 * prev, b = 1 + 89 * cur;
        if (a != lowerAt) {
            makeRing(a, w.lower);
            lowerAt = a;
        }
        if (b == 90) {
            const THomogVec4 top =
                SkyColorAt(0, static_cast<float>(1 - std::cos(static_cast<double>(zenith))));
            const THomogVec4 zenithVertex{0, 0, 1, 1};
            sendFan(zenithVertex, &top.x, zenithVertex, false, w.lower);
        } else {
            if (b == a)
                w.upper = w.lower;
            else
                makeRing(b, w.upper);
            sendStrip(w.lower, w.upper);
            std::swap(w.lower, w.upper);
            lowerAt = b;
        }
        prev = cur;
    }

    // Below the horizon: a fan from the nadir in the deep colour up to the lowest ring of the sky.
    const THomogVec4 nadir{0, 0, -1, 1};
    sendFan(nadir, deepColor_->RGBA(), nadir, true, horizon);
    if (!reuse) {
        w.inputs = inputs;
        w.ringsKept = true;
    }
}

void TGLEarthSkyDome::BuildGeometry(TRenderContextInfo& rci) {
    BeginSkyRender(rci, 0.95f, true);
    // A frame that draws a part of the view need not send the sky around the rest of it.
    std::array<THomogVec4, 4> planes;
    const bool partial = rci.OwnerBuffer != nullptr && rci.OwnerBuffer->PartialFramePlanes(planes);
    BuildSky(partial ? &planes : nullptr);
    Bands().BuildList(rci);
    Stars().BuildList(rci, Options().Contains(sdoTwinkle));
    EndSkyRender();
}

void TGLEarthSkyDome::CopyFrom(const TPersistent& source) {
    if (const auto* other = dynamic_cast<const TGLEarthSkyDome*>(&source)) {
        sunElevation_ = other->sunElevation_;
        turbidity_ = other->turbidity_;
        sunZenithColor_->CopyFrom(*other->sunZenithColor_);
        sunDawnColor_->CopyFrom(*other->sunDawnColor_);
        hazeColor_->CopyFrom(*other->hazeColor_);
        skyColor_->CopyFrom(*other->skyColor_);
        nightColor_->CopyFrom(*other->nightColor_);
        slices_ = other->slices_;
        stacks_ = other->stacks_;
        RecomputeSkyParameters();
    }
    TGLSkyDome::CopyFrom(source);
}

void TGLEarthSkyDome::Loaded() {
    TGLSkyDome::Loaded();
    RecomputeSkyParameters();
}
