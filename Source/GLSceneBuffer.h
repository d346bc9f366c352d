// The scene buffer: the render target behind a viewer. It owns the rendering context and the state
// cache, holds the frame settings, binds the camera and runs the frame pipeline (context states,
// clearing, matrices, passes, swap, statistics).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Source/GLContext.h"
#include "Source/GLDamage.h"
#include "Source/GLErrors.h"
#include "Source/GLExtensions.h"
#include "Source/GLMisc.h"
#include "Source/GLRenderContextInfo.h"
#include "Source/GLStateCache.h"
#include "Toolkit/ScopeGuard.h"
#include "Source/VectorGeometry.h"
#include "Toolkit/Graphics.h"
#include "Toolkit/WindowHooks.h"

class TGLBaseSceneObject;
class TGLCamera;
class TGLPickList;
class TGLScene;
class TGLColor;
class TPickGeometrySink;
class TFrameGeometry;

// How picks are answered: from the objects' geometry on the CPU (a selection pass only where an object's
// geometry cannot be taken), or always by a selection pass in OpenGL.
enum TGLPickMethod { pmGeometry, pmSelectionPass };

enum TContextOption {
    roDoubleBuffer,
    roStencilBuffer,
    roRenderToWindow,
    roTwoSideLighting,
    roStereo,
    roDestinationAlpha,
    roNoColorBuffer,
    roNoColorBufferClear,
    roNoSwapBuffers
};
using TContextOptions = TSet<TContextOption>;

enum TGLDepthPrecision { dpDefault, dp16bits, dp24bits, dp32bits };
enum TGLColorDepth { cdDefault, cd8bits, cd16bits, cd24bits, cdFloat64bits, cdFloat128bits };
enum TGLShadeModel { smDefault, smSmooth, smFlat };
enum TFogMode { fmLinear, fmExp, fmExp2 };
enum TFogDistance { fdDefault, fdEyeRadial, fdEyePlane };

// Left, Top, Width, Height.
struct TRectangle {
    std::int32_t Left = 0, Top = 0, Width = 0, Height = 0;
};

// The fog settings of a buffer; they reach OpenGL only while the buffer's FogEnable is on.
class TGLFogEnvironment : public TGLUpdateAbleObject {
    TABLETS_CLASS(TGLFogEnvironment)
public:
    explicit TGLFogEnvironment(TPersistent* owner);
    ~TGLFogEnvironment() override;

    TGLColor& FogColor() { return *fogColor_; }
    float FogStart() const { return fogStart_; }
    void SetFogStart(float v);
    float FogEnd() const { return fogEnd_; }
    void SetFogEnd(float v);
    TFogMode FogMode() const { return fogMode_; }
    void SetFogMode(TFogMode v);
    TFogDistance FogDistance() const { return fogDistance_; }
    void SetFogDistance(TFogDistance v);

    void CopyFrom(const TPersistent& source) override;
    // Sends the settings to OpenGL (context current).
    void ApplyFog();

private:
    std::unique_ptr<TGLColor> fogColor_;
    float fogStart_ = 10;
    float fogEnd_ = 1000;
    TFogMode fogMode_ = fmLinear;
    TFogDistance fogDistance_ = fdDefault;
};

using TDirectRenderEvent = std::function<void(TObject* sender, TRenderContextInfo& rci)>;

class TGLSceneBuffer : public TGLUpdateAbleObject {
    TABLETS_CLASS(TGLSceneBuffer)
public:
    explicit TGLSceneBuffer(TPersistent* owner);
    ~TGLSceneBuffer() override;

    // ---- Context
    // Creates the rendering context on `device` (a window); any existing context goes first. During a
    // frame or a pick: "Already rendering".
    void CreateContextOn(TWindowHandle device, bool offscreen = false);
    // During a frame or a pick the native context goes at once and the pass in progress ends without
    // drawing more; HasContext() is false from then on.
    void DestroyContext();
    bool HasContext() const { return context_ != nullptr; }
    TGLContext* RenderingContext() const { return context_.get(); }
    // A context object with the requested values of the current settings, not yet created on any
    // device. The viewer asks it for the visual before it creates its window.
    std::unique_ptr<TGLContext> NewRequestedContext();

