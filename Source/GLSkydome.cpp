// The colour bands, the stars and the plain sky dome.
#include "Source/GLSkydome.h"

#include "Source/OpenGLEntryPoints.h"
#include "Toolkit/Random.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>

namespace {

constexpr double kDegToRad = std::numbers::pi / 180.0;

float ClampAngle(float v) {
    return std::clamp(v, -90.0f, 90.0f);
}

// A point of a band's ring: elevation a (degrees) and ring index i of `slices`.
THomogVec4 RingVertex(float elevation, int i, int slices) {
    const double a = elevation * kDegToRad;
    const double phi = 2 * std::numbers::pi / slices * i;
    const double ca = std::cos(a);
    return {static_cast<float>(ca * std::cos(phi)), static_cast<float>(ca * std::sin(phi)),
            static_cast<float>(std::sin(a)), 1};
}

THomogVec4 Lerp(const THomogVec4& a, const THomogVec4& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}

} // namespace

// ---- TSkyDomeBand -----------------------------------------------------------------------------------------

TSkyDomeBand::TSkyDomeBand(TCollection* collection)
    : TCollectionItem(collection),
      startColor_(std::make_unique<TGLColor>(this, THomogVec4{0, 0, 1, 1}, [this](TObject*) { Changed(); })),
      stopColor_(std::make_unique<TGLColor>(this, THomogVec4{0, 0, 1, 1}, [this](TObject*) { Changed(); })) {}

TSkyDomeBand::~TSkyDomeBand() = default;

void TSkyDomeBand::Changed() {
    if (Collection() == nullptr) return;
    if (auto* dome = dynamic_cast<TGLBaseSceneObject*>(Collection()->Owner())) dome->ReportStructureChange();
}

void TSkyDomeBand::SetStartAngle(float v) {
    startAngle_ = ClampAngle(v);
    if (startAngle_ > stopAngle_) stopAngle_ = startAngle_;
    Changed();
}

void TSkyDomeBand::SetStopAngle(float v) {
    stopAngle_ = ClampAngle(v);
    if (stopAngle_ < startAngle_) startAngle_ = stopAngle_;
    Changed();
}

void TSkyDomeBand::SetSlices(std::int32_t v) {
    slices_ = ClampTessellation(v, 3);
    Changed();
}

void TSkyDomeBand::SetStacks(std::int32_t v) {
    stacks_ = ClampTessellation(v, 1);
    Changed();
}

std::string TSkyDomeBand::DisplayName() const {
    return Format("%d: %.1f\xB0 - %.1f\xB0", Index(), static_cast<double>(startAngle_),
                  static_cast<double>(stopAngle_));
}

void TSkyDomeBand::CopyFrom(const TPersistent& source) {
    if (const auto* other = dynamic_cast<const TSkyDomeBand*>(&source)) {
        startAngle_ = other->startAngle_;
        stopAngle_ = other->stopAngle_;
        startColor_->CopyFrom(*other->startColor_);
        stopColor_->CopyFrom(*other->stopColor_);
        slices_ = other->slices_;
        stacks_ = other->stacks_;
        return;
    }
    TCollectionItem::CopyFrom(source);
}

