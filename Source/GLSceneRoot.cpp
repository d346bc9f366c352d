// The scene component (roots, change reports, buffers, light slots, the render entry, selection names)
// and the light source.
#include "Source/GLSceneRoot.h"

#include "Source/GLContext.h"
#include "Source/GLSceneBuffer.h"
#include "Source/GLSceneCamera.h"
#include "Source/GLStateCache.h"
#include "Source/OpenGLEntryPoints.h"
#include "Toolkit/ScopeGuard.h"

#include <algorithm>
#include <cmath>

namespace {

// Calls f on `object` and every descendant, parents first.
template <typename F> void ForSubtree(TGLBaseSceneObject* object, const F& f) {
    f(object);
    for (int i = 0; i < object->Count(); ++i)
        ForSubtree(object->Children(i), f);
}

// The plane through the row-vector clip matrix: a column sum, scaled so that its normal has unit length.
THomogVec4 ClipPlane(const TMatrix4x4& m, int column, float sign) {
    THomogVec4 p;
    for (int row = 0; row < 4; ++row)
        p[row] = m[row][3] + sign * m[row][column];
    const float length = vg::Length(p);
    return length > 0 ? vg::Scale(p, 1.0f / length) : p;
}

TMatrix4x4 ReadGLMatrix(GLenum which) {
    TMatrix4x4 m = IdentityHmgMatrix;
    gl::GetFloatv(which, &m.rows[0].x);
    return m;
}

} // namespace

// ---- Scene: creation and destruction
// -------------------------------------------------------------------------------

TGLScene::TGLScene(TComponent* owner) : TGLUpdateAbleComponent(owner) {
    objects_ = std::make_unique<TGLSceneRootObject>(this);
    objects_->SetName("ObjectRoot");
    cameras_ = std::make_unique<TGLSceneRootObject>(this);
    cameras_->SetName("CameraRoot");
}

TGLScene::~TGLScene() {
    // Reports raised while the tree comes down must not reach anyone.
    Destroying();
    // Buffers still listed here registered through a camera that has since moved to another scene.
    for (TGLSceneBuffer* buffer : buffers_)
        buffer->ForgetScene(this);
    buffers_.clear();
    baseContext_ = nullptr;
    objects_->FreeGpuResources();
    cameras_.reset();
    lights_.fill(nullptr);
    objects_.reset();
}

// ---- Change reports
// ----------------------------------------------------------------------------------------

void TGLScene::ReportChange(TObject* sender) {
    if (IsUpdating() || buffers_.empty()) return;
    // The buffers are told which object changed, so that each can tell what part of its picture that
    // touches; anything else than an object of this scene (the scene's own updates) touches all of it.
    TObject* changed = dynamic_cast<TGLBaseSceneObject*>(sender) != nullptr ? sender : this;
    // The usual single buffer without a copy (a change a frame would otherwise allocate one).
    if (buffers_.size() == 1) {
        buffers_.front()->ReportChange(changed);
        return;
    }
    // A copy: a buffer's report may repaint, and a repaint may register or drop buffers.
    const std::vector<TGLSceneBuffer*> buffers = buffers_;
    for (TGLSceneBuffer* buffer : buffers)
        buffer->ReportChange(changed);
}

void TGLScene::EndUpdate() {
    Assert(updateCount_ > 0);
    if (--updateCount_ == 0) ReportChange(this);
}

// ---- Buffers
// -----------------------------------------------------------------------------------------------

void TGLScene::AddBuffer(TGLSceneBuffer* buffer) {
    if (buffer == nullptr || std::find(buffers_.begin(), buffers_.end(), buffer) != buffers_.end()) return;
    buffers_.push_back(buffer);
    if (baseContext_ == nullptr) baseContext_ = buffers_.front()->RenderingContext();
    if (buffers_.size() > 1 && baseContext_ != nullptr && buffer->RenderingContext() != nullptr)
        baseContext_->ShareListsWith(buffer->RenderingContext());
}

