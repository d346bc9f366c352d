// The scene buffer's frame pipeline.
#include "Source/GLSceneBuffer.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "Source/Base/XOpenGL.h"
#include "Source/GLFrameGeometry.h"
#include "Source/GLSceneCamera.h"
#include "Source/GLGraphics.h"
#include "Source/GLObjects.h"
#include "Source/GLSceneRoot.h"
#include "Source/GLTexture.h"
#include "Source/OpenGLEntryPoints.h"
#include "Source/PerformanceCounter.h"
#include "Toolkit/ScopeGuard.h"

namespace {

std::int32_t ColorBitsFor(TGLColorDepth depth) {
    switch (depth) {
    case cd8bits:
        return 8;
    case cd16bits:
        return 16;
    case cdFloat64bits:
        return 64;
    case cdFloat128bits:
        return 128;
    case cdDefault:
    case cd24bits:
        break;
    }
    return 24;
}

std::int32_t DepthBitsFor(TGLDepthPrecision precision) {
    switch (precision) {
    case dp16bits:
        return 16;
    case dp32bits:
        return 32;
    case dpDefault:
    case dp24bits:
        break;
    }
    return 24;
}

TMatrix4x4 ReadMatrix(GLenum which) {
    TMatrix4x4 m = IdentityHmgMatrix;
    gl::GetFloatv(which, &m.rows[0].x);
    return m;
}

// Sets a state both through the cache and directly, so the two agree whatever the cache held.
void ForceState(TGLStateCache& cache, TGLCachedState state, GLenum cap, bool on) {
    if (on) {
        cache.EnableState(state);
        gl::Enable(cap);
    } else {
        cache.DisableState(state);
        gl::Disable(cap);
    }
}

// The window pixels of the box of half extents `h` around `centre`, through `toClip`, with two pixels of
// margin for lines, rounding and the rasteriser's sample positions; none when a corner lies behind the eye.
std::optional<TDamageRect> ScreenBoxOf(const THomogVec4& centre, const TAffineVec3& h, const TMatrix4x4& toClip,
                                       const TDamageRect& viewport) {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (int c = 0; c < 8; ++c) {
        const THomogVec4 corner{centre.x + ((c & 1) ? h.x : -h.x), centre.y + ((c & 2) ? h.y : -h.y),
                                centre.z + ((c & 4) ? h.z : -h.z), 1};
        const THomogVec4 clip = vg::Transform(corner, toClip);
        if (!(clip.w > 1e-6f)) return std::nullopt;
        const double x = (clip.x / static_cast<double>(clip.w) + 1) * 0.5 * viewport.Width();
        const double y = (clip.y / static_cast<double>(clip.w) + 1) * 0.5 * viewport.Height();
        x0 = c == 0 ? x : std::min(x0, x), x1 = c == 0 ? x : std::max(x1, x);
        y0 = c == 0 ? y : std::min(y0, y), y1 = c == 0 ? y : std::max(y1, y);
    }
    const auto clampTo = [](double v) { return std::clamp(v, -1e6, 1e6); };
    return TDamageRect{static_cast<std::int32_t>(std::floor(clampTo(x0))) - 2,
                       static_cast<std::int32_t>(std::floor(clampTo(y0))) - 2,
                       static_cast<std::int32_t>(std::ceil(clampTo(x1))) + 2,
                       static_cast<std::int32_t>(std::ceil(clampTo(y1))) + 2}
        .Clipped(viewport);
}

} // namespace

// ---- Fog environment -------------------------------------------------------------------------------------

TGLFogEnvironment::TGLFogEnvironment(TPersistent* owner)
    : TGLUpdateAbleObject(owner), fogColor_(std::make_unique<TGLColor>(this)) {}

TGLFogEnvironment::~TGLFogEnvironment() = default;

void TGLFogEnvironment::SetFogStart(float v) {
    if (v == fogStart_) return;
    fogStart_ = v;
    ReportChange(this);
}

void TGLFogEnvironment::SetFogEnd(float v) {
    if (v == fogEnd_) return;
    fogEnd_ = v;
    ReportChange(this);
}

void TGLFogEnvironment::SetFogMode(TFogMode v) {
    if (v == fogMode_) return;
    fogMode_ = v;
    ReportChange(this);
}

void TGLFogEnvironment::SetFogDistance(TFogDistance v) {
    if (v == fogDistance_) return;
    fogDistance_ = v;
    ReportChange(this);
}

void TGLFogEnvironment::CopyFrom(const TPersistent& source) {
    if (auto* other = dynamic_cast<const TGLFogEnvironment*>(&source)) {
        fogColor_->CopyFrom(*other->fogColor_);
        fogStart_ = other->fogStart_;
        fogEnd_ = other->fogEnd_;
        fogMode_ = other->fogMode_;
        fogDistance_ = other->fogDistance_;
        ReportChange(this);
        return;
    }
    TGLUpdateAbleObject::CopyFrom(source);
}

