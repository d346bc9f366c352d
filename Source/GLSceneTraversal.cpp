// The render traversal: the per-object render step (culling, transform, selection name, axes, content),
// the drawing variants of the scene-object classes, the ordering of children by distance to the eye,
// and the display list in which an object keeps its geometry.
#include "Source/GLSceneObjects.h"

#include "Source/Base/XOpenGL.h"
#include "Source/GLContext.h"
#include "Source/GLSceneBuffer.h"
#include "Source/GLSceneCamera.h"
#include "Source/GLSceneRoot.h"
#include "Source/GLStateCache.h"
#include "Source/OpenGLEntryPoints.h"
#include "Toolkit/ScopeGuard.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// Restores a field of the render record when a scope ends, also on an exception.
template <typename T> class TRestore {
public:
    explicit TRestore(T& field) : field_(field), saved_(field) {}
    ~TRestore() { field_ = saved_; }
    TRestore(const TRestore&) = delete;
    TRestore& operator=(const TRestore&) = delete;

private:
    T& field_;
    T saved_;
};

// Whether a sphere lies at least partly inside the six frustum planes.
bool SphereInFrustum(const TClipInfo& clip, const THomogVec4& centre, float radius) {
    for (const THomogVec4& plane : clip.FrustumPlanes)
        if (vg::PlaneDistance(plane, centre) < -radius) return false;
    return true;
}

struct TBox {
    TAffineVec3 min, max;
};

void Include(TBox& box, const TAffineVec3& p) {
    for (int i = 0; i < 3; ++i) {
        box.min[i] = std::min(box.min[i], p[i]);
        box.max[i] = std::max(box.max[i], p[i]);
    }
}

THomogVec4 Corner(const TBox& box, int index) {
    return {(index & 1) ? box.max.x : box.min.x, (index & 2) ? box.max.y : box.min.y,
            (index & 4) ? box.max.z : box.min.z, 1};
}

// The object's own box united with its children's boxes, in the object's own frame.
TBox HierarchicalBox(const TGLBaseSceneObject& object) {
    const THomogVec4 h = object.UnscaledHalfExtents();
    TBox box{{-std::fabs(h.x), -std::fabs(h.y), -std::fabs(h.z)},
             {std::fabs(h.x), std::fabs(h.y), std::fabs(h.z)}};
    for (int i = 0; i < object.Count(); ++i) {
        const TGLBaseSceneObject& child = *object.Children(i);
        const TBox childBox = HierarchicalBox(child);
        for (int c = 0; c < 8; ++c)
            Include(box, vg::Affine(vg::Transform(Corner(childBox, c), child.LocalTransform())));
    }
    return box;
}

// The hierarchical box taken to world coordinates and tested as the sphere through its corners.
bool HierarchyInFrustum(const TGLBaseSceneObject& object, const TClipInfo& clip) {
    const TBox box = HierarchicalBox(object);
    const TMatrix4x4& world = object.WorldTransform();
    THomogVec4 corners[8];
    THomogVec4 centre{0, 0, 0, 1};
    for (int c = 0; c < 8; ++c) {
        corners[c] = vg::Transform(Corner(box, c), world);
        centre.x += corners[c].x / 8;
        centre.y += corners[c].y / 8;
        centre.z += corners[c].z / 8;
    }
    float radius = 0;
    for (const THomogVec4& corner : corners)
        radius = std::max(radius, std::sqrt(vg::SquaredDistance(corner, centre)));
    return SphereInFrustum(clip, centre, radius);
}

// Six lines from the origin, dark for the negative half of each axis.
void DrawAxes(const TRenderContextInfo& rci, float length) {
    gl::PushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_LINE_BIT);
    gl::Disable(GL_LIGHTING);
    gl::Enable(GL_LINE_STIPPLE);
    gl::LineStipple(1, 0xCCCC);
    gl::LineWidth(1);
    if (!rci.SkipBlending) {
        gl::Enable(GL_BLEND);
        gl::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    gl::Begin(GL_LINES);
    for (int axis = 0; axis < 3; ++axis) {
        for (float sign : {-1.0f, 1.0f}) {
            float colour[3] = {0, 0, 0};
            colour[axis] = sign < 0 ? 0.5f : 1.0f;
            float end[3] = {0, 0, 0};
            end[axis] = sign * length;
            gl::Color3f(colour[0], colour[1], colour[2]);
            gl::Vertex3f(0, 0, 0);
            gl::Vertex3f(end[0], end[1], end[2]);
        }
    }
    gl::End();
    gl::PopAttrib();
}