    // ---- Frames
    // The viewport becomes width x height (each at least 1).
    void SetSize(std::int32_t width, std::int32_t height);
    // Renders one frame: the whole scene when `base` is none, else that object and its descendants.
    void RenderFrame(TGLBaseSceneObject* base = nullptr);
    bool Rendering() const { return rendering_; }
    // Draws the whole scene once into the back buffer and finishes it, without presenting it: no frame
    // is counted, no scene registers the buffer and no event after the frame runs. What the first frame
    // costs the driver (its shaders, the texture uploads, the display lists) is paid then, before any
    // frame is shown, and so is the first pick's (PrepareSelection). Nothing once a frame was presented,
    // without a context or a camera, or during a frame or a pick.
    void PrepareFirstFrame();
    // A frame was prepared on the present context.
    bool FirstFramePrepared() const { return firstFramePrepared_; }
    // The prepared frame still stands in the back buffer, drawn at the present size with the present
    // settings: nothing was drawn over it and no change of size or setting came since. (The scene reports
    // its changes to a buffer only from its first presented frame on.)
    bool PreparedFrameWaiting() const { return preparedFrameWaiting_; }
    // Presents the prepared frame as it stands, without drawing: the first picture on screen costs a swap
    // only. Objects that moved since it was drawn are shown where they stood then, so the caller has the
    // next frame drawn at once. No frame is counted and no event runs. False (and nothing done) when no
    // prepared frame waits, a frame was presented already, during a frame or a pick, or without swaps.
    bool PresentPreparedFrame();
    void ResetFrameStats();
    std::int32_t FrameCount() const { return frameCount_; }
    float FrameRate() const { return frameRate_; }
    float LastFrameSeconds() const { return lastFrameSeconds_; }

    // ---- Picking (GLScenePicking.cpp): the hits of a selection pass restricted to a rectangle of client
    // pixels (left, top, right, bottom; origin top-left, y down), worked out from the objects' geometry
    // (GLPickGeometry.h) or, where that cannot be, by the pass itself.
    // The nearest object under the pixel (x, y), or none.
    TGLBaseSceneObject* ObjectAt(std::int32_t x, std::int32_t y);
    // A new list of the hits in `rect`, nearest first; `guess` is the number of hits expected.
    std::unique_ptr<TGLPickList> ObjectsInRect(const TRect& rect, std::int32_t guess);
    // Clears `list` and fills it with the hits. Without a camera or a context there is nothing to pick
    // and the list is left as it was; during a frame or another pick: "Already rendering".
    void SelectObjects(const TRect& rect, TGLPickList& list, std::int32_t guess);
    // Once per context, a pick over the whole view whose hits are dropped: it takes every visible
    // object's geometry, so that the user's first press costs what later ones do. Only when some object
    // needs a selection pass is one made then (the driver sets its selection path up on first use, tens of
    // milliseconds). Nothing without a camera or a context, or during a frame or a pick.
    void PrepareSelection();
    bool SelectionPrepared() const { return selectionPrepared_; }
    TGLPickMethod PickMethod() const { return pickMethod_; }
    // How many picks were answered by a selection pass in OpenGL so far (the fallback, or every pick
    // with pmSelectionPass).
    std::int32_t SelectionPasses() const { return selectionPasses_; }
    void SetPickMethod(TGLPickMethod v) { pickMethod_ = v; }
    // The geometry pick running now, if any; the traversal hands it the objects' geometry.
    TPickGeometrySink* ActivePickGeometry() const { return activePickGeometry_; }