void TGLFogEnvironment::ApplyFog() {
    static constexpr GLint modes[] = {GL_LINEAR, GL_EXP, GL_EXP2};
    gl::Fogi(GL_FOG_MODE, modes[fogMode_]);
    gl::Fogfv(GL_FOG_COLOR, fogColor_->RGBA());
    gl::Fogf(GL_FOG_START, fogStart_);
    gl::Fogf(GL_FOG_END, fogEnd_);
}

// ---- Buffer -----------------------------------------------------------------------------------------------

TGLSceneBuffer::TGLSceneBuffer(TPersistent* owner)
    : TGLUpdateAbleObject(owner), stateCache_(std::make_unique<TGLStateCache>()),
      frameGeometry_(std::make_unique<TFrameGeometry>()),
      ambientColor_(std::make_unique<TGLColor>(this, THomogVec4{0.2f, 0.2f, 0.2f, 1.0f})),
      fogEnvironment_(std::make_unique<TGLFogEnvironment>(this)) {
    ResetFrameStats();
    // Room for the boxes of a scene of the showcase's size, so that its frames allocate nothing.
    tracked_.reserve(64);
    trackedNext_.reserve(64);
    reported_.reserve(16);
    placeStack_.reserve(16);
}

TGLSceneBuffer::~TGLSceneBuffer() {
    // No report: the viewer that would repaint is going too.
    UnbindCamera();
    DestroyContext();
}

bool TGLSceneBuffer::OwnerIsRunning() const {
    auto* component = dynamic_cast<TComponent*>(GetOwner());
    return component != nullptr && !component->IsDesigning();
}

THomogVec4 TGLSceneBuffer::BackgroundFloats() const {
    return ColorFromPlatform(backgroundColor_, backgroundAlpha_);
}

// ---- Context ----

std::unique_ptr<TGLContext> TGLSceneBuffer::NewRequestedContext() {
    std::unique_ptr<TGLContext> context = ContextManager().NewContext();
    if (context == nullptr) throw Exception("Failed to create RenderingContext.");
    TGLSurfaceOptions options;
    if (contextOptions_.Contains(roDoubleBuffer)) options.Include(soDoubleBuffered);
    if (contextOptions_.Contains(roStereo)) options.Include(soStereo);
    if (shaderPipeline_) options.Include(soShaderPipeline);
    context->SetOptions(options);
    context->SetColorBits(contextOptions_.Contains(roNoColorBuffer) ? 0 : ColorBitsFor(colorDepth_));
    context->SetDepthBits(DepthBitsFor(depthPrecision_));
    context->SetStencilBits(contextOptions_.Contains(roStencilBuffer) ? 8 : 0);
    context->SetAlphaBits(contextOptions_.Contains(roDestinationAlpha) ? 8 : 0);
    context->SetAccumBits(accumBufferBits_);
    context->SetAuxBuffers(0);
    context->SetAntiAliasing(antiAliasing_);
    return context;
}

void TGLSceneBuffer::CreateContextOn(TWindowHandle device, bool offscreen) {
    // Refused rather than deferred: the caller goes on as if the new context existed and reports its
    // failures itself (the viewer tells the user why OpenGL cannot be used), so a creation that happened
    // later would fail where nobody answers for it. Made now, it would free the context the frame or pick
    // in progress still draws with.
    Assert(!rendering_, "Already rendering");
    DestroyContext();
    rendering_ = true;
    // A context refused below goes into the retired slot (it is destroyed while the flag is set), so the
    // end frees it as the end of a pass does, and the manager's count of contexts falls back at once.
    TFinally notRendering([this] { EndPass(); });

    std::unique_ptr<TGLContext> context = NewRequestedContext();
    if (onContextSetup_) onContextSetup_(this);
    if (offscreen)
        context->CreateOffscreen(device, viewport_.Width, viewport_.Height);
    else
        context->CreateOnDevice(device);
    // A context that failed to come up is freed with the exception: the buffer stays without one.
    context_ = std::move(context);
    contextStatesLost_ = false;
    selectionPrepared_ = false;
    firstFramePrepared_ = false;
    preparedFrameWaiting_ = false;
    context_->SetOnNativeRemade([this] {
        contextStatesLost_ = true;
        presentedWidth_ = presentedHeight_ = 0;
        DamageWhole();
    });
    presentedWidth_ = presentedHeight_ = 0;
    DamageWhole();

    bool drawable = false;
    {
        context_->MakeCurrent();
        TFinally done([this] { context_->DoneCurrent(); });
        drawable = GLExtensions().gl.VERSION_1_1;
        if (drawable) SetUpContextStates();
    }
    if (!drawable) {
        // A context the scene cannot be drawn with is not kept: frames would go on drawing with it.
        DestroyContext();
        throw EOpenGLError("Need at least OpenGL version 1.1");
    }
}