// The axes reach as far as the camera sees.
float AxesLength(const TRenderContextInfo& rci) {
    const TGLScene* scene = rci.OwnerScene;
    if (scene == nullptr || scene->CurrentBuffer() == nullptr || scene->CurrentBuffer()->Camera() == nullptr)
        return 0;
    return scene->CurrentBuffer()->Camera()->DepthOfView();
}

} // namespace

// ---- Display list
// ------------------------------------------------------------------------------------------

unsigned TGLBaseSceneObject::ObtainGeometryList(TRenderContextInfo& rci) {
    // A geometry pick takes the geometry itself; list 0 then stands for it.
    if (rci.PickGeometry != nullptr) {
        rci.PickGeometry->DrawGeometryOf(*this, rci);
        return 0;
    }
    const bool texCoordsDropped = CurrentTexCoordMode() == mtcmNull;
    if (listHandle_ != nullptr && listHandle_->GLName() != 0 && !changes_.Contains(ncGeometry) &&
        !(listWithoutTexCoords_ && !texCoordsDropped))
        return listHandle_->GLName();
    changes_.Exclude(ncGeometry);
    listWithoutTexCoords_ = texCoordsDropped;
    if (listHandle_ == nullptr) listHandle_ = std::make_unique<TGLListHandle>();
    if (listHandle_->GLName() == 0) listHandle_->AllocateOnCurrent();
    const GLuint name = listHandle_->GLName();
    Assert(name != 0);
    // A stale list is compiled again under the same name.
    gl::NewList(name, GL_COMPILE);
    try {
        BuildGeometry(rci);
    } catch (...) {
        gl::EndList();
        throw;
    }
    gl::EndList();
    return name;
}

// ---- Render step
// -------------------------------------------------------------------------------------------

void TGLBaseSceneObject::RenderNode(TRenderContextInfo& rci) {
    // A frame that draws only what changed passes by what lies wholly outside it.
    if (rci.Pass == rpDraw && rci.OwnerBuffer != nullptr && rci.OwnerBuffer->OutsideDamage(*this)) return;
    bool drawSelf = true;
    bool drawChildren = hasChildList_;
    switch (rci.CullingMode) {
    case vcInherited:
    case vcNone:
        break;
    case vcObjectBased:
        drawSelf = objectStyle_.Contains(osfNeverCulled) ||
                   SphereInFrustum(rci.Clip, WorldPosition(), BoundingRadius());
        break;
    case vcHierarchical:
        drawSelf = objectStyle_.Contains(osfNeverCulled) || HierarchyInFrustum(*this, rci.Clip);
        drawChildren = drawSelf && hasChildList_;
        break;
    default:
        Assert(false, "Unknown visibility culling option");
    }
    if ((rci.CullingMode == vcObjectBased || rci.CullingMode == vcHierarchical) && !drawSelf && !drawChildren)
        return;

    gl::PushMatrix();
    bool namePushed = false;
    // A failing draw must not leave its matrix (or name) on OpenGL's stacks: every failed frame would
    // otherwise deepen them until they overflow.
    try {
        gl::MultMatrixf(LocalTransform().Data());
        if (rci.Pass == rpSelect) {
            TGLScene* scene = rci.OwnerScene != nullptr ? rci.OwnerScene : scene_;
            Assert(scene != nullptr);
            const GLuint name = scene->SelectionName(this);
            // Through a proxy, the proxy's own name stays below the master's.
            if (rci.ViaProxy) {
                gl::PushName(name);
                namePushed = true;
            } else {
                gl::LoadName(name);
            }
        }
        if (drawSelf) {
            if (showAxes_) DrawAxes(rci, AxesLength(rci));
            DrawContent(rci, true, drawChildren);
            if (objectStyle_.Contains(osfAltersStates)) rci.StateCache->ResetCache();
        } else {
            DrawContent(rci, false, drawChildren);
        }
    } catch (...) {
        if (namePushed) gl::PopName();
        gl::PopMatrix();
        throw;
    }
    if (namePushed) gl::PopName();
    gl::PopMatrix();
}

// ---- Content
// -----------------------------------------------------------------------------------------------

void TGLBaseSceneObject::DrawContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) {
    if (drawSelf) {
        // While an enclosing group list compiles, geometry goes into that list instead of a list of its own.
        if (rci.PickGeometry != nullptr && objectStyle_.Contains(osfImmediate) && !rci.CompilingGroup)
            rci.PickGeometry->DrawGeometryOf(*this, rci);
        else if (objectStyle_.Contains(osfImmediate) || rci.CompilingGroup)
            BuildGeometry(rci);
        else
            gl::CallList(ObtainGeometryList(rci));
    }
    if (drawChildren) DrawChildren(0, Count() - 1, rci);
}

