// The dummy cube, the cube and the sphere.
#include "Source/GLObjects.h"

#include "Source/GLPickGeometry.h"

#include "Source/Base/PersistentClasses.h"
#include "Source/Base/XOpenGL.h"
#include "Source/GLContext.h"
#include "Source/GLStateCache.h"
#include "Source/OpenGLEntryPoints.h"

#include <algorithm>
#include <cmath>
#include <string>

// ---- Wire cube
// ---------------------------------------------------------------------------------------------

void DrawWireCube(TRenderContextInfo& rci, float size, const TGLColor& color, bool stippled) {
    // Saves every attribute group this function changes (lighting, line smoothing, stipple,
    // blending, line width, colour material, current colour), so the closing PopAttrib hands the
    // caller its state back unchanged.
    gl::PushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
    gl::Disable(GL_LIGHTING);
    gl::Enable(GL_LINE_SMOOTH);
    // Stippled lines are also blended by source alpha, so an edge colour with alpha below 1 shows
    // through.
    if (stippled) {
        gl::Enable(GL_LINE_STIPPLE);
        gl::Enable(GL_BLEND);
        gl::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gl::LineStipple(1, 0xCCCC);
    }
    gl::LineWidth(1);
    rci.StateCache->DefaultMaterialColors();
    // ColorMaterial with GL_AMBIENT_AND_DIFFUSE makes the Color4fv below set both material terms
    // at once.
    gl::ColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    gl::Enable(GL_COLOR_MATERIAL);
    gl::Color4fv(color.RGBA());
    // Half the edge: a size of 2 puts the corners at plus and minus 1.
    const float h = size / 2;
    // Ten corners in one strip cover nine edges; the other three follow as separate lines.
    gl::Begin(GL_LINE_STRIP);
    gl::Vertex3f(h, -h, -h);
    gl::Vertex3f(h, h, -h);
    gl::Vertex3f(h, h, h);
    gl::Vertex3f(h, -h, h);
    gl::Vertex3f(h, -h, -h);
    gl::Vertex3f(-h, -h, -h);
    gl::Vertex3f(-h, -h, h);
    gl::Vertex3f(-h, h, h);
    gl::Vertex3f(-h, h, -h);
    gl::Vertex3f(h, h, -h);
    gl::End();
    // Each pair of vertices here is one edge the strip does not walk.
    gl::Begin(GL_LINES);
    gl::Vertex3f(h, h, h);
    gl::Vertex3f(-h, h, h);
    gl::Vertex3f(-h, -h, -h);
    gl::Vertex3f(-h, h, -h);
    gl::Vertex3f(h, -h, h);
    gl::Vertex3f(-h, -h, h);
    gl::End();
    gl::PopAttrib();
}

// ---- Dummy cube
// --------------------------------------------------------------------------------------------

TGLDummyCube::TGLDummyCube(TComponent* owner)
    : TGLCameraInvariantObject(owner), edgeColor_(std::make_unique<TGLColor>(this)),
      groupList_(std::make_unique<TGLListHandle>()) {
    IncludeStyle(osfImmediate);
    // The edge colour starts as opaque white.
    edgeColor_->InitRGBA({1, 1, 1, 1});
    SetCamInvarianceMode(cimNone);
}

TGLDummyCube::~TGLDummyCube() {
    groupList_.reset();
    edgeColor_.reset();
}

void TGLDummyCube::SetCubeSize(float v) {
    if (v == cubeSize_) return;
    cubeSize_ = v;
    ReportStructureChange();
}

void TGLDummyCube::SetEdgeColor(const TGLColor& v) {
    // The check is on identity: a different colour object with equal values is still copied and
    // reported as a change.
    if (&v == edgeColor_.get()) return;
    edgeColor_->CopyFrom(v);
    ReportStructureChange();
}

void TGLDummyCube::SetVisibleAtRunTime(bool v) {
    if (v == visibleAtRunTime_) return;
    visibleAtRunTime_ = v;
    ReportStructureChange();
}