void TGLScene::RemoveBuffer(TGLSceneBuffer* buffer) {
    const auto it = std::find(buffers_.begin(), buffers_.end(), buffer);
    if (it == buffers_.end()) return;
    buffers_.erase(it);
    if (currentBuffer_ == buffer) currentBuffer_ = nullptr;
    baseContext_ = buffers_.empty() ? nullptr : buffers_.front()->RenderingContext();
}

// ---- Lights
// ------------------------------------------------------------------------------------------------

void TGLScene::RegisterLight(TGLLightSource* light) {
    if (light == nullptr || std::find(lights_.begin(), lights_.end(), light) != lights_.end()) return;
    const auto slot = std::find(lights_.begin(), lights_.end(), nullptr);
    if (slot == lights_.end()) return;
    *slot = light;
    light->lightID_ = GL_LIGHT0 + static_cast<unsigned>(slot - lights_.begin());
}

void TGLScene::UnregisterLight(TGLLightSource* light) {
    const auto slot = std::find(lights_.begin(), lights_.end(), light);
    if (light != nullptr && slot != lights_.end()) *slot = nullptr;
}

void TGLScene::AddLights(TGLBaseSceneObject* object) {
    if (object == nullptr) return;
    ForSubtree(object, [this](TGLBaseSceneObject* o) {
        if (auto* light = dynamic_cast<TGLLightSource*>(o)) RegisterLight(light);
    });
}

void TGLScene::RemoveLights(TGLBaseSceneObject* object) {
    if (object == nullptr) return;
    ForSubtree(object, [this](TGLBaseSceneObject* o) {
        // By address: an object on its way out may no longer tell its class.
        for (TGLLightSource*& slot : lights_)
            if (static_cast<TGLBaseSceneObject*>(slot) == o) slot = nullptr;
        ForgetSelectionNames(o);
        // Neither reference may outlive the object's stay in the scene.
        if (static_cast<TGLBaseSceneObject*>(currentCamera_) == o) currentCamera_ = nullptr;
        if (static_cast<TGLBaseSceneObject*>(renderedObject_) == o) renderedObject_ = nullptr;
    });
}

void TGLScene::SetupLights(int maxLights) {
    const int n = std::min(maxLights, LightSlotCount);
    gl::PushMatrix();
    for (int i = 0; i < n; ++i) {
        TGLLightSource* light = lights_[static_cast<std::size_t>(i)];
        if (light == nullptr) {
            gl::Disable(GL_LIGHT0 + static_cast<GLenum>(i));
        } else if (!light->Shining()) {
            gl::Disable(light->LightID());
        } else {
            const GLenum id = light->LightID();
            gl::Enable(id);
            // Each light starts again from the camera's view.
            gl::PopMatrix();
            gl::PushMatrix();
            light->Send(id);
        }
    }
    gl::PopMatrix();
    for (int i = n; i < maxLights; ++i)
        gl::Disable(GL_LIGHT0 + static_cast<GLenum>(i));
}

// ---- Rendering
// ---------------------------------------------------------------------------------------------

