// The rendering context and the GPU objects that live in it: the abstract context with nested
// activation, sharing and clean destruction; the context manager that makes contexts of the registered
// platform class; the handles of display lists, textures and user-defined objects.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Source/GLErrors.h"
#include "Source/OpenGLEntryPoints.h"
#include "Toolkit/Classes.h"
#include "Toolkit/WindowHooks.h"

enum TGLAntiAliasing { aaDefault, aaNone, aa2x, aa2xHQ, aa4x, aa4xHQ };
// soShaderPipeline: a context with only the programmable pipeline, the engine's OpenGL drawn by the
// shader pipeline below the entry-point table (Source/GLES/GLESPipeline.h).
enum TGLSurfaceOption { soDoubleBuffered, soStereo, soShaderPipeline };
using TGLSurfaceOptions = TSet<TGLSurfaceOption>;
enum TGLContextAcceleration { akUnknown, akHardware, akSoftware };

class TGLContextManager;
class TGLContextHandle;


// The ways a frame that drew only part of the viewport can reach the window, best first.
enum TGLPartialPresent { ppNone, ppCopySubBuffer, ppBufferAge, ppCopyToFront };

class TGLContext : public TObject {
    TABLETS_CLASS(TGLContext)
public:
    // Registers the context with the context manager.
    TGLContext();
    // Unregisters. A platform class calls DisposeNativeOnDestruction in its own destructor, while its
    // platform hooks still exist.
    ~TGLContext() override;
    TGLContext(const TGLContext&) = delete;
    TGLContext& operator=(const TGLContext&) = delete;

    // ---- Requested pixel-format values; changing one while active raises EGLContext.
    int ColorBits() const { return colorBits_; }
    void SetColorBits(int v);
    int AlphaBits() const { return alphaBits_; }
    void SetAlphaBits(int v);
    int DepthBits() const { return depthBits_; }
    void SetDepthBits(int v);
    int StencilBits() const { return stencilBits_; }
    void SetStencilBits(int v);
    int AccumBits() const { return accumBits_; }
    void SetAccumBits(int v);
    int AuxBuffers() const { return auxBuffers_; }
    void SetAuxBuffers(int v);
    TGLAntiAliasing AntiAliasing() const { return antiAliasing_; }
    void SetAntiAliasing(TGLAntiAliasing v);
    TGLSurfaceOptions Options() const { return options_; }
    void SetOptions(TGLSurfaceOptions v);

    TGLContextManager* Manager() const { return manager_; }
    TGLContextAcceleration AccelKind() const { return accelKind_; }

    // ---- Life
    // Creates the native context on a window. Raises "Context already created" when created.
    void CreateOnDevice(TWindowHandle device);
    // An off-screen context; not offered by the contexts of this engine (raises EGLContext).
    void CreateOffscreen(TWindowHandle device, int width, int height);
    // Makes `other` share this context's object namespace.
    void ShareListsWith(TGLContext* other);
    // Destroys the native context; owned GPU names move to a sharing partner or are deleted.
    void DisposeNative();
    // Called when the platform had to make this context's native context again (a platform that shares
    // names only from creation remakes the partner of ShareListsWith): OpenGL's state is then back at its
    // defaults, and whoever set it up must do so again.
    void SetOnNativeRemade(std::function<void()> handler) { onNativeRemade_ = std::move(handler); }

    // Nested activation: only the first MakeCurrent and the last DoneCurrent reach the platform.
    void MakeCurrent();
    void DoneCurrent();
    bool IsActive() const { return activationCount_ > 0; }

    // True when `other` shares this context's object namespace (a created context shares with itself).
    bool SharesWith(const TGLContext* other) const;

    virtual bool IsCreated() const = 0;
    // Shows the frame (a buffer swap when double-buffered).
    virtual void PresentFrame() = 0;
    virtual TWindowHandle DeviceOf() const = 0;

    // The X visual a window must have for this context's requested values; 0 = no preference. Asked
    // before the window is made, because X fixes a window's visual when it is created.
    virtual unsigned long ChooseVisualID() { return 0; }
    // Swap-interval control of the current context's drawable.
    virtual bool SwapIntervalSupported() { return false; }
    virtual int SwapInterval() { return 0; }
    virtual void SetSwapInterval(int interval) { (void)interval; }
    // Presenting a part of the back buffer, for frames that draw only what changed: the best way the
    // platform offers (a copy of a rectangle to the window, a swap whose back buffer age is known, or a
    // copy to the front buffer through OpenGL itself), or none.
    virtual TGLPartialPresent PartialPresentOffered() { return ppNone; }
    // Copies a rectangle of the back buffer (window coordinates, origin bottom-left) to the window; the
    // back buffer keeps what it holds. Only where ppCopySubBuffer is offered.
    virtual void CopySubBuffer(int x, int y, int width, int height) {
        (void)x, (void)y, (void)width, (void)height;
    }
    // How many frames old the back buffer is now (1: it holds the frame presented last; 0: unknown).
    // Only where ppBufferAge is offered.
    virtual int BackBufferAge() { return 0; }

protected:
    // ---- Platform hooks
    virtual void DoActivate() = 0;
    virtual void DoDeactivate() = 0;
    virtual void DoCreateContext(TWindowHandle device) = 0;
    virtual void DoCreateMemoryContext(TWindowHandle device, int width, int height);
    virtual void DoShareLists(TGLContext* other) = 0;
    virtual void DoDestroyContext() = 0;