// Turning amalgamation off drops the compiled list at once; turning it on compiles nothing yet,
// since DrawContent builds the list at the next draw.
void TGLDummyCube::SetAmalgamate(bool v) {
    if (v == amalgamate_) return;
    amalgamate_ = v;
    if (v) {
        // Compiling the group list changes states behind the cache's back.
        IncludeStyle(osfAltersStates);
    } else {
        groupList_->ReleaseHandle();
        ExcludeStyle(osfAltersStates);
    }
    // Called after amalgamate_ is updated, so the override of ReportStructureChange sees the new
    // value.
    ReportStructureChange();
}

bool TGLDummyCube::HasGroupList() const {
    // Name 0 means nothing is allocated, the same test DrawContent uses before compiling.
    return groupList_->GLName() != 0;
}

void TGLDummyCube::CopyFrom(const TPersistent& source) {
    // Only a dummy cube source is read here; any other source goes straight to the base copy. The
    // edge colour is copied by value into the own colour object, and neither Amalgamate nor the
    // visibility callback is taken.
    if (const auto* other = dynamic_cast<const TGLDummyCube*>(&source)) {
        cubeSize_ = other->cubeSize_;
        edgeColor_->SetRGBA(other->edgeColor_->Color());
        visibleAtRunTime_ = other->visibleAtRunTime_;
        ReportChange(this);
    }
    TGLCameraInvariantObject::CopyFrom(source);
}

THomogVec4 TGLDummyCube::SortingPosition() const {
    // A childless cube sorts at its own world position. Children are asked recursively, so a
    // nested dummy cube contributes the mean of its own children. Example: children at (0,0,0,1)
    // and (2,4,0,1) give (1,2,0,1). The sums run in double and are narrowed once at the end.
    if (Count() == 0) return WorldPosition();
    double x = 0, y = 0, z = 0, w = 0;
    for (int i = 0; i < Count(); ++i) {
        const THomogVec4 p = Children(i)->SortingPosition();
        x += p.x;
        y += p.y;
        z += p.z;
        w += p.w;
    }
    const double n = Count();
    return {static_cast<float>(x / n), static_cast<float>(y / n), static_cast<float>(z / n),
            static_cast<float>(w / n)};
}

THomogVec4 TGLDummyCube::UnscaledHalfExtents() const {
    // fabs keeps the extents positive for a negative CubeSize, e.g. -3 gives half extents of 1.5;
    // w is 0, as for a direction.
    const float h = std::fabs(cubeSize_) / 2;
    return {h, h, h, 0};
}

void TGLDummyCube::BuildGeometry(TRenderContextInfo& rci) {
    // The wireframe is always stippled. While designing it is always drawn; at run time it is
    // drawn only with VisibleAtRunTime set.
    if (visibleAtRunTime_ || IsDesigning()) DrawWireCube(rci, cubeSize_, *edgeColor_, true);
}

void TGLDummyCube::DrawContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) {
    // A veto skips the whole subtree, a compiled group list included, for this traversal only.
    if (onVisibilityDetermination_ && !onVisibilityDetermination_(this, rci)) return;
    // An enclosing group list already takes this subtree's plain geometry.
    if (!amalgamate_ || rci.CompilingGroup) {
        TGLCameraInvariantObject::DrawContent(rci, drawSelf, drawChildren);
        return;
    }
    // The group list replays the names it was compiled with, which only a selection pass reproduces.
    if (rci.PickGeometry != nullptr) throw TNeedsSelectionPass();
    // With no compiled list yet, one is compiled now. A name is allocated only while a context is
    // current; without one the name stays 0, and the assertion names the class.
    if (groupList_->GLName() == 0) {
        if (CurrentGLContext() != nullptr) groupList_->AllocateOnCurrent();
        if (groupList_->GLName() == 0) throw EAssertionFailed(std::string("Handle=0 for ") + ClassName());
        gl::NewList(groupList_->GLName(), GL_COMPILE);
        // CompilingGroup makes nested amalgamated dummy cubes draw plainly into this list instead
        // of opening a list of their own.
        rci.CompilingGroup = true;
        try {
            TGLCameraInvariantObject::DrawContent(rci, drawSelf, drawChildren);
        } catch (...) {
            rci.CompilingGroup = false;
            gl::EndList();
            throw;
        }
        rci.CompilingGroup = false;
        gl::EndList();
    }
    // GL_COMPILE does not execute what it records.
    gl::CallList(groupList_->GLName());
}