void TGLScene::RenderForBuffer(TGLSceneBuffer& buffer, std::int32_t width, std::int32_t height,
                               TRenderPass pass, TGLBaseSceneObject* base) {
    renderedObject_ = nullptr;
    buffer.AfterRenderEffects().clear();
    currentBuffer_ = &buffer;
    // Selection names are not renumbered per pass: a group list compiled during an earlier pass replays
    // the names it recorded then, and those must still stand for the same objects.

    TRenderContextInfo rci;
    TGLCamera* camera = buffer.Camera();
    rci.OwnerScene = this;
    rci.OwnerBuffer = &buffer;
    rci.EyePosition = buffer.EyePosition();
    if (camera != nullptr) {
        rci.EyeDirection = vg::Normalize(camera->LastDirection());
        rci.EyeUp =
            vg::Normalize(vg::Cross(vg::Cross(rci.EyeDirection, camera->Up().Value()), rci.EyeDirection));
    }
    rci.ViewMatrixRef = &buffer.ViewMatrixRef();
    rci.ViewportWidth = width;
    rci.ViewportHeight = height;
    rci.TargetDPI = buffer.TargetDPI();
    rci.Pass = pass;
    rci.SortingMode = objectsSorting_;
    rci.CullingMode = visibilityCulling_;
    rci.StateCache = &buffer.StateCache();
    rci.Clip.ClipOrigin = rci.EyePosition;
    rci.Clip.ClipDirection = rci.EyeDirection;
    if (camera != nullptr) {
        rci.Clip.ViewPortRadius = camera->ViewPortRadius();
        rci.Clip.FarDistance = camera->NearPlane() + camera->DepthOfView();
    }
    // The frustum of what OpenGL will really draw (with a pick matrix, the picked region only).
    const TMatrix4x4 clip =
        vg::Multiply(ReadGLMatrix(GL_MODELVIEW_MATRIX), ReadGLMatrix(GL_PROJECTION_MATRIX));
    rci.Clip.FrustumPlanes[0] = ClipPlane(clip, 0, +1); // left
    rci.Clip.FrustumPlanes[1] = ClipPlane(clip, 1, -1); // top
    rci.Clip.FrustumPlanes[2] = ClipPlane(clip, 0, -1); // right
    rci.Clip.FrustumPlanes[3] = ClipPlane(clip, 1, +1); // bottom
    rci.Clip.FrustumPlanes[4] = ClipPlane(clip, 2, +1); // near
    rci.Clip.FrustumPlanes[5] = ClipPlane(clip, 2, -1); // far
    rci.SceneAmbient = buffer.AmbientColor().Color();
    rci.CullBackFaces = buffer.FaceCulling();
    rci.SkipMaterials = pass == rpSelect || buffer.ContextOptions().Contains(roNoColorBuffer);
    if (pass == rpSelect) rci.PickGeometry = buffer.ActivePickGeometry();

    TGLStateCache& cache = *rci.StateCache;
    cache.ResetCache();
    const GLboolean colorWrites = rci.SkipMaterials ? GL_FALSE : GL_TRUE;
    gl::ColorMask(colorWrites, colorWrites, colorWrites, colorWrites);
    bool colorWritesBack = false;
    // Every traversal ends in the state materials start from, with colour writes on, also when an object
    // fails on the way: the next frames would otherwise clear nothing and draw with stale states.
    TFinally endOfTraversal([&] {
        // A context taken away by a render event holds no states any more.
        if (!buffer.HasContext()) return;
        if (!colorWritesBack) gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        cache.DisableState(gsBlend);
        cache.DisableState(gsTexture2D);
        cache.DisableState(gsTextureRect);
        cache.EnableState(gsAlphaTest);
        gl::AlphaFunc(GL_GREATER, 0);
    });
    if (buffer.InitiateRendering()) buffer.InitiateRendering()(&buffer, rci);
    if (!buffer.HasContext()) return;
    (base != nullptr ? base : objects_.get())->RenderNode(rci);
    gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    colorWritesBack = true;
    // No object of this engine has after-render effects yet: the list stays empty.
    if (buffer.WrapUpRendering()) buffer.WrapUpRendering()(&buffer, rci);
}

// ---- Selection names
// ---------------------------------------------------------------------------------------

std::uint32_t TGLScene::SelectionName(TGLBaseSceneObject* object) {
    // The hint holds only if this scene's table says so: the object may be named in another scene too
    // (drawn there through a proxy).
    const std::uint32_t hint = object->selectionNameHint_;
    if (hint != 0 && hint <= namedObjects_.size() && namedObjects_[hint - 1] == object) return hint;
    const auto [it, inserted] =
        selectionNames_.try_emplace(object, static_cast<std::uint32_t>(namedObjects_.size() + 1));
    if (inserted) namedObjects_.push_back(object);
    object->selectionNameHint_ = it->second;
    return it->second;
}