void TGLSceneBuffer::SetUpContextStates() {
    // Whatever the cache learnt from an earlier context is not true of this one.
    *stateCache_ = TGLStateCache();
    gl::Viewport(0, 0, viewport_.Width, viewport_.Height);
    ApplyFrameStates();
    const THomogVec4 bg = ColorFromPlatform(backgroundColor_, 1.0f);
    gl::ClearColor(bg.x, bg.y, bg.z, bg.w);
}

void TGLSceneBuffer::RestoreLostContextStates() {
    if (!contextStatesLost_) return;
    contextStatesLost_ = false;
    SetUpContextStates();
}

void TGLSceneBuffer::DestroyContext() {
    preparedFrameWaiting_ = false;
    if (context_ == nullptr) return;
    if (rendering_) {
        // Called from inside a frame or a pick (a render event, or a nested loop that destroys the viewer's
        // window). Deferred rather than refused: this runs on the way to a window's destruction, which
        // cannot be refused. The native context goes now, while its window still exists (the window may go
        // as soon as this returns); the pass in progress finds the buffer without a context, draws nothing
        // more and lets go of the context object, which is freed when the pass ends.
        retiredContext_ = std::move(context_);
        try {
            if (retiredContext_->IsCreated()) retiredContext_->DisposeNative();
        } catch (const std::exception&) {
            // The context's destructor, at the end of the pass, destroys what is left of it.
        }
    } else {
        context_.reset();
    }
    // The scene stops reporting to a buffer that cannot draw.
    LeaveScene();
}

void TGLSceneBuffer::EndPass() {
    rendering_ = false;
    retiredContext_.reset();
}

// ---- Frames ----

void TGLSceneBuffer::SetSize(std::int32_t width, std::int32_t height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width != viewport_.Width || height != viewport_.Height) {
        preparedFrameWaiting_ = false;
        ++settingChanges_;
        DamageWhole();
    }
    viewport_.Width = width;
    viewport_.Height = height;
    if (context_ == nullptr) return;
    context_->MakeCurrent();
    TFinally done([this] { context_->DoneCurrent(); });
    gl::Viewport(0, 0, viewport_.Width, viewport_.Height);
}

void TGLSceneBuffer::SetScreenDPI(std::int32_t dpi) {
    if (dpi < 1) dpi = 96;
    if (dpi == screenDPI_) return;
    screenDPI_ = dpi;
    ReportChange(this);
}

void TGLSceneBuffer::ResetFrameStats() {
    frameCount_ = 0;
    frameRate_ = 0;
    firstCounter_ = 0;
}

void TGLSceneBuffer::RenderFrame(TGLBaseSceneObject* base) {
    DrawFrame(base, true);
}

void TGLSceneBuffer::PrepareFirstFrame() {
    if (frameCount_ > 0 || camera_ == nullptr || camera_->Scene() == nullptr) return;
    DrawFrame(nullptr, false);
    // The first pick's set-up (the objects' geometry taken, or the driver's selection path) is paid now
    // too, rather than right after the first frame on screen or at the user's first press.
    if (firstFramePrepared_) PrepareSelection();
}

bool TGLSceneBuffer::PresentPreparedFrame() {
    if (!preparedFrameWaiting_ || frameCount_ > 0 || rendering_ || context_ == nullptr ||
        contextOptions_.Contains(roNoSwapBuffers))
        return false;
    preparedFrameWaiting_ = false;
    rendering_ = true;
    TFinally notRendering([this] { EndPass(); });
    const auto current = CurrentForPass();
    context_->PresentFrame();
    // After a swap the back buffer holds nothing known: the next frame draws everything.
    DamageWhole();
    return true;
}