void TGLCustomSceneObject::DrawContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) {
    if (drawSelf) {
        TGLScene* scene = rci.OwnerScene != nullptr ? rci.OwnerScene : Scene();
        if (scene != nullptr) scene->SetCurrentlyRenderedObject(this);
        if (rci.SkipMaterials) {
            TGLBaseSceneObject::DrawContent(rci, true, false);
        } else {
            material_->EnterDraw(rci);
            // A material may need several passes over the same geometry.
            do {
                TGLBaseSceneObject::DrawContent(rci, true, false);
            } while (material_->LeaveDraw(rci));
        }
    }
    if (drawChildren) DrawChildren(0, Count() - 1, rci);
}

void TGLImmaterialSceneObject::DrawContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) {
    TGLBaseSceneObject::DrawContent(rci, drawSelf, drawChildren);
}

void TGLCameraInvariantObject::DrawContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) {
    if (camInvarianceMode_ == cimNone) {
        TGLImmaterialSceneObject::DrawContent(rci, drawSelf, drawChildren);
        return;
    }
    // An unknown mode fails before anything is pushed.
    Assert(camInvarianceMode_ == cimPosition || camInvarianceMode_ == cimOrientation);
    gl::PushMatrix();
    if (camInvarianceMode_ == cimPosition) {
        // Around the eye: the view's rotation stays, its translation is undone.
        gl::LoadMatrixf(rci.ViewMatrixRef->Data());
        gl::Translatef(rci.EyePosition.x, rci.EyePosition.y, rci.EyePosition.z);
    } else {
        // Fixed to the eye's axes, looking down +z.
        gl::LoadIdentity();
        gl::Scalef(1, -1, -1);
    }
    gl::MultMatrixf(LocalTransform().Data());
    TMatrix4x4 m = IdentityHmgMatrix;
    gl::GetFloatv(GL_MODELVIEW_MATRIX, &m.rows[0].x);
    // Objects below see this matrix as the view (their own invariance starts from it).
    rci.OwnerBuffer->PushViewMatrix(m);
    try {
        TGLBaseSceneObject::DrawContent(rci, drawSelf, drawChildren);
    } catch (...) {
        rci.OwnerBuffer->PopViewMatrix();
        gl::PopMatrix();
        throw;
    }
    rci.OwnerBuffer->PopViewMatrix();
    gl::PopMatrix();
}

// ---- Children
// ----------------------------------------------------------------------------------------------

void TGLBaseSceneObject::DrawChildren(int first, int last, TRenderContextInfo& rci) {
    if (!hasChildList_ || first > last) return;
    TRestore<TGLVisibilityCulling> culling(rci.CullingMode);
    if (visibilityCulling_ != vcInherited) rci.CullingMode = visibilityCulling_;
    if (first == last) {
        TGLBaseSceneObject* child = Children(first);
        if (child->Visible()) child->RenderNode(rci);
        return;
    }
    TRestore<TGLObjectsSorting> sorting(rci.SortingMode);
    if (objectsSorting_ != osInherited) rci.SortingMode = objectsSorting_;

    const auto key = [&rci](const TGLBaseSceneObject* child) {
        return vg::SquaredDistance(child->SortingPosition(), rci.EyePosition);
    };
    // The children to sort go on one stack that every child list of every frame shares: this list's run
    // starts at `base`, the children's own lists stack above it while they draw, and leave as they came.
    // So a steady frame allocates nothing once the stack has grown to the deepest frame's need.
    thread_local std::vector<std::pair<float, TGLBaseSceneObject*>> keyed;
    const std::size_t base = keyed.size();
    TFinally popRun([base] { keyed.resize(base); });
    for (int i = first; i <= last; ++i) {
        TGLBaseSceneObject* child = Children(i);
        if (!child->Visible()) continue;
        switch (rci.SortingMode) {
        case osNone:
            child->RenderNode(rci);
            break;
        case osRenderFarthestFirst:
            keyed.emplace_back(key(child) + 1, child);
            break;
        case osRenderBlendedLast:
            // Opaque objects first, so that blended ones are drawn over what lies behind them.
            if (child->IsBlended())
                keyed.emplace_back(key(child) + 1, child);
            else
                child->RenderNode(rci);
            break;
        case osRenderNearestFirst:
            keyed.emplace_back(-1 - key(child), child);
            break;
        default:
            Assert(false);
        }
    }
    const auto run = keyed.begin() + static_cast<std::ptrdiff_t>(base);
    std::sort(run, keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // By index, and each entry read before it draws: the children's runs may move the stack.
    for (std::size_t i = keyed.size(); i > base; --i) {
        TGLBaseSceneObject* child = keyed[i - 1].second;
        child->RenderNode(rci);
    }
}
