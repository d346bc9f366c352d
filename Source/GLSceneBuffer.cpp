// The scene buffer's frame pipeline.
#include "Source/GLSceneBuffer.h"

#include <algorithm>
#include <cmath>

#include "Source/Base/XOpenGL.h"
#include "Source/GLFrameGeometry.h"
#include "Source/GLSceneCamera.h"
#include "Source/GLGraphics.h"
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
    context_->SetOnNativeRemade([this] { contextStatesLost_ = true; });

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

    rendering_ = true;
    TFinally notRendering([this] { EndPass(); });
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
        CheckGLErrors();
        if (!present) {
            // Finished here, so that the driver's deferred work of the frame is paid now as well.
            gl::Finish();
            firstFramePrepared_ = true;
            preparedFrameWaiting_ = settingChanges_ == settingChanges;
            return;
        }
        if (!contextOptions_.Contains(roNoSwapBuffers)) context_->PresentFrame();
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

void TGLSceneBuffer::ReportChange(TObject* /*sender*/) {
    // A prepared frame shows the settings it was drawn with: after a change it is not to be shown.
    preparedFrameWaiting_ = false;
    ++settingChanges_;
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