void TGLSceneBuffer::DrawFrame(TGLBaseSceneObject* base, bool present) {
    if (rendering_ || context_ == nullptr) return;
    // Whatever is drawn now takes the place of a prepared frame in the back buffer.
    preparedFrameWaiting_ = false;
    const std::uint32_t settingChanges = settingChanges_;
    const THomogVec4 background = BackgroundFloats();
    const std::int64_t start = ReadPerformanceCounter();
    if (present && camera_ != nullptr && camera_->Scene() != nullptr) {
        camera_->WorldTransform();
        // From the first frame on, the scene's change reports reach this buffer; a camera that moved to
        // another scene takes the registration along.
        if (registeredScene_ != camera_->Scene()) LeaveScene();
        // Noted first: the scene lists the buffer even when sharing names with its first buffer fails.
        registeredScene_ = camera_->Scene();
        registeredScene_->AddBuffer(this);
    }

    // A frame of the whole scene after an earlier one, with the same view and a way to present a part,
    // draws only the damage (with what the back buffer misses, when it is older than the last frame).
    const TGLPartialPresent path = present ? PartialPresent() : ppNone;
    const TDamageRect viewport = ViewportRect();
    TDamageRect drawn = viewport;
    bool partial = false;
    if (path != ppNone && base == nullptr && frameCount_ > 0 && trackedValid_ && !damage_.Whole() &&
        registeredScene_ != nullptr) {
        TrackObjects(true);
        TDamageRegion region = damage_;
        if (path == ppBufferAge) region.Add(damageHistory_.MissingAt(context_->BackBufferAge()));
        drawn = region.Within(viewport);
        // An empty damage is an explicit request for a frame: a whole one. Near the whole viewport, a
        // partial frame saves nothing.
        partial = !region.Whole() && !drawn.Empty() && drawn.Area() * 4 < viewport.Area() * 3;
        if (!partial) drawn = viewport;
    }

    rendering_ = true;
    TFinally notRendering([this] {
        partialFrameActive_ = false;
        EndPass();
    });
    {
        const auto current = CurrentForPass();
        RestoreLostContextStates();
        // A driver may take the drawable's size only when it presents (a software one does): the hidden
        // window's back buffer, never shown, is presented once first, so that the frame is drawn, and the
        // first frame on screen later, at the size the window has now.
        if (!present && !contextOptions_.Contains(roNoSwapBuffers)) context_->PresentFrame();
        if (frameCount_ == 0) firstCounter_ = ReadPerformanceCounter();
        targetDPI_ = screenDPI_;
        DrainGLErrors();
        ApplyFrameStates();
        gl::ClearColor(background.x, background.y, background.z, background.w);
        if (partial) {
            // Rasterisation does not depend on the scissor: inside it every pixel is the one a whole frame
            // gives, outside it the last frame's pixels stay.
            gl::Enable(GL_SCISSOR_TEST);
            gl::Scissor(drawn.Left, drawn.Bottom, drawn.Width(), drawn.Height());
            partialScissor_ = drawn;
            partialFrameActive_ = true;
        }
        ClearTargets();
        CheckGLErrors();
        {
            const TScaledPixelSharing sharedScalings;
            // Only over the driver itself: a test's recording table sees what the engine sends.
            const bool arrays = drawsImmediateFromArrays_ && &ActiveGLEntryPoints() == &RealGLEntryPoints();
            const TFrameGeometry::TScope immediateFromArrays(arrays ? frameGeometry_.get() : nullptr);
            DrawPasses(viewport_, targetDPI_, rpDraw, base);
        }
        if (context_ == nullptr) return;
        if (partial) {
            partialFrameActive_ = false;
            gl::Disable(GL_SCISSOR_TEST);
        }
        CheckGLErrors();
        if (!present) {
            // Finished here, so that the driver's deferred work of the frame is paid now as well.
            gl::Finish();
            firstFramePrepared_ = true;
            preparedFrameWaiting_ = settingChanges_ == settingChanges;
            damage_.AddWhole();
            return;
        }
        bool swappedForSize = false;
        if (!contextOptions_.Contains(roNoSwapBuffers)) {
            // A copy presents only pixels the driver's buffer has: at a size it has not presented yet (the
            // first frame, a resize) a software driver may still hold the old one, which a swap brings up
            // to date. The back buffer's contents are unknown after it, so the next frame is whole too.
            const bool newSize = presentedWidth_ != viewport_.Width || presentedHeight_ != viewport_.Height;
            if ((path == ppCopySubBuffer || path == ppCopyToFront) && newSize) {
                context_->PresentFrame();
                swappedForSize = true;
            } else {
                PresentPart(path, drawn);
            }
            presentedWidth_ = viewport_.Width;
            presentedHeight_ = viewport_.Height;
        }
        // What this frame drew is what a back buffer of a later age misses; the damage starts anew.
        TDamageRegion thisFrame;
        if (partial)
            thisFrame.Add(drawn);
        else
            thisFrame.AddWhole();
        damageHistory_.Push(thisFrame);
        damage_.Clear();
        reported_.clear();
        if (swappedForSize) DamageWhole();
        lastFrameRect_ = drawn;
        lastFramePartial_ = partial;
        if (path != ppNone && base == nullptr) {
            // The view this frame was drawn with places the next changes. Should it differ from the one the
            // damage was worked out with (a change nothing reported), all of the next frame is drawn.
            const bool viewKept = trackedView_ == modelViewMatrix_ && trackedProjection_ == projectionMatrix_;
            if (!partial || !viewKept) {
                trackedView_ = modelViewMatrix_;
                trackedProjection_ = projectionMatrix_;
                TrackObjects(false);
            }
            if (partial && !viewKept) damage_.AddWhole();
        } else {
            trackedValid_ = false;
        }
        ++frameCount_;
        const std::int64_t end = ReadPerformanceCounter();
        const double frequency = static_cast<double>(PerformanceCounterFrequency());
        lastFrameSeconds_ = static_cast<float>(static_cast<double>(end - start) / frequency);
        if (end - firstCounter_ > 0)
            frameRate_ =
                static_cast<float>(frameCount_ * frequency / static_cast<double>(end - firstCounter_));
        CheckGLErrors();
    }
    if (afterRender_ && OwnerIsRunning()) afterRender_(this);
}