void TGLDummyCube::ReportStructureChange() {
    // Only an amalgamated cube holds a list to drop; releasing it makes the next draw compile
    // again, so a change reported here reaches the screen.
    if (amalgamate_) groupList_->ReleaseHandle();
    TGLCameraInvariantObject::ReportStructureChange();
}

void TGLDummyCube::FreeGpuResources() {
    // Base resources go first, then the group list; a later draw with Amalgamate set compiles the
    // list again.
    TGLCameraInvariantObject::FreeGpuResources();
    groupList_->ReleaseHandle();
}

// ---- Cube
// --------------------------------------------------------------------------------------------------

TGLCube::TGLCube(TComponent* owner) : TGLSceneObject(owner) {
    IncludeStyle(osfImmediate);
}

// Shared by the five setters: an equal value changes nothing, and any other value is stored and
// reported as a structure change.
template <typename T> void TGLCube::SetShaping(T& field, T v) {
    if (field == v) return;
    field = v;
    ReportStructureChange();
}

void TGLCube::SetCubeWidth(float v) {
    SetShaping(width_, v);
}
void TGLCube::SetCubeHeight(float v) {
    SetShaping(height_, v);
}
void TGLCube::SetCubeDepth(float v) {
    SetShaping(depth_, v);
}
void TGLCube::SetParts(TCubeParts v) {
    SetShaping(parts_, v);
}
void TGLCube::SetNormalDirection(TNormalDirection v) {
    SetShaping(normalDirection_, v);
}

void TGLCube::DefineProperties(TFiler& filer) {
    TGLSceneObject::DefineProperties(filer);
    // The third argument decides whether the property is written, so a 1 × 1 × 1 cube stores
    // nothing and keeps its defaults on load.
    filer.DefineBinaryProperty(
        "CubeSize",
        [this](TStream& s) {
            float v[3];
            // Exactly three floats, in width, height, depth order, the same order the writer uses.
            ReadFloatsLE(s, v, 3);
            width_ = v[0];
            height_ = v[1];
            depth_ = v[2];
        },
        [this](TStream& s) {
            const float v[3] = {width_, height_, depth_};
            WriteFloatsLE(s, v, 3);
        },
        width_ != 1 || height_ != 1 || depth_ != 1);
}

void TGLCube::CopyFrom(const TPersistent& source) {
    // All five shape fields come from a cube source; any other source leaves them as they are and
    // goes straight to the base copy.
    if (const auto* other = dynamic_cast<const TGLCube*>(&source)) {
        width_ = other->width_;
        height_ = other->height_;
        depth_ = other->depth_;
        parts_ = other->parts_;
        normalDirection_ = other->normalDirection_;
    }
    TGLSceneObject::CopyFrom(source);
}

THomogVec4 TGLCube::UnscaledHalfExtents() const {
    return {width_ / 2, height_ / 2, depth_ / 2, 0};
}