TGLBaseSceneObject* TGLScene::ObjectOfSelectionName(std::uint32_t name) const {
    if (name == 0 || name > namedObjects_.size()) return nullptr;
    return namedObjects_[name - 1];
}

void TGLScene::ForgetSelectionNames(TGLBaseSceneObject* object) {
    const auto it = selectionNames_.find(object);
    if (it == selectionNames_.end()) return;
    namedObjects_[it->second - 1] = nullptr;
    selectionNames_.erase(it);
}

// ---- Time, rays, properties, storage
// -------------------------------------------------------------------------------

void TGLScene::AdvanceScene(double deltaTime, double newTime) {
    const TProgressStep step{deltaTime, newTime};
    objects_->AdvanceTime(step);
    cameras_->AdvanceTime(step);
}

TGLBaseSceneObject* TGLScene::RayIntersect(const THomogVec4& start, const THomogVec4& vector,
                                           THomogVec4* hitPoint, THomogVec4* hitNormal) {
    TGLBaseSceneObject* best = nullptr;
    float bestDistance = 0;
    THomogVec4 bestPoint{}, bestNormal{};
    const std::function<void(TGLBaseSceneObject*)> walk = [&](TGLBaseSceneObject* object) {
        for (int i = 0; i < object->Count(); ++i) {
            TGLBaseSceneObject* child = object->Children(i);
            if (!child->Visible()) continue;
            THomogVec4 point{}, normal{};
            if (child->RayIntersect(start, vector, &point, &normal)) {
                const float d = vg::SquaredDistance(start, point);
                if (best == nullptr || d < bestDistance) {
                    best = child;
                    bestDistance = d;
                    bestPoint = point;
                    bestNormal = normal;
                }
            }
            walk(child);
        }
    };
    walk(objects_.get());
    if (best != nullptr) {
        if (hitPoint != nullptr) *hitPoint = bestPoint;
        if (hitNormal != nullptr) *hitNormal = bestNormal;
    }
    return best;
}

void TGLScene::SetObjectsSorting(TGLObjectsSorting v) {
    if (v == objectsSorting_) return;
    objectsSorting_ = v == osInherited ? osRenderBlendedLast : v;
    ReportChange(this);
}

void TGLScene::SetVisibilityCulling(TGLVisibilityCulling v) {
    if (v == visibilityCulling_) return;
    visibilityCulling_ = v == vcInherited ? vcNone : v;
    ReportChange(this);
}

void TGLScene::GetChildren(const std::function<void(TComponent*)>& proc) const {
    objects_->GetChildren(proc);
    cameras_->GetChildren(proc);
}

// ---- Light source
// ------------------------------------------------------------------------------------------

TGLLightSource::TGLLightSource(TComponent* owner)
    : TGLBaseSceneObject(owner),
      spotDirection_(std::make_unique<TGLCoordinates>(this, THomogVec4{0, 0, -1, 0}, ckVector)),
      ambient_(std::make_unique<TGLColor>(this, THomogVec4{0, 0, 0, 1})),
      diffuse_(std::make_unique<TGLColor>(this, THomogVec4{1, 1, 1, 1})),
      specular_(std::make_unique<TGLColor>(this, THomogVec4{0, 0, 0, 1})) {}

TGLLightSource::~TGLLightSource() {
    if (Scene() != nullptr) Scene()->UnregisterLight(this);
}

template <typename T> void TGLLightSource::SetReported(T& field, T v) {
    if (field == v) return;
    field = v;
    ReportChange(this);
}

void TGLLightSource::SetSpotDirection(const TGLCoordinates& v) {
    spotDirection_->SetRaw(v.Value());
    spotDirection_->SetW(0);
    ReportChange(this);
}

void TGLLightSource::SetSpotExponent(float v) {
    SetReported(spotExponent_, v);
}

void TGLLightSource::SetSpotCutOff(float v) {
    if (v == spotCutOff_) return;
    // OpenGL takes cones of up to 90 degrees, and 180 for none.
    if (!((v >= 0 && v <= 90) || v == 180)) return;
    spotCutOff_ = v;
    ReportChange(this);
}