void TGLSceneBuffer::PresentPart(TGLPartialPresent path, const TDamageRect& rect) {
    switch (path) {
    case ppCopySubBuffer:
        context_->CopySubBuffer(rect.Left, rect.Bottom, rect.Width(), rect.Height());
        break;
    case ppCopyToFront:
        CopyToFront(rect);
        break;
    case ppBufferAge:
    case ppNone:
        context_->PresentFrame();
        break;
    }
}

void TGLSceneBuffer::CopyToFront(const TDamageRect& rect) {
    // Pixels copied as they are: no test, texture, blending or fog may touch them on the way.
    gl::PushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_PIXEL_MODE_BIT | GL_CURRENT_BIT | GL_TRANSFORM_BIT);
    for (GLenum cap : {GL_DEPTH_TEST, GL_LIGHTING, GL_TEXTURE_2D, GL_BLEND, GL_ALPHA_TEST, GL_FOG,
                       GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_DITHER, GL_COLOR_LOGIC_OP})
        gl::Disable(cap);
    gl::MatrixMode(GL_PROJECTION);
    gl::PushMatrix();
    gl::LoadIdentity();
    gl::Ortho(0, viewport_.Width, 0, viewport_.Height, -1, 1);
    gl::MatrixMode(GL_MODELVIEW);
    gl::PushMatrix();
    gl::LoadIdentity();
    gl::ReadBuffer(GL_BACK);
    gl::DrawBuffer(GL_FRONT);
    gl::RasterPos2i(rect.Left, rect.Bottom);
    gl::CopyPixels(rect.Left, rect.Bottom, rect.Width(), rect.Height(), GL_COLOR);
    gl::DrawBuffer(GL_BACK);
    gl::PopMatrix();
    gl::MatrixMode(GL_PROJECTION);
    gl::PopMatrix();
    gl::MatrixMode(GL_MODELVIEW);
    gl::PopAttrib();
    gl::Flush();
    // The cache's idea of the states left above is OpenGL's again.
    stateCache_->ResetCache();
}

// ---- Damage ----

void TGLSceneBuffer::SetPartialFrames(bool v) {
    if (v == partialFrames_) return;
    partialFrames_ = v;
    DamageWhole();
}

TGLPartialPresent TGLSceneBuffer::PartialPresent() const {
    if (!partialFrames_ || context_ == nullptr || !contextOptions_.Contains(roDoubleBuffer) ||
        contextOptions_.Contains(roNoSwapBuffers))
        return ppNone;
    return partialPresentForced_ ? forcedPartialPresent_ : context_->PartialPresentOffered();
}

void TGLSceneBuffer::ForcePartialPresent(TGLPartialPresent v) {
    partialPresentForced_ = true;
    forcedPartialPresent_ = v;
    DamageWhole();
}

void TGLSceneBuffer::UsePlatformPartialPresent() {
    partialPresentForced_ = false;
    DamageWhole();
}

void TGLSceneBuffer::DamageWhole() {
    damage_.AddWhole();
    damageHistory_.Reset();
}

void TGLSceneBuffer::AddDamage(const TRect& rect) {
    // Client pixels from the top, to OpenGL's window coordinates from the bottom.
    const TDamageRect r{std::min(rect.Left, rect.Right), viewport_.Height - std::max(rect.Top, rect.Bottom),
                        std::max(rect.Left, rect.Right), viewport_.Height - std::min(rect.Top, rect.Bottom)};
    damage_.Add(r.Clipped(ViewportRect()));
}

const TGLSceneBuffer::TTrackedObject* TGLSceneBuffer::FindTracked(const TGLBaseSceneObject* object) const {
    const auto it = std::lower_bound(tracked_.begin(), tracked_.end(), object,
                                     [](const TTrackedObject& t, const TGLBaseSceneObject* o) { return t.object < o; });
    return it != tracked_.end() && it->object == object ? &*it : nullptr;
}

bool TGLSceneBuffer::PartialFramePlanes(std::array<THomogVec4, 4>& planes) const {
    if (!partialFrameActive_ || viewport_.Width <= 0 || viewport_.Height <= 0) return false;
    const TMatrix4x4 toClip = vg::Multiply(ReadMatrix(GL_MODELVIEW_MATRIX), ReadMatrix(GL_PROJECTION_MATRIX));
    // Clip coordinate j of v is v . column j; x >= e w is then a plane in the current model-view space.
    const auto column = [&toClip](int j) {
        return THomogVec4{toClip[0][j], toClip[1][j], toClip[2][j], toClip[3][j]};
    };
    const THomogVec4 x = column(0), y = column(1), w = column(3);
    const auto edge = [](std::int32_t pixel, std::int32_t size) {
        return static_cast<float>(2.0 * pixel / size - 1);
    };
    // (a - e b): positive where a / b > e for b > 0.
    const auto plane = [](const THomogVec4& a, const THomogVec4& b, float e, float sign) {
        return vg::Scale(vg::Subtract(a, vg::Scale(b, e)), sign);
    };
    const TDamageRect& r = partialScissor_;
    planes[0] = plane(x, w, edge(r.Left - 1, viewport_.Width), 1);
    planes[1] = plane(x, w, edge(r.Right + 1, viewport_.Width), -1);
    planes[2] = plane(y, w, edge(r.Bottom - 1, viewport_.Height), 1);
    planes[3] = plane(y, w, edge(r.Top + 1, viewport_.Height), -1);
    return true;
}