bool TGLCube::RayIntersect(const THomogVec4& rayStart, const THomogVec4& rayVector, THomogVec4* hitPoint,
                           THomogVec4* hitNormal) const {
    // The ray is taken into local space: the start as a point (w = 1), so translation applies, and
    // the direction as a vector (w = 0), so it does not.
    const TMatrix4x4& inverse = InverseWorldTransform();
    const THomogVec4 start = vg::Transform({rayStart.x, rayStart.y, rayStart.z, 1}, inverse);
    const THomogVec4 dir = vg::Transform({rayVector.x, rayVector.y, rayVector.z, 0}, inverse);
    const float size[3] = {width_, height_, depth_};
    bool hit = false;
    float bestT = 0;
    int bestAxis = 0;
    float bestSign = 1;
    for (int axis = 0; axis < 3; ++axis) {
        // A direction parallel to this axis's two faces never crosses them.
        if (dir[axis] == 0) continue;
        for (float sign : {-1.0f, 1.0f}) {
            // This is the distance along dir to the face plane at plus or minus half the size.
            // Example: unit cube, start (0,0,5), dir (0,0,-1): sign -1 gives t = 5.5 and sign 1
            // gives t = 4.5, which wins as the nearer.
            const float t = (sign * size[axis] / 2 - start[axis]) / dir[axis];
            // Faces behind the start, or no nearer than the best so far, are skipped, so a start
            // inside the box hits the face it looks toward.
            if (t < 0 || (hit && t >= bestT)) continue;
            bool inside = true;
            // The crossing counts only if the other two coordinates lie on the face; 0.5001
            // instead of 0.5 lets rays through an edge or a corner still count despite rounding.
            for (int other = 0; other < 3 && inside; ++other)
                if (other != axis)
                    inside = std::fabs(start[other] + t * dir[other]) <= 0.5001f * std::fabs(size[other]);
            if (!inside) continue;
            hit = true;
            bestT = t;
            bestAxis = axis;
            bestSign = sign;
        }
    }
    if (!hit) return false;
    // Results go back to world space: the hit point as a point, and the face normal (plus or minus
    // 1 on the hit axis) as a vector, normalized after the transform. In the example above these
    // are (0,0,0.5) and (0,0,1) before the transform.
    const TMatrix4x4& world = WorldTransform();
    if (hitPoint != nullptr) {
        const THomogVec4 local{start.x + bestT * dir.x, start.y + bestT * dir.y, start.z + bestT * dir.z, 1};
        *hitPoint = vg::Transform(local, world);
    }
    if (hitNormal != nullptr) {
        THomogVec4 normal{};
        normal[bestAxis] = bestSign;
        *hitNormal = vg::Normalize(vg::Transform(normal, world));
    }
    return true;
}

void TGLCube::BuildGeometry(TRenderContextInfo&) {
    const float w = width_ / 2, h = height_ / 2, d = depth_ / 2;
    // ndInside only negates each face's normal; the front face, for example, then gets (0,0,-1).
    const float n = normalDirection_ == ndOutside ? 1.0f : -1.0f;
    // Each face seen from outside: wound counter-clockwise, texture coordinate (0, 0) at its lower left.
    const auto corner = [](float s, float t, float x, float y, float z) {
        const GLfloat st[2] = {s, t};
        // The texture coordinate is set before the vertex; the normal set once per face serves all
        // four corners.
        RoutedTexCoord2fv(st);
        gl::Vertex3f(x, y, z);
    };
    // All faces share one Begin/End pair, and a face left out of Parts simply adds no quad.
    gl::Begin(GL_QUADS);
    if (parts_.Contains(cpFront)) {
        gl::Normal3f(0, 0, n);
        corner(1, 1, w, h, d);
        corner(0, 1, -w, h, d);
        corner(0, 0, -w, -h, d);
        corner(1, 0, w, -h, d);
    }
    if (parts_.Contains(cpBack)) {
        gl::Normal3f(0, 0, -n);
        corner(0, 1, w, h, -d);
        corner(0, 0, w, -h, -d);
        corner(1, 0, -w, -h, -d);
        corner(1, 1, -w, h, -d);
    }
    if (parts_.Contains(cpLeft)) {
        gl::Normal3f(-n, 0, 0);
        corner(1, 1, -w, h, d);
        corner(0, 1, -w, h, -d);
        corner(0, 0, -w, -h, -d);
        corner(1, 0, -w, -h, d);
    }
    if (parts_.Contains(cpRight)) {
        gl::Normal3f(n, 0, 0);
        corner(0, 1, w, h, d);
        corner(0, 0, w, -h, d);
        corner(1, 0, w, -h, -d);
        corner(1, 1, w, h, -d);
    }
    if (parts_.Contains(cpTop)) {
        gl::Normal3f(0, n, 0);
        corner(0, 1, -w, h, -d);
        corner(0, 0, -w, h, d);
        corner(1, 0, w, h, d);
        corner(1, 1, w, h, -d);
    }
    if (parts_.Contains(cpBottom)) {
        gl::Normal3f(0, -n, 0);
        corner(0, 0, -w, -h, -d);
        corner(1, 0, w, -h, -d);
        corner(1, 1, w, -h, d);
        corner(0, 1, -w, -h, d);
    }
    gl::End();
}

// ---- Quadric object
// ----------------------------------------------------------------------------------------