    void SetAccelKind(TGLContextAcceleration kind) { accelKind_ = kind; }
    // For destructors: DisposeNative when created; when that fails, the native context is destroyed
    // anyway and the owned handles are orphaned (their names cannot be deleted any more). Never throws.
    void DisposeNativeOnDestruction() noexcept;
    // True when names live in this context's namespace through the engine: owned handles, or other
    // contexts sharing it.
    bool NamespaceInUse() const { return !ownedHandles_.empty() || shared_.size() > 1; }
    // For the platform, once it has made this context's native context again.
    void ReportNativeRemade() {
        if (onNativeRemade_) onNativeRemade_();
    }

private:
    friend class TGLContextManager;
    friend class TGLContextHandle;

    template <typename T> void SetRequested(T& field, T value);
    void SetActive(bool active);
    // Binds this context on the platform and makes it the current one, leaving every activation count as
    // it is: for visits to another context that must restore the one they found exactly.
    void Rebind();
    void CopySharedListToMembers();

    int colorBits_ = 32;
    int alphaBits_ = 0;
    int depthBits_ = 0;
    int stencilBits_ = 0;
    int accumBits_ = 0;
    int auxBuffers_ = 0;
    TGLAntiAliasing antiAliasing_ = aaDefault;
    TGLSurfaceOptions options_;
    TGLContextManager* manager_ = nullptr;
    int activationCount_ = 0;
    std::vector<TGLContext*> shared_;
    std::vector<TGLContextHandle*> ownedHandles_;
    TGLContextAcceleration accelKind_ = akUnknown;
    std::function<void()> onNativeRemade_;
};

// The context made current most recently at its first level; nullptr after its last DoneCurrent.
// One for the process, not one per thread.
TGLContext* CurrentGLContext();

using TGLContextFactory = std::function<std::unique_ptr<TGLContext>()>;

class TGLContextManager {
public:
    // A new context of the first registered class, its manager set; nullptr when no class is registered.
    std::unique_ptr<TGLContext> NewContext();
    // Register and unregister a context; both raise EGLContext "Invalid context registration" when the
    // context is already (or not) registered.
    void AddContext(TGLContext* context);
    void DropContext(TGLContext* context);
    int ContextCount() const;

    // The platform context classes, first registered first used. A name registers once.
    void RegisterContextClass(const std::string& name, TGLContextFactory factory);
    void UnregisterContextClass(const std::string& name);

private:
    mutable std::mutex lock_;
    std::vector<TGLContext*> contexts_;
    struct TClass {
        std::string name;
        TGLContextFactory factory;
    };
    std::vector<TClass> classes_;
};

// The one manager of the process (made on first use, never freed, so contexts that outlive static
// destruction can still unregister).
TGLContextManager& ContextManager();

// ---- GPU object handles
// ------------------------------------------------------------------------------------

class TGLContextHandle : public TObject {
    TABLETS_CLASS(TGLContextHandle)
public:
    TGLContextHandle() = default;
    // Kinds release their name in their own destructor (the name's deletion is theirs).
    ~TGLContextHandle() override;
    TGLContextHandle(const TGLContextHandle&) = delete;
    TGLContextHandle& operator=(const TGLContextHandle&) = delete;

    // Takes a new name in the current context (a context must be current; the handle must have no name).
    void AllocateOnCurrent();
    // Gives the name back, making its context current for the deletion when it is not.
    void ReleaseHandle();
    GLuint GLName() const { return name_; }
    TGLContext* OwnerContext() const { return owner_; }

    virtual bool CanMoveToSharedContext() const { return true; }

protected:
    virtual GLuint GenerateName() = 0;
    // Deletes GLName() in the current context.
    virtual void DeleteName() {}
    // ReleaseHandle for the kinds' destructors: a destructor cannot pass a failure on, so a deletion
    // that fails costs the GL name, never the process. The handle is nameless and unlisted afterwards.
    void ReleaseHandleOnDestruction() noexcept;

private:
    friend class TGLContext;
    TGLContext* owner_ = nullptr;
    GLuint name_ = 0;
};

class TGLListHandle : public TGLContextHandle {
    TABLETS_CLASS(TGLListHandle)
public:
    ~TGLListHandle() override { ReleaseHandleOnDestruction(); }

protected:
    GLuint GenerateName() override;
    void DeleteName() override;
};

class TGLTextureHandle : public TGLContextHandle {
    TABLETS_CLASS(TGLTextureHandle)
public:
    ~TGLTextureHandle() override { ReleaseHandleOnDestruction(); }

protected:
    GLuint GenerateName() override;
    void DeleteName() override;
};

class TGLVirtualHandle;
using TGLVirtualHandleEvent = std::function<void(TGLVirtualHandle* sender, GLuint& name)>;

// A handle whose name comes from and goes back to user code.
class TGLVirtualHandle : public TGLContextHandle {
    TABLETS_CLASS(TGLVirtualHandle)
public:
    ~TGLVirtualHandle() override { ReleaseHandleOnDestruction(); }
    const TGLVirtualHandleEvent& OnCreateName() const { return onCreateName_; }
    void SetOnCreateName(TGLVirtualHandleEvent h) { onCreateName_ = std::move(h); }
    const TGLVirtualHandleEvent& OnDeleteName() const { return onDeleteName_; }
    void SetOnDeleteName(TGLVirtualHandleEvent h) { onDeleteName_ = std::move(h); }

protected:
    GLuint GenerateName() override;
    void DeleteName() override;

private:
    TGLVirtualHandleEvent onCreateName_;
    TGLVirtualHandleEvent onDeleteName_;
};