bool TGLSceneBuffer::OutsideDamage(const TGLBaseSceneObject& object) const {
    if (!partialFrameActive_) return false;
    const TTrackedObject* tracked = FindTracked(&object);
    return tracked != nullptr && tracked->placed && !tracked->box.Intersects(partialScissor_);
}

bool TGLSceneBuffer::Placeable(const TGLBaseSceneObject& object) const {
    if (camera_ == nullptr || object.Scene() != camera_->Scene()) return false;
    // What the view hangs on moves the whole picture.
    for (const TGLBaseSceneObject* o = camera_; o != nullptr; o = o->Parent())
        if (o == &object) return false;
    for (const TGLBaseSceneObject* o = camera_->TargetObject(); o != nullptr; o = o->Parent())
        if (o == &object) return false;
    for (const TGLBaseSceneObject* o = object.Parent(); o != nullptr; o = o->Parent())
        if (!o->KeepsWorldTransform()) return false;
    // Its box must hold all it draws, and its descendants' boxes all they draw.
    std::vector<const TGLBaseSceneObject*>& stack = placeStack_;
    stack.assign(1, &object);
    while (!stack.empty()) {
        const TGLBaseSceneObject* o = stack.back();
        stack.pop_back();
        if (!o->DrawsWithinBounds() || !o->KeepsWorldTransform()) return false;
        for (int i = 0; i < o->Count(); ++i)
            stack.push_back(o->Children(i));
    }
    return true;
}

void TGLSceneBuffer::NoteDamage(TObject* sender) {
    if (damage_.Whole()) return;
    auto* object = dynamic_cast<TGLBaseSceneObject*>(sender);
    // Without the boxes of the last frame (full frames only, or none drawn yet) nothing can be placed.
    if (object == nullptr || !trackedValid_ || !Placeable(*object)) {
        damage_.AddWhole();
        return;
    }
    // Where it was drawn last (an object new to the scene was not drawn anywhere yet)...
    if (const TTrackedObject* tracked = FindTracked(object)) {
        if (!tracked->placed) {
            damage_.AddWhole();
            return;
        }
        damage_.Add(tracked->box);
    }
    // ... and where it stands at the next frame, which finds it again in the scene.
    if (std::find(reported_.begin(), reported_.end(), object) != reported_.end()) return;
    // So many separate changes between two frames are cheaper drawn all at once.
    if (reported_.size() >= 256) {
        damage_.AddWhole();
        return;
    }
    reported_.push_back(object);
}

void TGLSceneBuffer::TrackObjects(bool addPending) {
    trackedNext_.clear();
    if (registeredScene_ == nullptr) {
        trackedValid_ = false;
        return;
    }
    const TMatrix4x4 viewProjection = vg::Multiply(trackedView_, trackedProjection_);
    TGLBaseSceneObject& root = registeredScene_->Objects();
    for (int i = 0; i < root.Count(); ++i) {
        bool placed = true;
        TrackObject(*root.Children(i), viewProjection, root.KeepsWorldTransform(), addPending, placed);
    }
    std::sort(trackedNext_.begin(), trackedNext_.end(),
              [](const TTrackedObject& a, const TTrackedObject& b) { return a.object < b.object; });
    tracked_.swap(trackedNext_);
    trackedValid_ = true;
}