void TGLQuadricObject::SetNormals(TNormalSmoothing v) {
    // As with the geometry setters, an equal value reports nothing and a new value is a structure
    // change.
    if (v == normals_) return;
    normals_ = v;
    ReportStructureChange();
}

void TGLQuadricObject::SetNormalDirection(TNormalDirection v) {
    if (v == normalDirection_) return;
    normalDirection_ = v;
    ReportStructureChange();
}

void TGLQuadricObject::CopyFrom(const TPersistent& source) {
    // Normal smoothing and direction come from a quadric source, then the scene object's own
    // values follow.
    if (const auto* other = dynamic_cast<const TGLQuadricObject*>(&source)) {
        normals_ = other->normals_;
        normalDirection_ = other->normalDirection_;
    }
    TGLSceneObject::CopyFrom(source);
}

// ---- Sphere
// ------------------------------------------------------------------------------------------------

namespace {

// Converts the degree-valued angle limits to radians for sin and cos.
constexpr float kDegToRad = static_cast<float>(3.14159265358979323846 / 180.0);

THomogVec4 Negated(const THomogVec4& v) {
    // w is 0: the result is a direction, used as a normal.
    return {-v.x, -v.y, -v.z, 0};
}

} // namespace

THomogVec4 SpherePoint(float phi, float theta) {
    // Example: phi 45° and theta 0 give about (0, 0.707, 0.707); the result has unit length for
    // any angles.
    const float cosP = std::cos(phi);
    return {cosP * std::sin(theta), std::sin(phi), cosP * std::cos(theta), 0};
}

TGLSphere::TGLSphere(TComponent* owner) : TGLQuadricObject(owner) {}

template <typename T> void TGLSphere::SetShaping(T& field, T v) {
    if (field == v) return;
    field = v;
    ReportStructureChange();
}

void TGLSphere::SetRadius(float v) {
    SetShaping(radius_, v);
}
void TGLSphere::SetSlices(int v) {
    if (v == slices_) return;
    // The comparison uses the raw value, so asking for 0 when Slices is already 1 stores 1 again
    // and still reports a change.
    slices_ = ClampTessellation(v, 1);
    ReportStructureChange();
}
void TGLSphere::SetStacks(int v) {
    if (v == stacks_) return;
    // Same rule as Slices, here for the number of latitude strips.
    stacks_ = ClampTessellation(v, 1);
    ReportStructureChange();
}
// Latitudes beyond the poles and longitudes beyond a whole turn would wind the surface over itself.
void TGLSphere::SetTop(TAngleLimit1 v) {
    // The clamp keeps the int8 range within the poles; 100, for example, becomes 90.
    SetShaping(top_, std::clamp<TAngleLimit1>(v, -90, 90));
}
void TGLSphere::SetBottom(TAngleLimit1 v) {
    SetShaping(bottom_, std::clamp<TAngleLimit1>(v, -90, 90));
}
void TGLSphere::SetStart(TAngleLimit2 v) {
    // Values above 360 are cut to 360 before the comparison.
    v = std::min<TAngleLimit2>(v, 360);
    if (v == start_) return;
    // Start is checked only against the current Stop, so moving the range from 0..90 to 180..270
    // needs Stop set to 270 before Start is set to 180.
    Assert(v <= stop_);
    start_ = v;
    ReportStructureChange();
}
void TGLSphere::SetStop(TAngleLimit2 v) {
    v = std::min<TAngleLimit2>(v, 360);
    if (v == stop_) return;
    // Stop must stay at or above Start; with the default Start of 0, any Stop up to 360 passes.
    Assert(v >= start_);
    stop_ = v;
    ReportStructureChange();
}
void TGLSphere::SetTopCap(TCapType v) {
    SetShaping(topCap_, v);
}
void TGLSphere::SetBottomCap(TCapType v) {
    SetShaping(bottomCap_, v);
}

void TGLSphere::CopyFrom(const TPersistent& source) {
    // The cap types stay: a copy takes the shape of the body only.
    if (const auto* other = dynamic_cast<const TGLSphere*>(&source)) {
        radius_ = other->radius_;
        slices_ = other->slices_;
        stacks_ = other->stacks_;
        bottom_ = other->bottom_;
        top_ = other->top_;
        start_ = other->start_;
        stop_ = other->stop_;
    }
    TGLQuadricObject::CopyFrom(source);
}