    // ---- Frames that draw only what changed
    // The buffer keeps the part of the viewport that changes touched since the last frame (the screen
    // boxes of the objects that reported, where they stood and where they stand; the whole viewport for
    // what it cannot place). A frame then draws the same traversal under a scissor around that part,
    // clears only there and presents only it, where the context offers a way to present a part.
    bool PartialFrames() const { return partialFrames_; }
    void SetPartialFrames(bool v);
    // The way a part is presented: the context's own choice unless one is forced (tests, measurements);
    // ppNone forces full frames.
    TGLPartialPresent PartialPresent() const;
    void ForcePartialPresent(TGLPartialPresent v);
    void UsePlatformPartialPresent();
    // Whether anything changed since the last frame; a paint without damage has nothing to draw.
    bool HasDamage() const { return !damage_.Empty(); }
    const TDamageRegion& Damage() const { return damage_; }
    // Window-system damage: a rectangle of client pixels (left, top, right, bottom; origin top-left, y
    // down) whose picture was lost, or the whole viewport.
    void AddDamage(const TRect& rect);
    void DamageWhole();
    // The pixels the last frame drew (its scissor rectangle, or the viewport), and whether it was partial.
    const TDamageRect& LastFrameRect() const { return lastFrameRect_; }
    bool LastFramePartial() const { return lastFramePartial_; }
    // During a partial frame: the object and its descendants lie outside the part being drawn, so the
    // traversal may pass them by (the scissor would discard all their pixels).
    bool OutsideDamage(const TGLBaseSceneObject& object) const;
    // During a partial frame: four planes in the space of the current model-view matrix, around the part
    // being drawn (with a pixel of margin). A primitive whose vertices v all give plane . v < 0 (over all four
    // components) for one of them draws no pixel of it, so geometry too large to pass by as a whole (a sky around the
    // eye) may leave such primitives out. False, and nothing set, outside a partial frame.
    bool PartialFramePlanes(std::array<THomogVec4, 4>& planes) const;

    // ---- Immediate geometry from client arrays
    // Whether frames drawn with the driver's own table send their immediate blocks to it as client arrays
    // (Source/GLFrameGeometry.h); on by default.
    bool DrawsImmediateFromArrays() const { return drawsImmediateFromArrays_; }
    void SetDrawsImmediateFromArrays(bool v) { drawsImmediateFromArrays_ = v; }
    // Whether the buffer's contexts draw through the shader pipeline (Source/GLES/GLESPipeline.h) on a
    // context that has only the programmable pipeline, rather than the driver's fixed function; off by
    // default. Takes effect when the context is made next.
    bool ShaderPipeline() const { return shaderPipeline_; }
    void SetShaderPipeline(bool v) { shaderPipeline_ = v; }
    const TFrameGeometry& FrameGeometry() const { return *frameGeometry_; }

    // ---- Matrices and view
    void PushViewMatrix(const TMatrix4x4& m);
    void PopViewMatrix();
    const TMatrix4x4& ProjectionMatrix() const { return projectionMatrix_; }
    const TMatrix4x4& ModelViewMatrix() const { return modelViewMatrix_; }
    const TMatrix4x4& BaseProjectionMatrix() const { return baseProjectionMatrix_; }
    const THomogVec4& EyePosition() const { return eyePosition_; }
    // The current model-view matrix itself, which the render record refers to: pushes and pops change
    // it in place, so the reference always sees the top of the stack.
    TMatrix4x4& ViewMatrixRef() { return modelViewMatrix_; }
    // Objects with effects to draw after the tree, filled during a traversal.
    std::vector<TObject*>& AfterRenderEffects() { return afterRenderEffects_; }
    const TRectangle& Viewport() const { return viewport_; }
    TGLStateCache& StateCache() { return *stateCache_; }
    std::int32_t TargetDPI() const { return targetDPI_; }
    // The resolution of the screen the viewport is shown on, which frames and picks take as TargetDPI: the
    // camera's angle of view follows the viewport's physical size, so a viewport of twice the pixels on a
    // screen of twice the resolution shows the same view. 96 by default; a value below 1 is taken as 96.
    std::int32_t ScreenDPI() const { return screenDPI_; }
    void SetScreenDPI(std::int32_t dpi);