TDamageRect TGLSceneBuffer::TrackObject(TGLBaseSceneObject& object, const TMatrix4x4& viewProjection,
                                        bool ancestorsPlaced, bool addPending, bool& placed) {
    const TDamageRect viewport = ViewportRect();
    // The object's own box, through its world transform and the view, to window pixels.
    const THomogVec4 h = object.UnscaledHalfExtents();
    const std::optional<TDamageRect> ownBox =
        ScreenBoxOf({0, 0, 0, 1}, {std::fabs(h.x), std::fabs(h.y), std::fabs(h.z)},
                    vg::Multiply(object.WorldTransform(), viewProjection), viewport);
    TDamageRect box = ownBox.value_or(viewport);
    if (const float radius = object.UnscaledContentRadius(); radius > 0 && ownBox) {
        // A box turned with the object stands out of the sphere it holds by up to half its side again on the
        // screen; the sphere's own screen box, from a box around it square to the view, is the tighter one.
        const TMatrix4x4& world = object.WorldTransform();
        float scale = 0;
        for (int r = 0; r < 3; ++r)
            scale = std::max(scale, vg::Length(vg::Affine(world[r])));
        const float reach = radius * scale;
        const THomogVec4 centre = vg::Transform(vg::Transform(THomogVec4{0, 0, 0, 1}, world), trackedView_);
        if (const std::optional<TDamageRect> sphereBox =
                ScreenBoxOf(centre, {reach, reach, reach}, trackedProjection_, viewport))
            box = box.Clipped(*sphereBox);
    }
    const bool keeps = object.KeepsWorldTransform();
    bool subtreePlaced = ancestorsPlaced && keeps && object.DrawsWithinBounds();
    for (int i = 0; i < object.Count(); ++i) {
        bool childPlaced = true;
        box = box.United(TrackObject(*object.Children(i), viewProjection, ancestorsPlaced && keeps, addPending,
                                     childPlaced));
        subtreePlaced = subtreePlaced && childPlaced;
    }
    placed = subtreePlaced;
    trackedNext_.push_back({&object, box, subtreePlaced});
    if (addPending && std::find(reported_.begin(), reported_.end(), &object) != reported_.end()) {
        if (subtreePlaced)
            damage_.Add(box);
        else
            damage_.AddWhole();
    }
    return box;
}

void TGLSceneBuffer::ApplyFrameStates() {
    gl::LightModelfv(GL_LIGHT_MODEL_AMBIENT, ambientColor_->RGBA());
    gl::LightModeli(GL_LIGHT_MODEL_TWO_SIDE, contextOptions_.Contains(roTwoSideLighting) ? 1 : 0);
    TGLStateCache& cache = *stateCache_;
    ForceState(cache, gsNormalize, GL_NORMALIZE, true);
    ForceState(cache, gsDepthTest, GL_DEPTH_TEST, depthTest_);
    ForceState(cache, gsCullFace, GL_CULL_FACE, faceCulling_);
    ForceState(cache, gsLighting, GL_LIGHTING, lighting_);
    ForceState(cache, gsFog, GL_FOG, fogEnable_);
    GLint blueBits = 0;
    gl::GetIntegerv(GL_BLUE_BITS, &blueBits);
    // Dithering only helps where there are too few bits per channel to show smooth gradients.
    ForceState(cache, gsDither, GL_DITHER, blueBits < 8);
    gl::DepthFunc(GL_LESS);
    gl::Hint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    gl::ShadeModel(shadeModel_ == smFlat ? GL_FLAT : GL_SMOOTH);
}

void TGLSceneBuffer::ClearTargets() {
    GLbitfield mask = GL_DEPTH_BUFFER_BIT;
    if (!contextOptions_.Contains(roNoColorBuffer) && !contextOptions_.Contains(roNoColorBufferClear))
        mask |= GL_COLOR_BUFFER_BIT;
    if (contextOptions_.Contains(roStencilBuffer)) mask |= GL_STENCIL_BUFFER_BIT;
    gl::Clear(mask);
}

void TGLSceneBuffer::SetupMatrices(const TRectangle& viewport, std::int32_t dpi, const TRect* pickRect) {
    gl::MatrixMode(GL_PROJECTION);
    gl::LoadIdentity();
    if (pickRect != nullptr) {
        GLint vp[4] = {viewport.Left, viewport.Top, viewport.Width, viewport.Height};
        // Integer halvings, rounding towards zero, as the pick centre has always been computed.
        glu::PickMatrix(
            (pickRect->Left + pickRect->Right) / 2, viewport.Height - (pickRect->Top + pickRect->Bottom) / 2,
            std::abs(pickRect->Right - pickRect->Left), std::abs(pickRect->Bottom - pickRect->Top), vp);
    }
    baseProjectionMatrix_ = ReadMatrix(GL_PROJECTION_MATRIX);
    projectionMatrix_ = baseProjectionMatrix_;
    if (camera_ != nullptr) {
        camera_->ApplyProjection(viewport, viewport.Width, viewport.Height, dpi);
        projectionMatrix_ = ReadMatrix(GL_PROJECTION_MATRIX);
    }
    gl::MatrixMode(GL_MODELVIEW);
    gl::LoadIdentity();
    if (camera_ != nullptr) {
        if (camera_->Scene() != nullptr) camera_->Scene()->SetCurrentCamera(camera_);
        camera_->ApplyView();
        eyePosition_ = camera_->WorldPosition();
    }
    modelViewMatrix_ = ReadMatrix(GL_MODELVIEW_MATRIX);
}