void TSkyDomeBand::BuildList(TRenderContextInfo&) const {
    if (startAngle_ == stopAngle_) return;
    const THomogVec4& startColor = startColor_->Color();
    const THomogVec4& stopColor = stopColor_->Color();
    for (int k = 0; k < stacks_; ++k) {
        const float t0 = static_cast<float>(k) / static_cast<float>(stacks_);
        const float t1 = static_cast<float>(k + 1) / static_cast<float>(stacks_);
        const float a0 = startAngle_ + (stopAngle_ - startAngle_) * t0;
        const float a1 = startAngle_ + (stopAngle_ - startAngle_) * t1;
        const THomogVec4 c0 = Lerp(startColor, stopColor, t0);
        const THomogVec4 c1 = Lerp(startColor, stopColor, t1);
        if (a0 == -90) {
            // A fan from the nadir up to the ring at a1.
            gl::Begin(GL_TRIANGLE_FAN);
            gl::Color4fv(&c0.x);
            gl::Vertex3f(0, 0, -1);
            gl::Color4fv(&c1.x);
            for (int i = 0; i <= slices_; ++i) {
                const THomogVec4 v = RingVertex(a1, i, slices_);
                gl::Vertex4fv(&v.x);
            }
            gl::End();
        } else if (a1 == 90) {
            // A fan from the zenith down to the ring at a0, turning the other way so it faces inwards too.
            gl::Begin(GL_TRIANGLE_FAN);
            gl::Color4fv(&c1.x);
            gl::Vertex3f(0, 0, 1);
            gl::Color4fv(&c0.x);
            for (int i = slices_; i >= 0; --i) {
                const THomogVec4 v = RingVertex(a0, i, slices_);
                gl::Vertex4fv(&v.x);
            }
            gl::End();
        } else {
            gl::Begin(GL_TRIANGLE_STRIP);
            for (int i = 0; i <= slices_; ++i) {
                const THomogVec4 lower = RingVertex(a0, i, slices_);
                const THomogVec4 upper = RingVertex(a1, i, slices_);
                gl::Color4fv(&c0.x);
                gl::Vertex4fv(&lower.x);
                gl::Color4fv(&c1.x);
                gl::Vertex4fv(&upper.x);
            }
            gl::End();
        }
    }
}

void TSkyDomeBands::BuildList(TRenderContextInfo& rci) const {
    for (int i = 0; i < Count(); ++i)
        Items(i)->BuildList(rci);
}

// ---- TSkyDomeStar -----------------------------------------------------------------------------------------

std::string TSkyDomeStar::DisplayName() const {
    return Format("RA: %5.1f / Dec: %5.1f", static_cast<double>(ra_), static_cast<double>(dec_));
}

void TSkyDomeStar::CopyFrom(const TPersistent& source) {
    if (const auto* other = dynamic_cast<const TSkyDomeStar*>(&source)) {
        ra_ = other->ra_;
        dec_ = other->dec_;
        magnitude_ = other->magnitude_;
        color_ = other->color_;
        direction_ = other->direction_;
        return;
    }
    TCollectionItem::CopyFrom(source);
}

namespace {
// Added to what is behind it, black changes no pixel (however a twinkle scales it).
bool AddsNothing(TColor color) {
    const THomogVec4 c = ColorFromPlatform(color, 1);
    return c.x == 0 && c.y == 0 && c.z == 0;
}
} // namespace