THomogVec4 TGLSphere::UnscaledHalfExtents() const {
    // A negative radius gives the same extents as a positive one.
    const float r = std::fabs(radius_);
    return {r, r, r, 0};
}

bool TGLSphere::RayIntersect(const THomogVec4& rayStart, const THomogVec4& rayVector, THomogVec4* hitPoint,
                             THomogVec4* hitNormal) const {
    // As for the cube, the ray is taken into local space as a point and a vector.
    const TMatrix4x4& inverse = InverseWorldTransform();
    const THomogVec4 start = vg::Transform({rayStart.x, rayStart.y, rayStart.z, 1}, inverse);
    const THomogVec4 dir = vg::Transform({rayVector.x, rayVector.y, rayVector.z, 0}, inverse);
    // |start + t dir|^2 = r^2, worked out in double: a ray grazing the sphere is otherwise lost to rounding.
    const double a = double(dir.x) * dir.x + double(dir.y) * dir.y + double(dir.z) * dir.z;
    // A zero direction leaves no equation to solve.
    if (a == 0) return false;
    const double b = 2 * (double(start.x) * dir.x + double(start.y) * dir.y + double(start.z) * dir.z);
    const double c = double(start.x) * start.x + double(start.y) * start.y + double(start.z) * start.z -
                     double(radius_) * radius_;
    const double disc = b * b - 4 * a * c;
    // A negative discriminant means the ray's line misses the sphere.
    if (disc < 0) return false;
    const double root = std::sqrt(disc);
    // The smaller root is the entry point. If it lies behind the start, the start is inside, and
    // the larger root, the exit, is used; if both lie behind, the sphere is behind the ray.
    // Example: radius 0.5, start (0,0,2), dir (0,0,-1): a = 1, b = -4, c = 3.75, disc = 1, t =
    // 1.5, local hit (0,0,0.5).
    double t = (-b - root) / (2 * a);
    if (t < 0) t = (-b + root) / (2 * a);
    if (t < 0) return false;
    const THomogVec4 local{static_cast<float>(start.x + t * dir.x), static_cast<float>(start.y + t * dir.y),
                           static_cast<float>(start.z + t * dir.z), 1};
    const TMatrix4x4& world = WorldTransform();
    if (hitPoint != nullptr) *hitPoint = vg::Transform(local, world);
    // On a sphere centred at the local origin, the local hit point is itself the outward normal
    // direction, so it is sent through the world transform as a vector.
    if (hitNormal != nullptr)
        *hitNormal = vg::Normalize(vg::Transform({local.x, local.y, local.z, 0}, world));
    return true;
}

// A fan closing the opening at latitude angP: rim vertices from angFrom, stepping by stepH (downward for
// the bottom cap, so both fans face outward).
void TGLSphere::BuildCap(bool top, bool inside, float angP, float angFrom, float stepH) const {
    // Only ctCenter and ctFlat reach here, because BuildGeometry never calls this for ctNone.
    const TCapType cap = top ? topCap_ : bottomCap_;
    // The pole the cap faces: +y for the top, -y for the bottom.
    const THomogVec4 pole{0, top ? 1.0f : -1.0f, 0, 0};
    // A sphere facing inside points the cap normal toward the opposite pole.
    const THomogVec4 centreNormal = inside ? Negated(pole) : pole;
    gl::Begin(GL_TRIANGLE_FAN);
    RoutedTexCoord2f(0.5f, 0.5f);
    gl::Normal3f(centreNormal.x, centreNormal.y, centreNormal.z);
    // ctCenter fans from the sphere's centre, forming a cone out to the rim; ctFlat fans from the
    // centre of the opening at height sin(angP), forming a flat disc.
    if (cap == ctCenter)
        gl::Vertex3f(0, 0, 0);
    else
        gl::Vertex3f(0, std::sin(angP), 0);
    float theta = angFrom;
    // There are Slices + 1 rim vertices, so on a whole turn the last one repeats the first and the
    // fan closes.
    for (int i = 0; i <= slices_; ++i) {
        const THomogVec4 v = SpherePoint(angP, theta);
        THomogVec4 n = centreNormal;
        // For the cone, the normal is the pole with its component along the rim direction v
        // removed, which leaves it perpendicular to v. Example: at latitude 0, v = (0,0,1), and
        // the normal is the pole itself.
        if (cap == ctCenter) {
            const float d = vg::Dot(pole, v);
            n = {pole.x - d * v.x, pole.y - d * v.y, pole.z - d * v.z, 0};
            if (inside) n = Negated(n);
        }
        // The rim maps onto a circle of radius 0.5 around the texture centre (0.5, 0.5).
        RoutedTexCoord2f(std::sin(theta) * 0.5f + 0.5f, std::cos(theta) * 0.5f + 0.5f);
        gl::Normal3fv(&n.x);
        gl::Vertex3fv(&v.x);
        theta += stepH;
    }
    gl::End();
}