    // ---- Camera (bound only when it belongs to a scene)
    TGLCamera* Camera() const { return camera_; }
    // Unbinding leaves the old camera's scene; the first frame through the new one registers with its
    // scene. Either way the buffer reports a change.
    void SetCamera(TGLCamera* camera);
    // Told by a scene that is being destroyed while this buffer is still registered with it (its camera
    // has moved elsewhere), so that the buffer never reaches back into it.
    void ForgetScene(const TGLScene* scene);

    // ---- Settings
    TColor BackgroundColor() const { return backgroundColor_; }
    void SetBackgroundColor(TColor v);
    float BackgroundAlpha() const { return backgroundAlpha_; }
    void SetBackgroundAlpha(float v);
    TGLColor& AmbientColor() { return *ambientColor_; }
    void SetAmbientColor(const TGLColor& v);
    const TContextOptions& ContextOptions() const { return contextOptions_; }
    void SetContextOptions(const TContextOptions& v);
    bool DepthTest() const { return depthTest_; }
    void SetDepthTest(bool v);
    bool FaceCulling() const { return faceCulling_; }
    void SetFaceCulling(bool v);
    bool FogEnable() const { return fogEnable_; }
    void SetFogEnable(bool v);
    bool Lighting() const { return lighting_; }
    void SetLighting(bool v);
    TGLAntiAliasing AntiAliasing() const { return antiAliasing_; }
    void SetAntiAliasing(TGLAntiAliasing v);
    TGLDepthPrecision DepthPrecision() const { return depthPrecision_; }
    void SetDepthPrecision(TGLDepthPrecision v);
    TGLColorDepth ColorDepth() const { return colorDepth_; }
    void SetColorDepth(TGLColorDepth v);
    TGLShadeModel ShadeModel() const { return shadeModel_; }
    void SetShadeModel(TGLShadeModel v);
    TGLFogEnvironment& FogEnvironment() { return *fogEnvironment_; }
    void SetFogEnvironment(const TGLFogEnvironment& v);
    std::int32_t AccumBufferBits() const { return accumBufferBits_; }
    void SetAccumBufferBits(std::int32_t v);

    // ---- Events
    const TNotifyEvent& OnChange() const { return onChange_; }
    void SetOnChange(TNotifyEvent h) { onChange_ = std::move(h); }
    const TNotifyEvent& OnStructuralChange() const { return onStructuralChange_; }
    void SetOnStructuralChange(TNotifyEvent h) { onStructuralChange_ = std::move(h); }
    // Called after the requested context values are set, before the context is created.
    void SetOnContextSetup(TNotifyEvent h) { onContextSetup_ = std::move(h); }
    const TNotifyEvent& BeforeRender() const { return beforeRender_; }
    void SetBeforeRender(TNotifyEvent h) { beforeRender_ = std::move(h); }
    // The viewer's own hook before every drawn frame (its swap interval), not before selection passes.
    void SetViewerBeforeRender(TNotifyEvent h) { viewerBeforeRender_ = std::move(h); }
    const TNotifyEvent& PostRender() const { return postRender_; }
    void SetPostRender(TNotifyEvent h) { postRender_ = std::move(h); }
    const TNotifyEvent& AfterRender() const { return afterRender_; }
    void SetAfterRender(TNotifyEvent h) { afterRender_ = std::move(h); }
    const TDirectRenderEvent& InitiateRendering() const { return initiateRendering_; }
    void SetInitiateRendering(TDirectRenderEvent h) { initiateRendering_ = std::move(h); }
    const TDirectRenderEvent& WrapUpRendering() const { return wrapUpRendering_; }
    void SetWrapUpRendering(TDirectRenderEvent h) { wrapUpRendering_ = std::move(h); }