void TGLLightSource::SetConstAttenuation(float v) {
    SetReported(constAttenuation_, v);
}
void TGLLightSource::SetLinearAttenuation(float v) {
    SetReported(linearAttenuation_, v);
}
void TGLLightSource::SetQuadraticAttenuation(float v) {
    SetReported(quadraticAttenuation_, v);
}
void TGLLightSource::SetShining(bool v) {
    SetReported(shining_, v);
}
void TGLLightSource::SetLightStyle(TLightStyle v) {
    SetReported(lightStyle_, v);
}

void TGLLightSource::SetAmbient(const TGLColor& v) {
    ambient_->CopyFrom(v);
    ReportChange(this);
}
void TGLLightSource::SetDiffuse(const TGLColor& v) {
    diffuse_->CopyFrom(v);
    ReportChange(this);
}
void TGLLightSource::SetSpecular(const TGLColor& v) {
    specular_->CopyFrom(v);
    ReportChange(this);
}

void TGLLightSource::CoordinatesModified(TGLCoordinates* coords) {
    TGLBaseSceneObject::CoordinatesModified(coords);
    if (coords == spotDirection_.get()) ReportTransformChange();
}

void TGLLightSource::DrawContent(TRenderContextInfo& rci, bool, bool drawChildren) {
    if (drawChildren && HasChildList()) DrawChildren(0, Count() - 1, rci);
}

void TGLLightSource::Send(unsigned id) {
    LocalTransform();
    if (lightStyle_ == lsParallel) {
        // A direction (w = 0) in the light's own frame.
        gl::MultMatrixf(WorldTransform().Data());
        gl::Lightfv(id, GL_POSITION, spotDirection_->AsAddress());
    } else {
        const TMatrix4x4& frame = Parent() != nullptr ? Parent()->WorldTransform() : IdentityHmgMatrix;
        gl::MultMatrixf(frame.Data());
        gl::Lightfv(id, GL_POSITION, Position().AsAddress());
    }
    gl::Lightfv(id, GL_AMBIENT, ambient_->RGBA());
    gl::Lightfv(id, GL_DIFFUSE, diffuse_->RGBA());
    gl::Lightfv(id, GL_SPECULAR, specular_->RGBA());
    if (lightStyle_ == lsSpot) {
        // A cut-off of 180 is no cone at all: direction and exponent would mean nothing.
        if (spotCutOff_ != 180) {
            gl::Lightfv(id, GL_SPOT_DIRECTION, spotDirection_->AsAddress());
            gl::Lightfv(id, GL_SPOT_EXPONENT, &spotExponent_);
        }
        gl::Lightfv(id, GL_SPOT_CUTOFF, &spotCutOff_);
    } else {
        gl::Lightf(id, GL_SPOT_CUTOFF, 180);
    }
    gl::Lightfv(id, GL_CONSTANT_ATTENUATION, &constAttenuation_);
    gl::Lightfv(id, GL_LINEAR_ATTENUATION, &linearAttenuation_);
    gl::Lightfv(id, GL_QUADRATIC_ATTENUATION, &quadraticAttenuation_);
}

void TGLLightSource::CopyFrom(const TPersistent& source) {
    if (const auto* other = dynamic_cast<const TGLLightSource*>(&source)) {
        spotDirection_->SetRaw(other->spotDirection_->Value());
        spotExponent_ = other->spotExponent_;
        spotCutOff_ = other->spotCutOff_;
        constAttenuation_ = other->constAttenuation_;
        linearAttenuation_ = other->linearAttenuation_;
        quadraticAttenuation_ = other->quadraticAttenuation_;
        shining_ = other->shining_;
        ambient_->InitRGBA(other->ambient_->Color());
        diffuse_->InitRGBA(other->diffuse_->Color());
        specular_->InitRGBA(other->specular_->Color());
        lightStyle_ = other->lightStyle_;
    }
    TGLBaseSceneObject::CopyFrom(source);
}