void TGLSphere::BuildGeometry(TRenderContextInfo& rci) {
    const bool inside = NormalDirection() == ndInside;
    // GL_POLYGON_BIT saves the front-face setting that is changed below.
    gl::PushAttrib(GL_POLYGON_BIT);
    // Seen from inside, the clockwise faces are the front ones.
    if (inside) rci.StateCache->FlipFrontFace();
    const float angTop = static_cast<float>(top_) * kDegToRad;
    const float angBottom = static_cast<float>(bottom_) * kDegToRad;
    const float angStart = static_cast<float>(start_) * kDegToRad;
    const float angStop = static_cast<float>(stop_) * kDegToRad;
    // These are the angular steps per slice and per stack. Example: the defaults 0..360 with 16
    // slices give 22.5°, and 90..-90 with 16 stacks give 11.25°, stepping down from Top.
    const float stepH = (angStop - angStart) / static_cast<float>(slices_);
    const float stepV = (angTop - angBottom) / static_cast<float>(stacks_);
    gl::PushMatrix();
    // The scale lets the unit SpherePoint values serve as vertices, and the same unit values are
    // passed as normals.
    gl::Scalef(radius_, radius_, radius_);

    // A top cap is drawn only when Top lies below the pole, that is, when there is an opening to
    // close.
    if (top_ < 90 && (topCap_ == ctCenter || topCap_ == ctFlat))
        BuildCap(true, inside, angTop, angStart, stepH);

    float phi = angTop, phi2 = angTop - stepV;
    for (int j = 0; j < stacks_; ++j) {
        // t falls from 1 at Top to 0 at Bottom; with 16 stacks the first strip spans t from 1 to
        // 0.9375.
        const float t0 = 1.0f - static_cast<float>(j) / static_cast<float>(stacks_);
        const float t1 = 1.0f - static_cast<float>(j + 1) / static_cast<float>(stacks_);
        gl::Begin(GL_TRIANGLE_STRIP);
        float theta = angStart;
        // Each longitude gives an upper and then a lower vertex, Slices + 1 pairs in all, so on a
        // full turn the strip's last column meets its first.
        for (int i = 0; i <= slices_; ++i) {
            const float s = static_cast<float>(i) / static_cast<float>(slices_);
            const THomogVec4 upper = SpherePoint(phi, theta);
            const THomogVec4 lower = SpherePoint(phi2, theta);
            const THomogVec4 nu = inside ? Negated(upper) : upper;
            const THomogVec4 nl = inside ? Negated(lower) : lower;
            RoutedTexCoord2f(s, t0);
            gl::Normal3fv(&nu.x);
            gl::Vertex3fv(&upper.x);
            RoutedTexCoord2f(s, t1);
            gl::Normal3fv(&nl.x);
            gl::Vertex3fv(&lower.x);
            theta += stepH;
        }
        gl::End();
        // The lower latitude of this strip becomes the upper latitude of the next.
        phi = phi2;
        phi2 -= stepV;
    }

    // The bottom rim runs from Stop back toward Start with the negative step.
    if (bottom_ > -90 && (bottomCap_ == ctCenter || bottomCap_ == ctFlat))
        BuildCap(false, inside, angBottom, angStop, -stepH);

    // Flipping back through the cache keeps its record of the front face in step with GL before
    // PopAttrib restores the attribute.
    if (inside) rci.StateCache->FlipFrontFace();
    gl::PopMatrix();
    gl::PopAttrib();
}