    // A change of the picture: tells OnChange, unless a frame is being rendered (its own changes must
    // not ask for another one). The owner is not told.
    void ReportChange(TObject* sender) override;

    // Sets the per-frame OpenGL states, both in the cache and in OpenGL (context current).
    void ApplyFrameStates();
    // Clears the buffers the options ask for.
    void ClearTargets();
    // Projection and model-view for the camera; with a pick rectangle (window pixels: left, top, right,
    // bottom) the projection is restricted to it.
    void SetupMatrices(const TRectangle& viewport, std::int32_t dpi, const TRect* pickRect = nullptr);
    // Matrices, hooks, lights and the traversal of one pass.
    void DrawPasses(const TRectangle& viewport, std::int32_t dpi, TRenderPass pass, TGLBaseSceneObject* base);

private:
    // A frame of `base` (the whole scene when none); `present`: swapped, counted and registered with the
    // scene, else only drawn and finished.
    void DrawFrame(TGLBaseSceneObject* base, bool present);
    void StructuralChange();
    // Leaves the bound camera's scene and forgets the camera, without a report.
    void UnbindCamera();
    // Leaves the scene the buffer registered with, if any.
    void LeaveScene();
    bool OwnerIsRunning() const;
    THomogVec4 BackgroundFloats() const;
    // The states a context starts its life with in this buffer: the cache as for a new context, the
    // viewport, the frame states and the clear colour (context current).
    void SetUpContextStates();
    // Called with the context current at the start of every frame and selection pass: sets the states
    // up again when the platform remade the native context since.
    void RestoreLostContextStates();
    // The end of a frame or a pick: not rendering any more, and a context destroyed during it is freed.
    void EndPass();
    // Makes the buffer's context current for one pass; the guard releases it at the pass's end, unless
    // the pass took it away (it has been released already then).
    auto CurrentForPass() {
        TGLContext* context = context_.get();
        context->MakeCurrent();
        return TFinally([this, context] {
            if (context_.get() == context) context->DoneCurrent();
        });
    }
    // Damage from a change report: the object's box where it was last drawn, and where it is at the next
    // frame; the whole viewport for anything the buffer cannot place.
    void NoteDamage(TObject* sender);
    bool Placeable(const TGLBaseSceneObject& object) const;
    // Works out every object's screen box with the view of the last frame; `addPending` adds the boxes of
    // the objects that reported since to the damage.
    void TrackObjects(bool addPending);
    TDamageRect TrackObject(TGLBaseSceneObject& object, const TMatrix4x4& viewProjection, bool ancestorsPlaced,
                            bool addPending, bool& placed);
    TDamageRect ViewportRect() const { return {0, 0, viewport_.Width, viewport_.Height}; }
    // Shows a rectangle of the back buffer by copying it to the front buffer (context current).
    void CopyToFront(const TDamageRect& rect);
    // Presents what the frame drew: `rect` is its scissor, or the whole viewport.
    void PresentPart(TGLPartialPresent path, const TDamageRect& rect);
    // The two ways of filling a pick list; the geometry pick answers false when a selection pass must.
    bool PickFromGeometry(const TRect& rect, TGLPickList& list);
    void SelectionPass(const TRect& rect, TGLPickList& list, std::int32_t guess);