void TGLSceneBuffer::DrawPasses(const TRectangle& viewport, std::int32_t dpi, TRenderPass pass,
                                TGLBaseSceneObject* base) {
    SetupMatrices(viewport, dpi);
    RouteTexCoordsToNull();
    RouteTexCoordsToMain();
    if (viewerBeforeRender_) viewerBeforeRender_(this);
    if (beforeRender_ && OwnerIsRunning()) beforeRender_(this);
    // The hooks may have taken the context away: nothing more is drawn.
    if (context_ == nullptr) return;
    if (camera_ != nullptr && camera_->Scene() != nullptr) {
        TGLScene& scene = *camera_->Scene();
        GLint maxLights = 0;
        gl::GetIntegerv(GL_MAX_LIGHTS, &maxLights);
        scene.SetupLights(maxLights);
        if (fogEnable_) {
            gl::Enable(GL_FOG);
            fogEnvironment_->ApplyFog();
        } else {
            gl::Disable(GL_FOG);
        }
        scene.RenderForBuffer(*this, viewport.Width, viewport.Height, pass, base);
        if (context_ == nullptr) return;
    }
    if (postRender_ && OwnerIsRunning()) postRender_(this);
    Assert(modelViewStack_.empty(), "Unbalance Push/PopModelViewMatrix.");
}

// ---- Matrices ----

void TGLSceneBuffer::PushViewMatrix(const TMatrix4x4& m) {
    modelViewStack_.push_back(modelViewMatrix_);
    modelViewMatrix_ = m;
}

void TGLSceneBuffer::PopViewMatrix() {
    Assert(!modelViewStack_.empty(), "Unbalanced PopModelViewMatrix");
    modelViewMatrix_ = modelViewStack_.back();
    modelViewStack_.pop_back();
}

// ---- Camera ----

void TGLSceneBuffer::SetCamera(TGLCamera* camera) {
    if (camera == camera_) return;
    UnbindCamera();
    // A camera outside any scene has nothing to show.
    if (camera != nullptr && camera->Scene() != nullptr) {
        camera_ = camera;
        camera_->AttachBuffer(this);
        camera_->ReportTransformChange();
    }
    ReportChange(this);
}

void TGLSceneBuffer::UnbindCamera() {
    if (camera_ == nullptr) return;
    LeaveScene();
    camera_->DetachBuffer(this);
    camera_ = nullptr;
}

void TGLSceneBuffer::LeaveScene() {
    if (registeredScene_ == nullptr) return;
    registeredScene_->RemoveBuffer(this);
    registeredScene_ = nullptr;
}

void TGLSceneBuffer::ForgetScene(const TGLScene* scene) {
    if (registeredScene_ == scene) registeredScene_ = nullptr;
}

// ---- Settings ----

void TGLSceneBuffer::ReportChange(TObject* sender) {
    // A prepared frame shows the settings it was drawn with: after a change it is not to be shown.
    preparedFrameWaiting_ = false;
    ++settingChanges_;
    // The buffer's own settings, the camera, the lights, the sky: the whole picture.
    NoteDamage(sender);
    if (!rendering_ && onChange_) onChange_(this);
}

void TGLSceneBuffer::StructuralChange() {
    preparedFrameWaiting_ = false;
    ++settingChanges_;
    if (onStructuralChange_) onStructuralChange_(this);
}

#define TABLETS_BUFFER_SETTER(Name, Type, field, report)                                                     \
    void TGLSceneBuffer::Set##Name(Type v) {                                                                 \
        if (field == v) return;                                                                              \
        field = v;                                                                                           \
        report;                                                                                              \
    }

TABLETS_BUFFER_SETTER(BackgroundColor, TColor, backgroundColor_, ReportChange(this))
TABLETS_BUFFER_SETTER(BackgroundAlpha, float, backgroundAlpha_, ReportChange(this))
TABLETS_BUFFER_SETTER(ContextOptions, const TContextOptions&, contextOptions_, StructuralChange())
TABLETS_BUFFER_SETTER(DepthTest, bool, depthTest_, ReportChange(this))
TABLETS_BUFFER_SETTER(FaceCulling, bool, faceCulling_, ReportChange(this))
TABLETS_BUFFER_SETTER(FogEnable, bool, fogEnable_, ReportChange(this))
TABLETS_BUFFER_SETTER(Lighting, bool, lighting_, ReportChange(this))
TABLETS_BUFFER_SETTER(AntiAliasing, TGLAntiAliasing, antiAliasing_, StructuralChange())
TABLETS_BUFFER_SETTER(DepthPrecision, TGLDepthPrecision, depthPrecision_, StructuralChange())
TABLETS_BUFFER_SETTER(ColorDepth, TGLColorDepth, colorDepth_, StructuralChange())
TABLETS_BUFFER_SETTER(ShadeModel, TGLShadeModel, shadeModel_, ReportChange(this))
TABLETS_BUFFER_SETTER(AccumBufferBits, std::int32_t, accumBufferBits_, StructuralChange())
#undef TABLETS_BUFFER_SETTER

void TGLSceneBuffer::SetAmbientColor(const TGLColor& v) {
    ambientColor_->CopyFrom(v);
}

void TGLSceneBuffer::SetFogEnvironment(const TGLFogEnvironment& v) {
    fogEnvironment_->CopyFrom(v);
    ReportChange(this);
}