void TSkyDomeStars::BuildList(TRenderContextInfo& rci, bool twinkle) {
    if (Count() == 0) return;
    // Only pixels are left alone by a black star: a selection pass (and the geometry a pick takes, kept
    // across colour changes that are not reported) hits it whatever its colour.
    const bool skipBlack = rci.Pass == rpDraw;
    constexpr float kDegToRadF = static_cast<float>(std::numbers::pi / 180.0);
    bool anyVisible = false;
    for (int i = 0; i < Count(); ++i) {
        TSkyDomeStar& star = *Items(i);
        const float ra = star.ra_ * kDegToRadF, dec = star.dec_ * kDegToRadF;
        star.direction_ = {std::cos(ra) * std::cos(dec), std::sin(ra) * std::cos(dec), std::sin(dec)};
        anyVisible |= !skipBlack || !AddsNothing(star.color_);
    }
    // Black stars are not sent: asked each time the stars are drawn, since colours change without a report
    // (stars fading with the sun). The driver then needs no variant of its own for the stars' states when
    // all are black. A twinkle still draws its number for each star, so the generator's sequence, which
    // the program draws from elsewhere too, is the same as if they had been drawn.
    if (!anyVisible) {
        if (twinkle)
            for (int i = 0; i < Count(); ++i)
                (void)Random();
        return;
    }

    gl::PushAttrib(GL_ENABLE_BIT);
    gl::Enable(GL_POINT_SMOOTH);
    gl::Enable(GL_ALPHA_TEST);
    gl::AlphaFunc(GL_NOTEQUAL, 0);
    gl::Enable(GL_BLEND);
    // Additive: stars brighten what is behind them and never darken it.
    gl::BlendFunc(GL_SRC_ALPHA, GL_ONE);
    gl::Begin(GL_POINTS);
    // Size classes are tenths of a pixel of point size, 15 (1.5 pixels) at the least; -1 = none yet.
    double lastSizeClass = -1;
    // No colour sent yet: whatever value the first star has, it is sent (a remembered -1 would swallow a
    // first star whose colour value happens to be -1).
    std::optional<TColor> lastColor;
    THomogVec4 baseColor{};
    for (int i = 0; i < Count(); ++i) {
        const TSkyDomeStar& star = *Items(i);
        if (skipBlack && AddsNothing(star.color_)) {
            if (twinkle) (void)Random();
            continue;
        }
        // Rounded half to even (the default rounding mode). Every class up to 15 draws at 1.5 pixels,
        // so they share one batch; an absurd magnitude is held to a size OpenGL will clamp anyway.
        const double rounded = std::nearbyint((4.5 - static_cast<double>(star.magnitude_)) * 10);
        const double sizeClass = rounded > 15 ? std::min(rounded, 1e6) : 15;
        if (sizeClass != lastSizeClass) {
            gl::End();
            lastSizeClass = sizeClass;
            gl::PointSize(static_cast<float>(sizeClass * 0.1));
            gl::Begin(GL_POINTS);
        }
        bool send = twinkle;
        if (lastColor != star.color_) {
            baseColor = ColorFromPlatform(star.color_, 1);
            lastColor = star.color_;
            send = true;
        }
        if (send) {
            if (twinkle) {
                const float f = 0.4f + 0.6f * static_cast<float>(Random());
                const THomogVec4 c{baseColor.x * f, baseColor.y * f, baseColor.z * f, baseColor.w * f};
                gl::Color3fv(&c.x);
            } else {
                gl::Color3fv(&baseColor.x);
            }
        }
        gl::Vertex3fv(&star.direction_.x);
    }
    gl::End();
    gl::PointSize(1);
    gl::PopAttrib();
    gl::AlphaFunc(GL_GREATER, 0);
}

// ---- TGLSkyDome -------------------------------------------------------------------------------------------

TGLSkyDome::TGLSkyDome(TComponent* owner)
    : TGLCameraInvariantObject(owner), bands_(std::make_unique<TSkyDomeBands>(this)),
      stars_(std::make_unique<TSkyDomeStars>(this)) {
    SetCamInvarianceMode(cimPosition);
    IncludeStyle(osfImmediate);
    IncludeStyle(osfNeverCulled);

    TSkyDomeBand* low = bands_->Add();
    low->SetStartAngle(0);
    low->StartColor().InitRGBA({1, 1, 1, 1});
    low->SetStopAngle(15);
    low->StopColor().InitRGBA({0, 0, 1, 1});
    low->SetSlices(12);
    low->SetStacks(1);
    TSkyDomeBand* high = bands_->Add();
    high->SetStartAngle(15);
    high->StartColor().InitRGBA({0, 0, 1, 1});
    high->SetStopAngle(90);
    high->SetStacks(4);
    high->StopColor().InitRGBA({35 / 255.0f, 35 / 255.0f, 142 / 255.0f, 1});
    high->SetSlices(12);
}

TGLSkyDome::~TGLSkyDome() {
    stars_.reset();
    bands_.reset();
}

void TGLSkyDome::SetBands(const TSkyDomeBands& v) {
    bands_->CopyFrom(v);
    ReportStructureChange();
}

