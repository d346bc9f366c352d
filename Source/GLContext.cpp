// The rendering context, the context manager and the GPU object handles.
#include "Source/GLContext.h"

#include <algorithm>

#include "Toolkit/ScopeGuard.h"

namespace {

TGLContext* currentContext = nullptr;

template <typename T> void Remove(std::vector<T*>& list, const T* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

template <typename T> bool Contains(const std::vector<T*>& list, const T* item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

} // namespace

TGLContext* CurrentGLContext() {
    return currentContext;
}

// ---- TGLContext ------------------------------------------------------------------------------------------

TGLContext::TGLContext() {
    ContextManager().AddContext(this);
}

TGLContext::~TGLContext() {
    // The native side is gone already: the platform class disposes of it in its own destructor, while
    // its hooks still exist.
    try {
        ContextManager().DropContext(this);
    } catch (...) {
    }
    if (currentContext == this) currentContext = nullptr;
}

template <typename T> void TGLContext::SetRequested(T& field, T value) {
    if (IsActive()) throw EGLContext("Cannot alter an active context");
    field = value;
}

void TGLContext::SetColorBits(int v) {
    SetRequested(colorBits_, v);
}
void TGLContext::SetAlphaBits(int v) {
    SetRequested(alphaBits_, v);
}
void TGLContext::SetDepthBits(int v) {
    SetRequested(depthBits_, v);
}
void TGLContext::SetStencilBits(int v) {
    SetRequested(stencilBits_, v);
}
void TGLContext::SetAccumBits(int v) {
    SetRequested(accumBits_, v);
}
void TGLContext::SetAuxBuffers(int v) {
    SetRequested(auxBuffers_, v);
}
void TGLContext::SetAntiAliasing(TGLAntiAliasing v) {
    SetRequested(antiAliasing_, v);
}
void TGLContext::SetOptions(TGLSurfaceOptions v) {
    SetRequested(options_, v);
}

void TGLContext::CreateOnDevice(TWindowHandle device) {
    if (IsCreated()) throw EGLContext("Context already created");
    accelKind_ = akUnknown;
    DoCreateContext(device);
    shared_.push_back(this);
}

void TGLContext::CreateOffscreen(TWindowHandle device, int width, int height) {
    if (IsCreated()) throw EGLContext("Context already created");
    accelKind_ = akUnknown;
    DoCreateMemoryContext(device, width, height);
    shared_.push_back(this);
}

void TGLContext::DoCreateMemoryContext(TWindowHandle, int, int) {
    throw EGLContext("Off-screen contexts are not supported");
}

void TGLContext::CopySharedListToMembers() {
    for (TGLContext* member : shared_)
        if (member != this) member->shared_ = shared_;
}

void TGLContext::ShareListsWith(TGLContext* other) {
    if (!IsCreated()) throw EGLContext("Context not created");
    if (Contains(shared_, other)) return;
    DoShareLists(other);
    shared_.push_back(other);
    CopySharedListToMembers();
}

bool TGLContext::SharesWith(const TGLContext* other) const {
    return Contains(shared_, other);
}

void TGLContext::MakeCurrent() {
    if (activationCount_ == 0) {
        if (!IsCreated()) throw EGLContext("Context not created");
        DoActivate();
        currentContext = this;
    } else {
        Assert(currentContext == this);
    }
    ++activationCount_;
}

void TGLContext::DoneCurrent() {
    // Checked before the current-context invariant: one DoneCurrent too many is the caller's
    // imbalance, reported as such, and leaves the count at 0.
    if (activationCount_ <= 0) throw EGLContext("Unbalanced context activations");
    Assert(currentContext == this);
    if (--activationCount_ == 0) {
        if (!IsCreated()) throw EGLContext("Context not created");
        DoDeactivate();
        currentContext = nullptr;
    }
}

void TGLContext::SetActive(bool active) {
    while (IsActive() != active) {
        if (active)
            MakeCurrent();
        else
            DoneCurrent();
    }
}

void TGLContext::Rebind() {
    currentContext = nullptr;
    DoActivate();
    currentContext = this;
}

void TGLContext::DisposeNative() {
    // Another context that is current, at whatever depth, keeps its activations: this one is bound over it
    // directly, and it is bound again exactly as it was at the end.
    TGLContext* previous = currentContext != this ? currentContext : nullptr;
    TFinally restore([&] {
        accelKind_ = akUnknown;
        if (previous) previous->Rebind();
    });
    // Active further out while another context is current: bound again, so its count goes on from there.
    if (IsActive() && currentContext != this) Rebind();
    MakeCurrent();
    // A failure on the way takes this call's activation back, so the context is left no more active
    // than it was found (on success the count is 0 here already).
    TFinally undo([&] {
        if (IsActive()) DoneCurrent();
    });

    TGLContext* partner = nullptr;
    for (TGLContext* c : shared_)
        if (c != this) {
            partner = c;
            break;
        }
    // Each handle leaves this context's list before it is dealt with, so a failing deletion leaves
    // every handle listed by exactly the context its OwnerContext names.
    while (!ownedHandles_.empty()) {
        TGLContextHandle* handle = ownedHandles_.back();
        ownedHandles_.pop_back();
        if (partner && handle->CanMoveToSharedContext()) {
            partner->ownedHandles_.push_back(handle);
            handle->owner_ = partner;
        } else {
            TFinally forget([handle] {
                handle->name_ = 0;
                handle->owner_ = nullptr;
            });
            handle->DeleteName();
        }
    }

    Remove(shared_, this);
    CopySharedListToMembers();
    shared_.clear();

    SetActive(false);
    DoDestroyContext();
}

void TGLContext::DisposeNativeOnDestruction() noexcept {
    try {
        if (IsCreated()) DisposeNative();
        return;
    } catch (...) {
    }
    for (TGLContextHandle* handle : ownedHandles_) {
        handle->name_ = 0;
        handle->owner_ = nullptr;
    }
    ownedHandles_.clear();
    for (TGLContext* member : shared_)
        if (member != this) Remove(member->shared_, this);
    shared_.clear();
    activationCount_ = 0;
    if (currentContext == this) currentContext = nullptr;
    try {
        if (IsCreated()) DoDestroyContext();
    } catch (...) {
    }
}

// ---- TGLContextManager -----------------------------------------------------------------------------------

TGLContextManager& ContextManager() {
    static TGLContextManager* manager = new TGLContextManager;
    return *manager;
}

std::unique_ptr<TGLContext> TGLContextManager::NewContext() {
    TGLContextFactory factory;
    {
        std::lock_guard guard(lock_);
        if (classes_.empty()) return nullptr;
        factory = classes_.front().factory;
    }
    std::unique_ptr<TGLContext> context = factory();
    if (context) context->manager_ = this;
    return context;
}

void TGLContextManager::AddContext(TGLContext* context) {
    std::lock_guard guard(lock_);
    if (Contains(contexts_, context)) throw EGLContext("Invalid context registration");
    contexts_.push_back(context);
}

void TGLContextManager::DropContext(TGLContext* context) {
    std::lock_guard guard(lock_);
    if (!Contains(contexts_, context)) throw EGLContext("Invalid context registration");
    Remove(contexts_, context);
}

int TGLContextManager::ContextCount() const {
    std::lock_guard guard(lock_);
    return static_cast<int>(contexts_.size());
}

void TGLContextManager::RegisterContextClass(const std::string& name, TGLContextFactory factory) {
    std::lock_guard guard(lock_);
    for (const TClass& c : classes_)
        if (c.name == name) return;
    classes_.push_back({name, std::move(factory)});
}

void TGLContextManager::UnregisterContextClass(const std::string& name) {
    std::lock_guard guard(lock_);
    classes_.erase(
        std::remove_if(classes_.begin(), classes_.end(), [&](const TClass& c) { return c.name == name; }),
        classes_.end());
}

// ---- Handles
// -------------------------------------------------------------------------------------------------

TGLContextHandle::~TGLContextHandle() {
    // The kinds have released already; this only drops a name whose deletion could not be run.
    if (owner_) Remove(owner_->ownedHandles_, this);
}

void TGLContextHandle::AllocateOnCurrent() {
    Assert(name_ == 0);
    Assert(currentContext != nullptr);
    name_ = GenerateName();
    if (name_ != 0) {
        owner_ = currentContext;
        owner_->ownedHandles_.push_back(this);
    }
}

void TGLContextHandle::ReleaseHandle() {
    if (name_ == 0) return;
    TGLContext* owner = owner_;
    // The handle is nameless afterwards whatever the deletion reports, so it never points at a dead owner.
    TFinally forget([this] {
        name_ = 0;
        owner_ = nullptr;
    });
    if (owner) Remove(owner->ownedHandles_, this);
    TGLContext* current = currentContext;
    if (!owner || owner == current || (current && Contains(current->shared_, owner))) {
        DeleteName();
        return;
    }
    // The owner is bound for the deletion directly: the context that is current, at whatever depth, keeps
    // its activations and is bound again exactly as it was afterwards (or nothing is, if nothing was).
    const bool ownerActive = owner->IsActive();
    TFinally restore([&] {
        if (current != nullptr) {
            current->Rebind();
        } else if (currentContext == owner) {
            currentContext = nullptr;
            owner->DoDeactivate();
        }
    });
    if (ownerActive)
        owner->Rebind();
    else
        owner->MakeCurrent();
    TFinally release([&] {
        if (!ownerActive) owner->DoneCurrent();
    });
    DeleteName();
}

void TGLContextHandle::ReleaseHandleOnDestruction() noexcept {
    try {
        ReleaseHandle();
    } catch (...) {
    }
}

GLuint TGLListHandle::GenerateName() {
    return gl::GenLists(1);
}

void TGLListHandle::DeleteName() {
    DrainGLErrors();
    gl::DeleteLists(GLName(), 1);
    CheckGLErrors();
}

GLuint TGLTextureHandle::GenerateName() {
    GLuint name = 0;
    gl::GenTextures(1, &name);
    return name;
}

void TGLTextureHandle::DeleteName() {
    gl::GetError();
    GLuint name = GLName();
    if (gl::IsTexture(name)) gl::DeleteTextures(1, &name);
    CheckGLErrors();
}

GLuint TGLVirtualHandle::GenerateName() {
    GLuint name = 0;
    if (onCreateName_) onCreateName_(this, name);
    return name;
}

void TGLVirtualHandle::DeleteName() {
    DrainGLErrors();
    GLuint name = GLName();
    if (onDeleteName_) onDeleteName_(this, name);
    CheckGLErrors();
}