    std::unique_ptr<TGLStateCache> stateCache_;
    // The native context was made again (to share names): OpenGL's state is back at its defaults.
    bool contextStatesLost_ = false;
    bool selectionPrepared_ = false;
    bool firstFramePrepared_ = false;
    bool preparedFrameWaiting_ = false;
    // Counts changes of size and settings: a frame prepared while one came (from a render event) shows
    // settings no longer in force.
    std::uint32_t settingChanges_ = 0;
    TGLPickMethod pickMethod_ = pmGeometry;
    std::int32_t selectionPasses_ = 0;
    TPickGeometrySink* activePickGeometry_ = nullptr;
    bool rendering_ = false;
    std::unique_ptr<TGLContext> context_;
    // A context destroyed during a frame or a pick: natively gone, kept until the pass lets go of it.
    std::unique_ptr<TGLContext> retiredContext_;
    // What changed since the last frame, and for a back buffer of a known age what the last frames drew.
    TDamageRegion damage_;
    TDamageHistory damageHistory_;
    bool partialFrames_ = true;
    bool partialPresentForced_ = false;
    TGLPartialPresent forcedPartialPresent_ = ppNone;
    // Each object's screen box (its own with its descendants') at the last frame, sorted by object, and
    // whether all of them draw within their boxes; the matrices they were worked out with.
    struct TTrackedObject {
        const TGLBaseSceneObject* object;
        TDamageRect box;
        bool placed;
    };
    std::vector<TTrackedObject> tracked_, trackedNext_;
    mutable std::vector<const TGLBaseSceneObject*> placeStack_;
    // The last frame's entry of an object, or none.
    const TTrackedObject* FindTracked(const TGLBaseSceneObject* object) const;
    bool trackedValid_ = false;
    TMatrix4x4 trackedView_ = IdentityHmgMatrix, trackedProjection_ = IdentityHmgMatrix;
    // The objects that reported since the last frame (compared, never followed: one may be gone).
    std::vector<const TGLBaseSceneObject*> reported_;
    bool partialFrameActive_ = false;
    TDamageRect partialScissor_;
    TDamageRect lastFrameRect_;
    bool lastFramePartial_ = false;
    // The viewport's size at the last presented frame.
    std::int32_t presentedWidth_ = 0, presentedHeight_ = 0;
    std::unique_ptr<TFrameGeometry> frameGeometry_;
    bool drawsImmediateFromArrays_ = true;
    bool shaderPipeline_ = false;
    std::vector<TObject*> afterRenderEffects_;
    TMatrix4x4 projectionMatrix_ = IdentityHmgMatrix;
    TMatrix4x4 modelViewMatrix_ = IdentityHmgMatrix;
    std::vector<TMatrix4x4> modelViewStack_;
    TMatrix4x4 baseProjectionMatrix_ = IdentityHmgMatrix;
    THomogVec4 eyePosition_{};
    TRectangle viewport_{0, 0, 1, 1};

    TColor backgroundColor_ = clBtnFace;
    float backgroundAlpha_ = 1.0f;
    std::unique_ptr<TGLColor> ambientColor_;
    TContextOptions contextOptions_{roDoubleBuffer, roRenderToWindow};
    bool depthTest_ = true;
    bool faceCulling_ = true;
    bool fogEnable_ = false;
    bool lighting_ = true;
    TGLAntiAliasing antiAliasing_ = aaDefault;
    TGLDepthPrecision depthPrecision_ = dpDefault;
    TGLColorDepth colorDepth_ = cdDefault;
    TGLShadeModel shadeModel_ = smDefault;
    std::unique_ptr<TGLFogEnvironment> fogEnvironment_;
    std::int32_t accumBufferBits_ = 0;
    std::int32_t targetDPI_ = 96;
    std::int32_t screenDPI_ = 96;

    TGLCamera* camera_ = nullptr;
    // The scene whose change reports reach this buffer: the camera's scene at the last frame, which is not
    // the camera's scene any more once the camera has moved.
    TGLScene* registeredScene_ = nullptr;

    std::int32_t frameCount_ = 0;
    float frameRate_ = 0;
    std::int64_t firstCounter_ = 0;
    float lastFrameSeconds_ = 0;

    TNotifyEvent onChange_, onStructuralChange_, onContextSetup_, beforeRender_, viewerBeforeRender_,
        postRender_, afterRender_;
    TDirectRenderEvent initiateRendering_, wrapUpRendering_;
};