void TGLSkyDome::SetStars(const TSkyDomeStars& v) {
    stars_->CopyFrom(v);
    ReportStructureChange();
}

void TGLSkyDome::SetOptions(TSkyDomeOptions v) {
    if (v != options_) options_ = v;
    if (options_.Contains(sdoTwinkle)) {
        IncludeStyle(osfImmediate);
    } else {
        ExcludeStyle(osfImmediate);
        FreeGeometryList();
    }
    ReportStructureChange();
}

void TGLSkyDome::CopyFrom(const TPersistent& source) {
    if (const auto* other = dynamic_cast<const TGLSkyDome*>(&source)) {
        bands_->CopyFrom(*other->bands_);
        stars_->CopyFrom(*other->stars_);
    }
    TGLCameraInvariantObject::CopyFrom(source);
}

std::uint64_t TGLSkyDome::GeometryStamp() const {
    // A 64-bit FNV-1a hash of what places the dome's primitives (a star's colour and size change no hit).
    std::uint64_t hash = 14695981039346656037ull;
    const auto add = [&hash](const auto& value) {
        unsigned char bytes[sizeof value];
        std::memcpy(bytes, &value, sizeof value);
        for (const unsigned char b : bytes)
            hash = (hash ^ b) * 1099511628211ull;
    };
    add(bands_->Count());
    for (int i = 0; i < bands_->Count(); ++i) {
        const TSkyDomeBand& band = *bands_->Items(i);
        add(band.StartAngle());
        add(band.StopAngle());
        add(band.Slices());
        add(band.Stacks());
    }
    add(stars_->Count());
    for (int i = 0; i < stars_->Count(); ++i) {
        const TSkyDomeStar& star = *stars_->Items(i);
        add(star.RA());
        add(star.Dec());
    }
    return hash;
}

void TGLSkyDome::DrawContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) {
    // A list compiled before a star moved shows it where it was, to frames and selection passes alike.
    // (A geometry pick compares the stamp itself, and reaches no list.)
    if (drawSelf && rci.PickGeometry == nullptr && !ObjectStyle().Contains(osfImmediate)) {
        const std::uint64_t stamp = GeometryStamp();
        if (stamp != listStamp_) {
            FreeGeometryList();
            listStamp_ = stamp;
        }
    }
    TGLCameraInvariantObject::DrawContent(rci, drawSelf, drawChildren);
}

void TGLSkyDome::BeginSkyRender(TRenderContextInfo& rci, float farFactor, bool disableAlphaTest) {
    gl::PushMatrix();
    gl::PushAttrib(GL_ENABLE_BIT | GL_POLYGON_BIT);
    // Straight to OpenGL: the attribute stack restores these, so the state cache must not learn them.
    gl::Disable(GL_LIGHTING);
    gl::Disable(GL_DEPTH_TEST);
    gl::Disable(GL_FOG);
    gl::Disable(GL_CULL_FACE);
    if (disableAlphaTest) gl::Disable(GL_ALPHA_TEST);
    gl::DepthMask(GL_FALSE);
    gl::PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // Just inside the far clipping distance of the camera being rendered; without one (a dome drawn
    // outside a frame) the unit sphere stays as it is.
    TGLScene* scene = rci.OwnerScene != nullptr ? rci.OwnerScene : Scene();
    if (TGLCamera* camera = scene != nullptr ? scene->CurrentCamera() : nullptr) {
        const float r = (camera->NearPlane() + camera->DepthOfView()) * farFactor;
        gl::Scalef(r, r, r);
    }
}

void TGLSkyDome::EndSkyRender() {
    gl::DepthMask(GL_TRUE);
    gl::PopAttrib();
    gl::PopMatrix();
}

void TGLSkyDome::BuildGeometry(TRenderContextInfo& rci) {
    BeginSkyRender(rci, 0.9f, false);
    bands_->BuildList(rci);
    stars_->BuildList(rci, options_.Contains(sdoTwinkle));
    EndSkyRender();
}
