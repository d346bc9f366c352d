// Geometry picks: the CPU's copy of what a selection pass keeps in OpenGL (see the header).
#include "Source/GLPickGeometry.h"

#include "Source/GLSceneCamera.h"
#include "Source/GLSceneObjects.h"
#include "Source/GLSceneRoot.h"
#include "Toolkit/Classes.h"
#include "Toolkit/ScopeGuard.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>

namespace {

// Reproduces an OpenGL selection pass on the CPU. While a TGeometryPick lives, its table of GL
// entry points tracks matrices, face culling, the attribute and name stacks and glBegin/glEnd
// blocks, and throws TNeedsSelectionPass for anything it cannot reproduce. DrawGeometryOf captures
// an object's geometry into a TPickGeometry cached on the object; Add gathers runs and Finish
// sorts them into clusters and groups with boxes. Test clips and culls those primitives in floats
// against the current matrices, and HitDepth widens a depth range that each name change or the
// final Finish writes as a record. current is the one running pick, reached through Current().
TGeometryPick* current = nullptr;

// Primitives per cluster and clusters per group: a pick region that passes by a group costs one test, one
// that meets it a few more and the primitives of the clusters it meets.
constexpr std::uint32_t kClusterPrimitives = 6;
// A cluster holds up to kClusterPrimitives primitives and a group up to kGroupClusters clusters:
// 100 triangles of one kind, state and frame make 17 clusters (16 of 6, one of 4) in 3 groups of
// 8, 8 and 1.
constexpr std::uint32_t kGroupClusters = 8;

// The deepest name stack OpenGL keeps; deeper pushes are refused.
constexpr std::size_t kMaxNameDepth = 64;

// Clip coordinates in floats, as the driver has them.
struct TClipVertex {
    float x, y, z, w;
};

// Linear blend of all four clip coordinates: t = 0 gives a and t = 1 gives b; callers pass the
// ratio of plane distances, which lies between the two.
TClipVertex Lerp(const TClipVertex& a, const TClipVertex& b, float t) {
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z), a.w + t * (b.w - a.w)};
}

// A point where an edge crosses plane k of the clip volume, put exactly on that plane: a hit the near or
// far plane cuts starts or ends at window depth 0 or 1 exactly, whatever the rounding of the crossing.
TClipVertex Crossing(const TClipVertex& a, const TClipVertex& b, float t, int k) {
    // Only planes 4 and 5 are snapped, because WindowZ reads nothing but z and w, and only those
    // two planes put a point at an end of the depth range.
    TClipVertex v = Lerp(a, b, t);
    if (k == 4) v.z = -v.w;
    if (k == 5) v.z = v.w;
    return v;
}

// Distance to plane k of the clip volume (0, 1: x >= -w, x <= w; 2, 3: y; 4, 5: z); inside at 0 or more.
float PlaneDistance(const TClipVertex& v, int k) {
    // Example: v = (2, 0, 0, 1) is 3 inside plane 0 (w + x) and 1 outside plane 1 (w - x = -1);
    // even planes bound from below, odd ones from above.
    const float c = k < 2 ? v.x : (k < 4 ? v.y : v.z);
    return (k & 1) != 0 ? v.w - c : v.w + c;
}

// Bit k is set when the point is outside plane k. A code of 0 means inside the whole clip volume,
// and two codes that share a bit mean both points lie beyond the same plane, which Test uses to
// drop a line or triangle at once.
unsigned OutCode(const TClipVertex& v) {
    unsigned code = 0;
    for (int k = 0; k < 6; ++k)
        if (PlaneDistance(v, k) < 0) code |= 1u << k;
    return code;
}

// Window depth for the default depth range; on the near and far planes exactly 0 and 1.
float WindowZ(const TClipVertex& v) {
    // The exact comparisons catch points that Crossing put on the near or far plane, so rounding
    // in the division cannot move them off 0 or 1. Other points take the reciprocal and multiply:
    // z = 0.5, w = 1 gives 0.75.
    if (v.z == v.w) return 1;
    if (v.z == -v.w) return 0;
    return v.z * (1.0f / v.w) * 0.5f + 0.5f;
}

// Row-vector products on OpenGL's memory order: out = a · b.
void Multiply(const double* a, const double* b, double* out) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out[i * 4 + j] = a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j] +
                             a[i * 4 + 3] * b[12 + j];
}

// The diagonal sits at 0, 5, 10 and 15, the only indices below 16 divisible by 5.
void SetIdentity(double* m) {
    for (int i = 0; i < 16; ++i)
        m[i] = i % 5 == 0 ? 1 : 0;
}

// Evaluated at compile time by the attribute macro in Install. Only entries of kind GL11 qualify,
// and only when the name starts with Color, Normal, TexCoord or Index, with IndexMask and
// IndexPointer excepted. Entries of every other kind keep the throwing entry.
constexpr bool IsVertexAttribute(std::string_view kind, std::string_view name) {
    if (kind != "GL11") return false;
    if (name.starts_with("Index")) return name != "IndexMask" && name != "IndexPointer";
    return name.starts_with("Color") || name.starts_with("Normal") || name.starts_with("TexCoord");
}

// The far distance of the scene's current camera, near plane plus depth of view. The scene is
// taken from the render context and otherwise from the object; the result is 0 when neither gives
// a camera. DrawGeometryOf recaptures an object whenever this differs from the value its capture
// was built with.
float CameraRange(const TRenderContextInfo& rci, const TGLBaseSceneObject& object) {
    const TGLScene* scene = rci.OwnerScene != nullptr ? rci.OwnerScene : object.Scene();
    const TGLCamera* camera = scene != nullptr ? scene->CurrentCamera() : nullptr;
    return camera != nullptr ? camera->NearPlane() + camera->DepthOfView() : 0;
}

} // namespace

// ---- Captured geometry ------------------------------------------------------------------------------------

void TPickGeometry::Add(TPickPrimitive kind, const TPickFaceState& state, const double* frame,
                        const THomogVec4* v, std::size_t count) {
    // Vertices that make no whole primitive are dropped; kind is the number of vertices per
    // primitive, so 7 triangle vertices keep 6.
    count -= count % kind;
    // An empty draw records nothing, not even its state or frame.
    if (count == 0) return;
    // Equal face states share one index. The index is taken before the push, so a new state gets
    // the old size, which is the slot it lands in.
    const auto found = std::find(states.begin(), states.end(), state);
    const auto stateIndex = static_cast<std::uint16_t>(found - states.begin());
    if (found == states.end()) states.push_back(state);
    // The frame is copied into an array so that equal frames compare by value and share one index,
    // as states do.
    std::array<double, 16> f;
    std::copy(frame, frame + 16, f.begin());
    const auto foundFrame = std::find(frames.begin(), frames.end(), f);
    // Kept apart in a cluster's key: beyond these, the geometry is not taken.
    if (states.size() > 0xFFFF || frames.size() >= 0x7FFF) throw TNeedsSelectionPass();
    const auto frameIndex = static_cast<std::uint16_t>(foundFrame - frames.begin());
    if (foundFrame == frames.end()) frames.push_back(f);
    // Runs in the order issued until Finish.
    if (clusters.empty() || clusters.back().kind != kind || clusters.back().state != stateIndex ||
        clusters.back().frame != frameIndex) {
        // A new run starts only when kind, state or frame differs from the last run; otherwise the
        // vertices join that run, so consecutive blocks drawn alike form one run.
        TPickCluster run;
        run.kind = kind;
        run.state = stateIndex;
        run.frame = frameIndex;
        // first is an offset into vertices, and count counts vertices, not primitives.
        run.first = static_cast<std::uint32_t>(vertices.size());
        clusters.push_back(run);
    }
    vertices.insert(vertices.end(), v, v + count);
    clusters.back().count += static_cast<std::uint32_t>(count);
}

namespace {

// Axis-aligned bounds of points in floats. lo and hi start at plus and minus infinity so the first
// point sets both. any records whether a point was added, and unbounded records whether some point
// could not be boxed.
struct TBounds {
    float lo[3] = {INFINITY, INFINITY, INFINITY};
    float hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    bool unbounded = false;
    bool any = false;

    void Add(const float* p) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
        any = true;
    }
    // Merging adds the other bounds' two corners, which widens these bounds to the union;
    // unbounded carries over even from bounds with no points.
    void Add(const TBounds& b) {
        if (b.any) {
            Add(b.lo);
            Add(b.hi);
        }
        unbounded = unbounded || b.unbounded;
    }
    // Gives the centre and half-extents for Test's plane tests; with no points, only the unbounded
    // flag is set on the box.
    TPickBox Box() const {
        TPickBox box;
        box.unbounded = unbounded;
        if (!any) return box;
        // scale is the largest coordinate magnitude on any axis. Example: lo (0, 0, 0) and hi (2,
        // 4, 0) give centre (1, 2, 0), scale 4 and half-extents 1.001041, 2.002041 and 0.000041,
        // so even a flat box keeps some thickness.
        float scale = 0;
        for (int k = 0; k < 3; ++k)
            scale = std::max({scale, std::fabs(lo[k]), std::fabs(hi[k])});
        for (int k = 0; k < 3; ++k) {
            box.centre[k] = (lo[k] + hi[k]) / 2;
            // Wider by far more than the rounding of floats of this size: what the driver hits after its
            // own rounding is never left outside.
            box.half[k] = (hi[k] - lo[k]) / 2 * 1.001f + scale * 1e-5f + 1e-6f;
        }
        return box;
    }
};

// Spreads the low 10 bits of v to every third bit.
std::uint32_t Spread(std::uint32_t v) {
    v &= 0x3FF;
    v = (v | (v << 16)) & 0x030000FF;
    v = (v | (v << 8)) & 0x0300F00F;
    v = (v | (v << 4)) & 0x030C30C3;
    v = (v | (v << 2)) & 0x09249249;
    return v;
}

} // namespace

// Rebuilds the geometry for Test. Each primitive is boxed, keyed and sorted; its vertices are then
// copied in that order into clusters of up to kClusterPrimitives primitives and groups of up to
// kGroupClusters clusters, each with a box. Call it once, after the last Add; afterwards clusters
// holds these sorted clusters, not Add's runs.
void TPickGeometry::Finish() {
    // Every primitive with the box of its points (in the object's frame, its run's frame applied), then
    // sorted along a space-filling curve through its box's centre, within its kind, state and frame.
    struct TPrimitive {
        // Bits 62 and up hold the kind, 46 to 61 the state index, 31 to 45 the frame index, bit 30
        // the unbounded flag and 0 to 29 the interleaved centre. The limits checked in Add keep
        // each index within its field.
        std::uint64_t key;
        // Offset of the primitive's first vertex in the unsorted vertices.
        std::uint32_t first;
        // Index of the run the primitive came from, which gives back its kind, state and frame
        // after sorting.
        std::uint16_t run;
        std::uint8_t kind;
        TBounds bounds;
    };
    std::vector<TPrimitive> primitives;
    TBounds all;
    for (std::size_t r = 0; r < clusters.size(); ++r) {
        const TPickCluster& run = clusters[r];
        // The run's frame as a row-vector matrix. Each point is transformed by it and divided by
        // its w, giving coordinates in the object's frame.
        const double* m = frames[run.frame].data();
        for (std::uint32_t i = run.first; i < run.first + run.count; i += run.kind) {
            TPrimitive primitive{0, i, static_cast<std::uint16_t>(r), run.kind, {}};
            for (std::uint32_t j = i; j < i + run.kind; ++j) {
                const THomogVec4& raw = vertices[j];
                const double w = raw.x * m[3] + raw.y * m[7] + raw.z * m[11] + raw.w * m[15];
                const float p[3] = {
                    static_cast<float>((raw.x * m[0] + raw.y * m[4] + raw.z * m[8] + raw.w * m[12]) / w),
                    static_cast<float>((raw.x * m[1] + raw.y * m[5] + raw.z * m[9] + raw.w * m[13]) / w),
                    static_cast<float>((raw.x * m[2] + raw.y * m[6] + raw.z * m[10] + raw.w * m[14]) / w)};
                // Points at infinity or behind the eye's plane bound nothing: always tested.
                if (!(w > 0) || !std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
                    primitive.bounds.unbounded = true;
                else
                    primitive.bounds.Add(p);
            }
            // Kind, state and frame never share a cluster, nor bounded and unbounded primitives.
            primitive.key = (static_cast<std::uint64_t>(run.kind) << 62) |
                            (static_cast<std::uint64_t>(run.state) << 46) |
                            (static_cast<std::uint64_t>(run.frame) << 31) |
                            (static_cast<std::uint64_t>(primitive.bounds.unbounded ? 1 : 0) << 30);
            // all gathers every primitive's points and unbounded flag. It gives the whole
            // geometry's box and the range the curve codes are scaled to.
            all.Add(primitive.bounds);
            primitives.push_back(primitive);
        }
    }
    // An empty geometry makes Test return at once.
    empty = primitives.empty();
    box = all.Box();
    // Each bounded primitive's centre is scaled per axis into 0 .. 1 across all's extent and cut
    // to 10 bits: an extent of 10 with a centre at 5 gives t = 0.5 and the code 511. A zero extent
    // gives 0 on that axis, and unbounded primitives keep code 0.
    if (all.any) {
        for (TPrimitive& p : primitives) {
            if (p.bounds.unbounded || !p.bounds.any) continue;
            std::uint32_t code = 0;
            for (int k = 0; k < 3; ++k) {
                const float extent = all.hi[k] - all.lo[k];
                const float c = (p.bounds.lo[k] + p.bounds.hi[k]) / 2;
                const float t = extent > 0 ? (c - all.lo[k]) / extent : 0;
                code |= Spread(static_cast<std::uint32_t>(std::clamp(t, 0.0f, 1.0f) * 1023)) << k;
            }
            p.key |= code;
        }
    }
    // The stable sort keeps primitives with equal keys in the order they were drawn.
    std::stable_sort(primitives.begin(), primitives.end(),
                     [](const TPrimitive& a, const TPrimitive& b) { return a.key < b.key; });

    // The runs are moved out and the clusters rebuilt; the clear below makes the moved-from vector
    // certainly empty.
    const std::vector<TPickCluster> runs = std::move(clusters);
    std::vector<THomogVec4> sorted;
    sorted.reserve(vertices.size());
    clusters.clear();
    groups.clear();
    std::vector<TBounds> clusterBounds;
    for (std::size_t i = 0; i < primitives.size(); ++i) {
        const TPrimitive& p = primitives[i];
        // A new cluster starts at the first primitive, wherever the key above bit 29 changes
        // (kind, state, frame or the unbounded flag), and when the cluster already holds
        // kClusterPrimitives primitives' vertices. The empty test short-circuits, so i - 1 is
        // never read at i = 0.
        if (clusters.empty() || (primitives[i - 1].key >> 30) != (p.key >> 30) ||
            clusters.back().count >= kClusterPrimitives * p.kind) {
            // Kind, state and frame come from the primitive's original run.
            const TPickCluster& run = runs[p.run];
            TPickCluster cluster;
            cluster.kind = run.kind;
            cluster.state = run.state;
            cluster.frame = run.frame;
            cluster.first = static_cast<std::uint32_t>(sorted.size());
            clusters.push_back(cluster);
            clusterBounds.emplace_back();
        }
        // p.first still indexes the old vertices, which are replaced only after the loop.
        sorted.insert(sorted.end(), vertices.begin() + p.first, vertices.begin() + p.first + p.kind);
        clusters.back().count += p.kind;
        clusterBounds.back().Add(p.bounds);
    }
    vertices = std::move(sorted);
    TBounds groupBounds;
    for (std::size_t c = 0; c < clusters.size(); ++c) {
        clusters[c].box = clusterBounds[c].Box();
        // Groups take consecutive clusters whatever their state or frame, since only their boxes
        // are used. A group's box is set when the next group starts, and the last group's box is
        // set after the loop.
        if (groups.empty() || groups.back().count >= kGroupClusters) {
            if (!groups.empty()) groups.back().box = groupBounds.Box();
            groups.push_back(TPickGroup{static_cast<std::uint32_t>(c), 0, {}});
            groupBounds = TBounds{};
        }
        ++groups.back().count;
        groupBounds.Add(clusterBounds[c]);
    }
    if (!groups.empty()) groups.back().box = groupBounds.Box();
}

// ---- The pick's table -------------------------------------------------------------------------------------

TGeometryPick& TGeometryPick::Current() {
    // Valid only between a pick's constructor and destructor, which set and clear current.
    return *current;
}

// Sets up the pass's matrix stacks and face state, then makes its table the active GL entry points
// until the destructor runs. halfWidth_ and halfHeight_ map clip coordinates to window coordinates
// for culling.
TGeometryPick::TGeometryPick(bool cullEnabled, std::int32_t viewportWidth, std::int32_t viewportHeight)
    : halfWidth_(static_cast<float>(viewportWidth) / 2), halfHeight_(static_cast<float>(viewportHeight) / 2) {
    // Only one pick may run at a time, because the entry points reach it through the single
    // pointer current.
    Assert(current == nullptr, "A geometry pick is already running");
    TMatrix identity;
    SetIdentity(identity.m);
    // Each stack starts with one identity, so back() is always valid; the pop entry never removes
    // the last matrix.
    modelView_.push_back(identity);
    projection_.push_back(identity);
    texture_.push_back(identity);
    face_.cullEnabled = cullEnabled ? 1 : 0;
    // Counter-clockwise front faces and back-face culling are OpenGL's defaults; only whether
    // culling is on comes from the caller.
    face_.frontCCW = 1;
    face_.cullMode = GL_BACK;
    // The same for every pick, filled once.
    static TGLEntryPoints table = [] {
        TGLEntryPoints t{};
        Install(t);
        return t;
    }();
    // current is set before the table becomes active, so no entry can run without a pick to reach.
    current = this;
    previous_ = SetActiveGLEntryPoints(&table);
}

// Restores the entry points the constructor replaced, then clears current so the next pick can
// start.
TGeometryPick::~TGeometryPick() {
    SetActiveGLEntryPoints(previous_);
    current = nullptr;
}

// The table's entries are APIENTRY functions (a calling convention of its own on some systems), which a
// lambda does not convert to: each lambda is called from a function of that convention.
template <typename T> struct TEntryThunk;
// Matches an entry's function-pointer type. For each lambda F passed as a template argument, it
// gives a static APIENTRY function of exactly that type which forwards its arguments to F.
template <typename R, typename... A> struct TEntryThunk<R(APIENTRY*)(A...)> {
    template <auto F> static R APIENTRY Call(A... args) { return F(args...); }
};
// decltype of the member selects the thunk with the entry's own signature, and the parentheses
// keep a lambda's commas inside one template argument.
#define TABLETS_PICK_SET(member, ...)                                                                        \
    table.member = &TEntryThunk<decltype(table.member)>::template Call<(__VA_ARGS__)>

// Later assignments overwrite earlier ones, so the order matters. Every entry first throws, then
// the ignored, attribute and reproduced entries replace theirs. An entry set both by the ignore
// list and by the attribute block keeps the attribute entry.
void TGeometryPick::Install(TGLEntryPoints& table) {
    // Every entry point first ends the geometry pick; the ones below are then reproduced or, where they
    // change nothing a selection pass reports, ignored.
#define TABLETS_PICK_UNSUPPORTED(kind, ret, name, params, args, fmt)                                         \
    TABLETS_PICK_SET(TABLETS_GL_NAME(kind, name), [](auto...) -> ret { throw TNeedsSelectionPass(); });
    // Expands once per listed entry. The lambda takes any arguments and is declared to return the
    // entry's type, so a throw alone fits every signature.
    TABLETS_GL_ENTRY_POINTS(TABLETS_PICK_UNSUPPORTED)
#undef TABLETS_PICK_UNSUPPORTED

#define TABLETS_PICK_IGNORE(name) TABLETS_PICK_SET(name, [](auto...) {});
    // Colours, normals, texture coordinates, materials, lights, textures, blending, depth and stencil
    // tests, fog, rasterisation widths, client arrays being set up (not drawn): none changes a hit.
    TABLETS_PICK_IGNORE(glClearIndex)
    TABLETS_PICK_IGNORE(glClearColor)
    TABLETS_PICK_IGNORE(glIndexMask)
    TABLETS_PICK_IGNORE(glColorMask)
    TABLETS_PICK_IGNORE(glAlphaFunc)
    TABLETS_PICK_IGNORE(glBlendFunc)
    TABLETS_PICK_IGNORE(glLogicOp)
    TABLETS_PICK_IGNORE(glPointSize)
    TABLETS_PICK_IGNORE(glLineWidth)
    TABLETS_PICK_IGNORE(glLineStipple)
    TABLETS_PICK_IGNORE(glPolygonOffset)
    TABLETS_PICK_IGNORE(glPolygonStipple)
    TABLETS_PICK_IGNORE(glEdgeFlag)
    TABLETS_PICK_IGNORE(glEdgeFlagv)
    TABLETS_PICK_IGNORE(glScissor)
    TABLETS_PICK_IGNORE(glDrawBuffer)
    TABLETS_PICK_IGNORE(glReadBuffer)
    TABLETS_PICK_IGNORE(glEnableClientState)
    TABLETS_PICK_IGNORE(glDisableClientState)
    TABLETS_PICK_IGNORE(glPushClientAttrib)
    TABLETS_PICK_IGNORE(glPopClientAttrib)
    TABLETS_PICK_IGNORE(glFinish)
    TABLETS_PICK_IGNORE(glFlush)
    TABLETS_PICK_IGNORE(glHint)
    TABLETS_PICK_IGNORE(glClearDepth)
    TABLETS_PICK_IGNORE(glDepthFunc)
    TABLETS_PICK_IGNORE(glDepthMask)
    TABLETS_PICK_IGNORE(glClearAccum)
    TABLETS_PICK_IGNORE(glViewport)
    TABLETS_PICK_IGNORE(glShadeModel)
    TABLETS_PICK_IGNORE(glLightf)
    TABLETS_PICK_IGNORE(glLighti)
    TABLETS_PICK_IGNORE(glLightfv)
    TABLETS_PICK_IGNORE(glLightiv)
    TABLETS_PICK_IGNORE(glLightModelf)
    TABLETS_PICK_IGNORE(glLightModeli)
    TABLETS_PICK_IGNORE(glLightModelfv)
    TABLETS_PICK_IGNORE(glLightModeliv)
    TABLETS_PICK_IGNORE(glMaterialf)
    TABLETS_PICK_IGNORE(glMateriali)
    TABLETS_PICK_IGNORE(glMaterialfv)
    TABLETS_PICK_IGNORE(glMaterialiv)
    TABLETS_PICK_IGNORE(glColorMaterial)
    TABLETS_PICK_IGNORE(glStencilFunc)
    TABLETS_PICK_IGNORE(glStencilMask)
    TABLETS_PICK_IGNORE(glStencilOp)
    TABLETS_PICK_IGNORE(glClearStencil)
    TABLETS_PICK_IGNORE(glTexEnvf)
    TABLETS_PICK_IGNORE(glTexEnvi)
    TABLETS_PICK_IGNORE(glTexEnvfv)
    TABLETS_PICK_IGNORE(glTexEnviv)
    TABLETS_PICK_IGNORE(glTexGend)
    TABLETS_PICK_IGNORE(glTexGenf)
    TABLETS_PICK_IGNORE(glTexGeni)
    TABLETS_PICK_IGNORE(glTexGendv)
    TABLETS_PICK_IGNORE(glTexGenfv)
    TABLETS_PICK_IGNORE(glTexGeniv)
    TABLETS_PICK_IGNORE(glTexParameterf)
    TABLETS_PICK_IGNORE(glTexParameteri)
    TABLETS_PICK_IGNORE(glTexParameterfv)
    TABLETS_PICK_IGNORE(glTexParameteriv)
    TABLETS_PICK_IGNORE(glBindTexture)
    TABLETS_PICK_IGNORE(glFogf)
    TABLETS_PICK_IGNORE(glFogi)
    TABLETS_PICK_IGNORE(glFogfv)
    TABLETS_PICK_IGNORE(glFogiv)
    TABLETS_PICK_IGNORE(glVertexPointer)
    TABLETS_PICK_IGNORE(glNormalPointer)
    TABLETS_PICK_IGNORE(glColorPointer)
    TABLETS_PICK_IGNORE(glTexCoordPointer)
    TABLETS_PICK_IGNORE(glIndexPointer)
    TABLETS_PICK_IGNORE(glEdgeFlagPointer)
    TABLETS_PICK_IGNORE(glBlendColor)
    TABLETS_PICK_IGNORE(glBlendColorEXT)
    TABLETS_PICK_IGNORE(glBlendEquation)
    TABLETS_PICK_IGNORE(glBlendEquationEXT)
    TABLETS_PICK_IGNORE(glBlendFuncSeparate)
    TABLETS_PICK_IGNORE(glBlendFuncSeparateEXT)
    TABLETS_PICK_IGNORE(glActiveTexture)
    TABLETS_PICK_IGNORE(glActiveTextureARB)
    TABLETS_PICK_IGNORE(glClientActiveTexture)
    TABLETS_PICK_IGNORE(glClientActiveTextureARB)
    TABLETS_PICK_IGNORE(glPointParameterf)
    TABLETS_PICK_IGNORE(glPointParameterfv)
    TABLETS_PICK_IGNORE(glPointParameterfARB)
    TABLETS_PICK_IGNORE(glPointParameterfvARB)
    TABLETS_PICK_IGNORE(glSampleCoverage)
    TABLETS_PICK_IGNORE(glSampleCoverageARB)
    TABLETS_PICK_IGNORE(glActiveStencilFaceEXT)
    TABLETS_PICK_IGNORE(glMultiTexCoord2f)
    TABLETS_PICK_IGNORE(glMultiTexCoord2fv)
    TABLETS_PICK_IGNORE(glMultiTexCoord1fARB)
    TABLETS_PICK_IGNORE(glMultiTexCoord1fvARB)
    TABLETS_PICK_IGNORE(glMultiTexCoord2fARB)
    TABLETS_PICK_IGNORE(glMultiTexCoord2fvARB)
    TABLETS_PICK_IGNORE(glMultiTexCoord3fARB)
    TABLETS_PICK_IGNORE(glMultiTexCoord3fvARB)
    TABLETS_PICK_IGNORE(glMultiTexCoord4fARB)
    TABLETS_PICK_IGNORE(glMultiTexCoord4fvARB)
    TABLETS_PICK_IGNORE(glFogCoordf)
    TABLETS_PICK_IGNORE(glFogCoordfEXT)
    TABLETS_PICK_IGNORE(glSecondaryColor3f)
    TABLETS_PICK_IGNORE(glSecondaryColor3fEXT)
    // The per-vertex attributes: every glColor*, glNormal*, glIndex* (but the mask and the pointer) and
    // glTexCoord*.
#define TABLETS_PICK_ATTRIBUTE(kind, ret, name, params, args, fmt)                                           \
    if constexpr (IsVertexAttribute(#kind, #name)) {                                                         \
        using R = ret;                                                                                       \
        TABLETS_PICK_SET(TABLETS_GL_NAME(kind, name), [](auto...) -> R { return R(); });                     \
    }
    TABLETS_GL_ENTRY_POINTS(TABLETS_PICK_ATTRIBUTE)
#undef TABLETS_PICK_ATTRIBUTE
#undef TABLETS_PICK_IGNORE
    TABLETS_PICK_SET(glGetError, []() -> GLenum { return GL_NO_ERROR; });

    // ---- Face culling, and the attribute stack as far as it holds it.
    TABLETS_PICK_SET(glCullFace, [](GLenum mode) { Current().face_.cullMode = mode; });
    // Any mode other than GL_CCW counts as clockwise.
    TABLETS_PICK_SET(glFrontFace, [](GLenum mode) { Current().face_.frontCCW = mode == GL_CCW ? 1 : 0; });
    // Points or lines drawn in place of filled polygons hit differently, so only GL_FILL is
    // reproduced.
    TABLETS_PICK_SET(glPolygonMode, [](GLenum, GLenum mode) {
        if (mode != GL_FILL) throw TNeedsSelectionPass();
    });
    // Only face culling is tracked, and other capabilities are ignored. A user clip plane would
    // cut geometry that Test does not clip against, so enabling one ends the pick.
    TABLETS_PICK_SET(glEnable, [](GLenum cap) {
        if (cap == GL_CULL_FACE) Current().face_.cullEnabled = 1;
        if (cap >= GL_CLIP_PLANE0 && cap <= GL_CLIP_PLANE5) throw TNeedsSelectionPass();
    });
    // Disabling a clip plane changes nothing here, because enabling one already ended the pick.
    TABLETS_PICK_SET(glDisable, [](GLenum cap) {
        if (cap == GL_CULL_FACE) Current().face_.cullEnabled = 0;
    });
    // The whole face state is saved with the mask; glPopAttrib restores only the parts the mask
    // covers.
    TABLETS_PICK_SET(glPushAttrib, [](GLbitfield mask) {
        TGeometryPick& p = Current();
        p.attribs_.push_back({mask, p.face_});
    });
    TABLETS_PICK_SET(glPopAttrib, [] {
        TGeometryPick& p = Current();
        // attribBase_ is the depth the current capture started from. Outside a capture, a pop with
        // nothing to pop leaves the state as it is.
        if (p.attribs_.size() <= p.attribBase_) {
            // Below what the captured geometry pushed itself: its effect depends on the pass.
            if (p.capturing_ != nullptr) throw TNeedsSelectionPass();
            return;
        }
        const TAttribs a = p.attribs_.back();
        p.attribs_.pop_back();
        // GL_ENABLE_BIT brings back only whether culling is on; GL_POLYGON_BIT brings back all
        // three fields.
        if ((a.mask & GL_ENABLE_BIT) != 0) p.face_.cullEnabled = a.face.cullEnabled;
        if ((a.mask & GL_POLYGON_BIT) != 0) {
            p.face_.cullEnabled = a.face.cullEnabled;
            p.face_.cullMode = a.face.cullMode;
            p.face_.frontCCW = a.face.frontCCW;
        }
    });

    // ---- Matrices.
    TABLETS_PICK_SET(glMatrixMode, [](GLenum mode) {
        TGeometryPick& p = Current();
        // A captured geometry is kept in its object's frame through captureMatrices_, so switching
        // to another matrix during a capture ends the geometry pick.
        if (p.capturing_ != nullptr && mode != GL_MODELVIEW) throw TNeedsSelectionPass();
        p.matrixMode_ = mode;
    });
    TABLETS_PICK_SET(glPushMatrix, [] {
        // Duplicates the top of whichever stack Stack() picks; while capturing, that is the
        // capture's own stack.
        std::vector<TMatrix>& stack = Current().Stack();
        stack.push_back(stack.back());
    });
    TABLETS_PICK_SET(glPopMatrix, [] {
        std::vector<TMatrix>& stack = Current().Stack();
        // At least one matrix stays on the stack, and outside a capture an extra pop is ignored.
        if (stack.size() > 1)
            stack.pop_back();
        else if (Current().capturing_ != nullptr)
            throw TNeedsSelectionPass();
    });
    // Goes through Load, so it too ends a capture.
    TABLETS_PICK_SET(glLoadIdentity, [] {
        TMatrix m;
        SetIdentity(m.m);
        Current().Load(m);
    });
    // Non-transposed float matrices are only widened; the transposed variants swap rows and
    // columns in FromFloats.
    TABLETS_PICK_SET(glLoadMatrixf, [](const GLfloat* v) { Current().Load(FromFloats(v, false)); });
    TABLETS_PICK_SET(glLoadMatrixd, [](const GLdouble* v) { Current().Load(FromDoubles(v)); });
    TABLETS_PICK_SET(glMultMatrixf, [](const GLfloat* v) { Current().Mult(FromFloats(v, false)); });
    TABLETS_PICK_SET(glMultMatrixd, [](const GLdouble* v) { Current().Mult(FromDoubles(v)); });
    TABLETS_PICK_SET(glLoadTransposeMatrixf, [](const GLfloat* v) { Current().Load(FromFloats(v, true)); });
    TABLETS_PICK_SET(glLoadTransposeMatrixfARB,
                     [](const GLfloat* v) { Current().Load(FromFloats(v, true)); });
    TABLETS_PICK_SET(glMultTransposeMatrixf, [](const GLfloat* v) { Current().Mult(FromFloats(v, true)); });
    TABLETS_PICK_SET(glMultTransposeMatrixfARB,
                     [](const GLfloat* v) { Current().Mult(FromFloats(v, true)); });
    TABLETS_PICK_SET(glTranslatef,
                     [](GLfloat x, GLfloat y, GLfloat z) { Current().Mult(Translation(x, y, z)); });
    TABLETS_PICK_SET(glTranslated,
                     [](GLdouble x, GLdouble y, GLdouble z) { Current().Mult(Translation(x, y, z)); });
    TABLETS_PICK_SET(glScalef, [](GLfloat x, GLfloat y, GLfloat z) { Current().Mult(Scaling(x, y, z)); });
    TABLETS_PICK_SET(glScaled, [](GLdouble x, GLdouble y, GLdouble z) { Current().Mult(Scaling(x, y, z)); });
    TABLETS_PICK_SET(
        glRotatef, [](GLfloat a, GLfloat x, GLfloat y, GLfloat z) { Current().Mult(Rotation(a, x, y, z)); });
    TABLETS_PICK_SET(glRotated, [](GLdouble a, GLdouble x, GLdouble y, GLdouble z) {
        Current().Mult(Rotation(a, x, y, z));
    });
    // TMatrix m{} leaves the other elements, m[15] among them, at zero, and m[11] = -1 makes clip
    // w the negated eye z. Example: l = -1, r = 1, b = -1, t = 1, n = 1, f = 3 give m[10] = -2 and
    // m[14] = -3. Eye z = -1 then maps to z/w = -1, and eye z = -3 maps to 3 / 3 = 1.
    TABLETS_PICK_SET(glFrustum, [](GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
        TMatrix m{};
        m.m[0] = 2 * n / (r - l);
        m.m[5] = 2 * n / (t - b);
        m.m[8] = (r + l) / (r - l);
        m.m[9] = (t + b) / (t - b);
        m.m[10] = -(f + n) / (f - n);
        m.m[11] = -1;
        m.m[14] = -(2 * f * n) / (f - n);
        Current().Mult(m);
    });
    TABLETS_PICK_SET(glOrtho, [](GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
        Current().Mult(Orthographic(l, r, b, t, n, f));
    });
    // Near and far are fixed at -1 and 1.
    TABLETS_PICK_SET(gluOrtho2D, [](GLdouble l, GLdouble r, GLdouble b, GLdouble t) {
        Current().Mult(Orthographic(l, r, b, t, -1, 1));
    });
    TABLETS_PICK_SET(gluPickMatrix, [](GLdouble x, GLdouble y, GLdouble dx, GLdouble dy, GLint* vp) {
        // A region of zero or negative size leaves the matrix unchanged. Each Mult applies before
        // what is already there, so the scaling acts first and the translation second. Example:
        // viewport (0, 0, 800, 600), centre (400, 300) and size 4 by 4 give a translation of 0 and
        // scalings of 200 and 150, so the 4-pixel square fills the clip volume.
        if (dx <= 0 || dy <= 0) return;
        // As the utility library sends it: a translation and a scaling, each as floats.
        Current().Mult(Translation(static_cast<GLfloat>((vp[2] - 2 * (x - vp[0])) / dx),
                                   static_cast<GLfloat>((vp[3] - 2 * (y - vp[1])) / dy), 0));
        Current().Mult(Scaling(static_cast<GLfloat>(vp[2] / dx), static_cast<GLfloat>(vp[3] / dy), 1));
    });
    TABLETS_PICK_SET(gluPerspective, [](GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
        const double radians = fovy / 2 * 3.14159265358979323846 / 180;
        const double deltaZ = zFar - zNear, sine = std::sin(radians);
        // Degenerate input leaves the matrix unchanged. Example: fovy = 90 gives a cotangent of 1,
        // so m[0] = 1 / aspect and m[5] = 1. m[15] = 0 with m[11] = -1 makes clip w the negated
        // eye z.
        if (deltaZ == 0 || sine == 0 || aspect == 0) return;
        const double cotangent = std::cos(radians) / sine;
        TMatrix m;
        SetIdentity(m.m);
        m.m[0] = cotangent / aspect;
        m.m[5] = cotangent;
        m.m[10] = -(zFar + zNear) / deltaZ;
        m.m[11] = -1;
        m.m[14] = -2 * zNear * zFar / deltaZ;
        m.m[15] = 0;
        Current().Mult(m);
    });
    TABLETS_PICK_SET(gluLookAt, [](GLdouble ex, GLdouble ey, GLdouble ez, GLdouble cx, GLdouble cy,
                                   GLdouble cz, GLdouble ux, GLdouble uy, GLdouble uz) {
        // In floats, as the utility library works it out.
        float f[3] = {static_cast<float>(cx - ex), static_cast<float>(cy - ey), static_cast<float>(cz - ez)};
        float up[3] = {static_cast<float>(ux), static_cast<float>(uy), static_cast<float>(uz)};
        // A zero-length vector is left as it is rather than divided by zero.
        const auto normalize = [](float* v) {
            const float r = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            if (r == 0) return;
            v[0] /= r;
            v[1] /= r;
            v[2] /= r;
        };
        const auto cross = [](const float* a, const float* b, float* out) {
            out[0] = a[1] * b[2] - a[2] * b[1];
            out[1] = a[2] * b[0] - a[0] * b[2];
            out[2] = a[0] * b[1] - a[1] * b[0];
        };
        normalize(f);
        float s[3];
        // s is the side vector f × up. up is then rebuilt as s × f, so the three vectors are at
        // right angles whenever f and up are not parallel.
        cross(f, up, s);
        normalize(s);
        cross(s, f, up);
        TMatrix m;
        SetIdentity(m.m);
        // s, up and -f fill the first three columns of the row-vector matrix, so a point's eye x,
        // y and z are its dot products with them.
        for (int i = 0; i < 3; ++i) {
            m.m[i * 4 + 0] = static_cast<float>(s[i]);
            m.m[i * 4 + 1] = static_cast<float>(up[i]);
            m.m[i * 4 + 2] = static_cast<float>(-f[i]);
        }
        Current().Mult(m);
        // Applied before the rotation, this translation moves the eye to the origin first.
        Current().Mult(Translation(-ex, -ey, -ez));
    });
    TABLETS_PICK_SET(glGetFloatv, [](GLenum pname, GLfloat* out) {
        TGeometryPick& p = Current();
        // Queries are answered only outside a capture and only for the model-view and projection
        // matrices, returning the stack top as floats; any other query ends the pick.
        if (p.capturing_ != nullptr) throw TNeedsSelectionPass();
        const std::vector<TMatrix>* stack = pname == GL_MODELVIEW_MATRIX    ? &p.modelView_
                                            : pname == GL_PROJECTION_MATRIX ? &p.projection_
                                                                            : nullptr;
        if (stack == nullptr) throw TNeedsSelectionPass();
        for (int i = 0; i < 16; ++i)
            out[i] = static_cast<GLfloat>(stack->back().m[i]);
    });

    // ---- Names. Names of an object's own geometry (its sub-objects) would each start a record of their
    // own in the pass, placed by the primitives between them; a captured geometry keeps no order, so such
    // an object is left to the selection pass.
    TABLETS_PICK_SET(glInitNames, [] {
        TGeometryPick& p = Current();
        if (p.capturing_ != nullptr) throw TNeedsSelectionPass();
        // Every name entry flushes a pending hit through NameChange before the stack changes, so
        // each record carries the names under which its hits were found.
        p.NameChange();
        p.names_.clear();
    });
    TABLETS_PICK_SET(glLoadName, [](GLuint name) {
        TGeometryPick& p = Current();
        if (p.capturing_ != nullptr) throw TNeedsSelectionPass();
        // On an empty stack the load does nothing and flushes no hit.
        if (p.names_.empty()) return;
        p.NameChange();
        p.names_.back() = name;
    });
    TABLETS_PICK_SET(glPushName, [](GLuint name) {
        TGeometryPick& p = Current();
        if (p.capturing_ != nullptr) throw TNeedsSelectionPass();
        p.NameChange();
        // A push past kMaxNameDepth is dropped, but the pending hit is still written.
        if (p.names_.size() < kMaxNameDepth) p.names_.push_back(name);
    });
    TABLETS_PICK_SET(glPopName, [] {
        TGeometryPick& p = Current();
        if (p.capturing_ != nullptr) throw TNeedsSelectionPass();
        p.NameChange();
        // Popping an empty stack changes nothing beyond the flush.
        if (!p.names_.empty()) p.names_.pop_back();
    });

    // ---- Geometry.
    TABLETS_PICK_SET(glCallList, [](GLuint list) {
        // List 0 is what an object's geometry list is during a geometry pick; any other was compiled
        // elsewhere and its contents are unknown here.
        if (list != 0) throw TNeedsSelectionPass();
    });
    // Vertices given between these two calls become primitives in EndBlock.
    TABLETS_PICK_SET(glBegin, [](GLenum mode) { Current().BeginBlock(mode); });
    TABLETS_PICK_SET(glEnd, [] { Current().EndBlock(); });
#define TABLETS_PICK_VERTEX(suffix, T)                                                                       \
    TABLETS_PICK_SET(glVertex2##suffix, [](T x, T y) { Current().Vertex(x, y, 0, 1); });                     \
    TABLETS_PICK_SET(glVertex3##suffix, [](T x, T y, T z) { Current().Vertex(x, y, z, 1); });                \
    TABLETS_PICK_SET(glVertex4##suffix, [](T x, T y, T z, T w) { Current().Vertex(x, y, z, w); });           \
    TABLETS_PICK_SET(glVertex2##suffix##v, [](const T* v) { Current().Vertex(v[0], v[1], 0, 1); });          \
    TABLETS_PICK_SET(glVertex3##suffix##v, [](const T* v) { Current().Vertex(v[0], v[1], v[2], 1); });       \
    TABLETS_PICK_SET(glVertex4##suffix##v, [](const T* v) { Current().Vertex(v[0], v[1], v[2], v[3]); });
    // Double, float, int and short forms, each with 2, 3 and 4 components and as pointers. The
    // 2-component forms take z = 0, and every form but the 4-component ones takes w = 1.
    TABLETS_PICK_VERTEX(d, GLdouble)
    TABLETS_PICK_VERTEX(f, GLfloat)
    TABLETS_PICK_VERTEX(i, GLint)
    TABLETS_PICK_VERTEX(s, GLshort)
#undef TABLETS_PICK_VERTEX
}

#undef TABLETS_PICK_SET

// ---- Matrices ---------------------------------------------------------------------------------------------

std::vector<TGeometryPick::TMatrix>& TGeometryPick::Stack() {
    // During a capture every matrix call lands on captureMatrices_, whatever the mode. Otherwise
    // GL_MODELVIEW and any unknown mode use the model-view stack.
    if (capturing_ != nullptr) return captureMatrices_;
    switch (matrixMode_) {
    case GL_PROJECTION:
        return projection_;
    case GL_TEXTURE:
        return texture_;
    default:
        return modelView_;
    }
}

// Applies n before the stack's top, as glMultMatrix does. The product goes to a temporary because
// Multiply reads both inputs while it writes.
void TGeometryPick::Mult(const TMatrix& n) {
    TMatrix& top = Stack().back();
    TMatrix product;
    Multiply(n.m, top.m, product.m);
    top = product;
}

void TGeometryPick::Load(const TMatrix& n) {
    // A captured geometry is kept in its object's frame; one that sets a matrix of its own is not.
    if (capturing_ != nullptr) throw TNeedsSelectionPass();
    Stack().back() = n;
}

// transposed reads the input by columns, for the transpose-matrix entries; otherwise elements are
// copied in order and widened to double.
TGeometryPick::TMatrix TGeometryPick::FromFloats(const GLfloat* v, bool transposed) {
    TMatrix m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m.m[i * 4 + j] = transposed ? v[j * 4 + i] : v[i * 4 + j];
    return m;
}

TGeometryPick::TMatrix TGeometryPick::FromDoubles(const GLdouble* v) {
    TMatrix m;
    std::copy(v, v + 16, m.m);
    return m;
}

// The offset sits in elements 12 to 14, the fourth row of the row-vector matrix, which a point's w
// multiplies.
TGeometryPick::TMatrix TGeometryPick::Translation(double x, double y, double z) {
    TMatrix m;
    SetIdentity(m.m);
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    return m;
}

TGeometryPick::TMatrix TGeometryPick::Scaling(double x, double y, double z) {
    TMatrix m;
    SetIdentity(m.m);
    m.m[0] = x;
    m.m[5] = y;
    m.m[10] = z;
    return m;
}

TGeometryPick::TMatrix TGeometryPick::Rotation(double degrees, double x, double y, double z) {
    TMatrix m;
    SetIdentity(m.m);
    const double length = std::sqrt(x * x + y * y + z * z);
    // An axis shorter than 1e-4 gives the identity; any other axis is normalised first.
    if (length <= 1e-4) return m;
    x /= length;
    y /= length;
    z /= length;
    const double a = degrees * 3.14159265358979323846 / 180, c = std::cos(a), s = std::sin(a), k = 1 - c;
    // The rotation's column-vector matrix R goes to memory as R[row][col] at col * 4 + row.
    const double r[3][3] = {{x * x * k + c, x * y * k - z * s, x * z * k + y * s},
                            {y * x * k + z * s, y * y * k + c, y * z * k - x * s},
                            {x * z * k - y * s, y * z * k + x * s, z * z * k + c}};
    // Example: 90 degrees about z puts r[0][1] = -1 at m[4] and r[1][0] = 1 at m[1], which turns
    // the point (1, 0, 0) into (0, 1, 0).
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            m.m[col * 4 + row] = r[row][col];
    return m;
}

TGeometryPick::TMatrix TGeometryPick::Orthographic(double l, double r, double b, double t, double n,
                                                   double f) {
    TMatrix m;
    SetIdentity(m.m);
    // Maps x from [l, r] and y from [b, t] to [-1, 1], and eye z = -n to -1 and -f to 1. Example:
    // l = 0, r = 2 give m[0] = 1 and m[12] = -1, which take x = 0 to -1 and x = 2 to 1.
    m.m[0] = 2 / (r - l);
    m.m[5] = 2 / (t - b);
    m.m[10] = -2 / (f - n);
    m.m[12] = -(r + l) / (r - l);
    m.m[13] = -(t + b) / (t - b);
    m.m[14] = -(f + n) / (f - n);
    return m;
}

// ---- Geometry ---------------------------------------------------------------------------------------------

void TGeometryPick::BeginBlock(GLenum mode) {
    if (inBlock_) return; // an error in OpenGL: the block goes on
    inBlock_ = true;
    // The mode is checked only in EndBlock.
    blockMode_ = mode;
    block_.clear();
}

void TGeometryPick::Vertex(double x, double y, double z, double w) {
    // Vertices outside a block are ignored; inside a block they are rounded to floats.
    if (!inBlock_) return;
    block_.push_back(
        {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), static_cast<float>(w)});
}

// Turns the block into separate points, lines or triangles in the reused buffer primitives_. It
// then hands them to the object being captured or, outside a capture, straight to Test. Leftover
// vertices that make no whole primitive are dropped.
void TGeometryPick::EndBlock() {
    if (!inBlock_) return;
    inBlock_ = false;
    const std::vector<THomogVec4>& v = block_;
    const std::size_t n = v.size();
    std::vector<THomogVec4>& out = primitives_;
    out.clear();
    TPickPrimitive kind = ppTriangle;
    const auto tri = [&](std::size_t a, std::size_t b, std::size_t c) {
        out.push_back(v[a]);
        out.push_back(v[b]);
        out.push_back(v[c]);
    };
    switch (blockMode_) {
    case GL_POINTS:
        kind = ppPoint;
        out = v;
        break;
    case GL_LINES:
        kind = ppLine;
        // An odd last vertex is left out, so 5 vertices give 2 lines.
        out.assign(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n - n % 2));
        break;
    case GL_LINE_STRIP:
    case GL_LINE_LOOP:
        kind = ppLine;
        for (std::size_t i = 0; i + 1 < n; ++i) {
            out.push_back(v[i]);
            out.push_back(v[i + 1]);
        }
        // The closing segment needs two vertices; a loop of 3 gives segments 0-1, 1-2 and 2-0.
        if (blockMode_ == GL_LINE_LOOP && n >= 2) {
            out.push_back(v[n - 1]);
            out.push_back(v[0]);
        }
        break;
    case GL_TRIANGLES:
        for (std::size_t i = 0; i + 3 <= n; i += 3)
            tri(i, i + 1, i + 2);
        break;
    case GL_TRIANGLE_STRIP:
        // Every other triangle turned back, so that all keep the strip's winding.
        for (std::size_t i = 0; i + 3 <= n; ++i) {
            // 4 vertices give (0, 1, 2) and (2, 1, 3).
            if (i % 2 == 0)
                tri(i, i + 1, i + 2);
            else
                tri(i + 1, i, i + 2);
        }
        break;
    case GL_TRIANGLE_FAN:
    case GL_POLYGON:
        // Fanned from the first vertex: 5 vertices give (0, 1, 2), (0, 2, 3) and (0, 3, 4).
        for (std::size_t i = 1; i + 2 <= n; ++i)
            tri(0, i, i + 1);
        break;
    case GL_QUADS:
        for (std::size_t i = 0; i + 4 <= n; i += 4) {
            // Both halves keep the quad's winding; quad 0, 1, 2, 3 splits along 1-3.
            tri(i, i + 1, i + 3);
            tri(i + 1, i + 2, i + 3);
        }
        break;
    case GL_QUAD_STRIP:
        // Strip quad i, i+1, i+3, i+2 splits along i to i+3, so 6 vertices give 2 quads and 4
        // triangles.
        for (std::size_t i = 0; i + 4 <= n; i += 2) {
            tri(i, i + 1, i + 3);
            tri(i, i + 3, i + 2);
        }
        break;
    default:
        // An invalid mode draws nothing.
        return;
    }
    // A block too short for any primitive adds nothing.
    if (out.empty()) return;
    if (capturing_ != nullptr) {
        // Stored with the face state at this moment and with the capture's current model-view as
        // its frame.
        capturing_->Add(kind, face_, captureMatrices_.back().m, out.data(), out.size());
        return;
    }
    // Drawn by the traversal itself (an object's axes): tested at once, in the current frame.
    immediate_ = TPickGeometry();
    TMatrix identity;
    SetIdentity(identity.m);
    immediate_.Add(kind, face_, identity.m, out.data(), out.size());
    immediate_.Finish();
    Test(immediate_);
}

// Tests an object's geometry, first capturing it when there is no cached capture or its camera
// range or geometry stamp has changed. Throws TNeedsSelectionPass when called inside a capture or
// an open block, or when the geometry could not be captured.
void TGeometryPick::DrawGeometryOf(TGLBaseSceneObject& object, TRenderContextInfo& rci) {
    if (capturing_ != nullptr || inBlock_) throw TNeedsSelectionPass();
    const float range = CameraRange(rci, object);
    const std::uint64_t stamp = object.GeometryStamp();
    TPickGeometry* geometry = object.PickGeometry();
    if (geometry == nullptr || geometry->cameraRange != range || geometry->stamp != stamp) {
        auto fresh = std::make_unique<TPickGeometry>();
        fresh->cameraRange = range;
        fresh->stamp = stamp;
        TMatrix identity;
        SetIdentity(identity.m);
        // The capture's own matrix stack starts at the object's frame, an identity.
        captureMatrices_.assign(1, identity);
        // The pass's face state, attribute depth and matrix mode are saved, and the capture starts
        // from a default face state. Test later takes the pass's value for any captured flag that
        // is negative and for a zero cull mode.
        const TPickFaceState passFace = face_;
        const std::size_t attribBase = attribBase_;
        const GLenum matrixMode = matrixMode_;
        // During the capture, glPopAttrib catches pops below this depth.
        attribBase_ = attribs_.size();
        face_ = TPickFaceState{};
        capturing_ = fresh.get();
        {
            // Restores the pass however BuildGeometry ends, exceptions included. attribs_ is cut
            // back while attribBase_ still holds the capture's depth, which is why the resize
            // comes before attribBase_ is restored.
            TFinally captured([&] {
                capturing_ = nullptr;
                face_ = passFace;
                attribs_.resize(attribBase_);
                attribBase_ = attribBase;
                matrixMode_ = matrixMode;
                inBlock_ = false;
            });
            try {
                object.BuildGeometry(rci);
                // An open block or unbalanced attribute or matrix pushes would leave effects a
                // cached capture cannot replay, so the capture is marked unusable.
                if (inBlock_ || attribs_.size() != attribBase_ || captureMatrices_.size() != 1)
                    fresh->capturable = false;
                // The face state the geometry leaves behind, applied again after each later Test
                // of it.
                fresh->leaves = face_;
            } catch (const TNeedsSelectionPass&) {
                // An unsupported call marks the capture unusable. The capture is still cached, so
                // later picks of the object end at once until the stamp or range changes.
                fresh->capturable = false;
            }
        }
        // Finished even when unusable, so the cached capture is complete.
        fresh->Finish();
        object.SetPickGeometry(std::move(fresh));
        geometry = object.PickGeometry();
    }
    if (!geometry->capturable) throw TNeedsSelectionPass();
    Test(*geometry);
    // What the geometry left changed stays so for the objects after it, as a list's calls leave it.
    const TPickFaceState& leaves = geometry->leaves;
    // Only the fields the geometry set are carried over; the others keep the pass's values.
    if (leaves.cullEnabled >= 0) face_.cullEnabled = leaves.cullEnabled;
    if (leaves.frontCCW >= 0) face_.frontCCW = leaves.frontCCW;
    if (leaves.cullMode != 0) face_.cullMode = leaves.cullMode;
}

// Reports hits for a finished geometry under the current model-view and projection. It rejects by
// boxes, then transforms each remaining primitive with float matrices, clips it to the clip
// volume, culls triangles and passes the depths of what is left to HitDepth.
void TGeometryPick::Test(const TPickGeometry& geometry) {
    if (geometry.empty) return;
    TMatrix localToClip;
    // Row-vector order: model-view first, then projection.
    Multiply(modelView_.back().m, projection_.back().m, localToClip.m);
    const double* m = localToClip.m;
    // The clip volume's planes in the geometry's frame, for rejecting whole groups and clusters by their
    // boxes: a box is outside when even its corner farthest along a plane's normal is behind the plane.
    double planes[6][4], magnitudes[6][3];
    for (int k = 0; k < 6; ++k) {
        const int axis = k / 2;
        const double sign = (k & 1) != 0 ? -1 : 1;
        for (int i = 0; i < 4; ++i)
            planes[k][i] = m[i * 4 + 3] + sign * m[i * 4 + axis];
        for (int i = 0; i < 3; ++i)
            magnitudes[k][i] = std::fabs(planes[k][i]);
    }
    // A box is outside when its centre lies farther behind a plane than the box reaches along that
    // plane's normal. The reach is the sum over axes of |normal| times half-extent. Unbounded
    // boxes are never rejected.
    const auto outside = [&](const TPickBox& b) {
        if (b.unbounded) return false;
        for (int k = 0; k < 6; ++k) {
            const double* q = planes[k];
            const double* a = magnitudes[k];
            if (q[0] * b.centre[0] + q[1] * b.centre[1] + q[2] * b.centre[2] + q[3] <
                -(a[0] * b.half[0] + a[1] * b.half[1] + a[2] * b.half[2]))
                return true;
        }
        return false;
    };
    if (outside(geometry.box)) return;
    // Per frame, the whole transform as the driver works it out: the frame and the model-view matrix
    // (kept in floats on its stack), times the projection, in floats.
    frameToClip_.resize(geometry.frames.size());
    for (std::size_t f = 0; f < geometry.frames.size(); ++f) {
        double modelView[16];
        Multiply(geometry.frames[f].data(), modelView_.back().m, modelView);
        float mv[16], p[16];
        for (int i = 0; i < 16; ++i) {
            mv[i] = static_cast<float>(modelView[i]);
            p[i] = static_cast<float>(projection_.back().m[i]);
        }
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                frameToClip_[f][r * 4 + c] = mv[r * 4] * p[c] + mv[r * 4 + 1] * p[4 + c] +
                                             mv[r * 4 + 2] * p[8 + c] + mv[r * 4 + 3] * p[12 + c];
    }
    // Groups are rejected first, then each cluster within a kept group.
    for (const TPickGroup& group : geometry.groups) {
        if (outside(group.box)) continue;
        for (std::uint32_t c = group.first; c < group.first + group.count; ++c) {
            const TPickCluster& cluster = geometry.clusters[c];
            if (outside(cluster.box)) continue;
            const TPickFaceState& s = geometry.states[cluster.state];
            // A negative captured flag or a zero cull mode falls back to the pass's current face
            // state.
            const bool cull = (s.cullEnabled >= 0 ? s.cullEnabled : face_.cullEnabled) > 0;
            const bool frontCCW = (s.frontCCW >= 0 ? s.frontCCW : face_.frontCCW) > 0;
            const GLenum cullMode = s.cullMode != 0 ? s.cullMode : face_.cullMode;
            const THomogVec4* v = geometry.vertices.data() + cluster.first;
            const float* fm = frameToClip_[cluster.frame].data();
            const auto toClip = [fm](const THomogVec4& q) {
                return TClipVertex{q.x * fm[0] + q.y * fm[4] + q.z * fm[8] + q.w * fm[12],
                                   q.x * fm[1] + q.y * fm[5] + q.z * fm[9] + q.w * fm[13],
                                   q.x * fm[2] + q.y * fm[6] + q.z * fm[10] + q.w * fm[14],
                                   q.x * fm[3] + q.y * fm[7] + q.z * fm[11] + q.w * fm[15]};
            };
            for (std::uint32_t i = 0; i < cluster.count; i += cluster.kind) {
                switch (cluster.kind) {
                case ppPoint: {
                    const TClipVertex c = toClip(v[i]);
                    // A point counts only when it lies inside the whole clip volume.
                    if (OutCode(c) == 0) HitDepth(WindowZ(c));
                    break;
                }
                case ppLine: {
                    const TClipVertex a = toClip(v[i]), b = toClip(v[i + 1]);
                    const unsigned ca = OutCode(a), cb = OutCode(b);
                    // Both ends lie beyond one plane, so no part of the line is inside.
                    if ((ca & cb) != 0) break;
                    float t0 = 0, t1 = 1;
                    int k0 = -1, k1 = -1;
                    bool gone = false;
                    // Only planes that one end lies beyond are visited. The early test ensures
                    // exactly one end is beyond each such plane, so da - db is never zero. An
                    // outside start raises t0 and an outside end lowers t1, while k0 and k1 keep
                    // the planes that set them for Crossing. Example: a = (-3, 0, 0, 1), b = (1,
                    // 0, 0, 1) give t0 = 0.5 on plane 0, with depths at (-1, 0, 0, 1) and b.
                    for (int k = 0; k < 6 && !gone; ++k) {
                        if (((ca | cb) & (1u << k)) == 0) continue;
                        const float da = PlaneDistance(a, k), db = PlaneDistance(b, k);
                        const float t = da / (da - db);
                        if (da < 0) {
                            if (t > t0) k0 = k;
                            t0 = std::max(t0, t);
                        } else {
                            if (t < t1) k1 = k;
                            t1 = std::min(t1, t);
                        }
                        gone = t0 > t1;
                    }
                    if (gone) break;
                    // An end the clipping did not cut keeps its own depth.
                    HitDepth(WindowZ(t0 > 0 ? Crossing(a, b, t0, k0) : a));
                    HitDepth(WindowZ(t1 < 1 ? Crossing(a, b, t1, k1) : b));
                    break;
                }
                case ppTriangle: {
                    // Two buffers of 12 take turns as source and destination. Each plane adds at
                    // most one corner to the convex polygon, so at most 9 corners are ever needed.
                    TClipVertex poly[2][12];
                    int n = 3;
                    poly[0][0] = toClip(v[i]);
                    poly[0][1] = toClip(v[i + 1]);
                    poly[0][2] = toClip(v[i + 2]);
                    const unsigned c0 = OutCode(poly[0][0]), c1 = OutCode(poly[0][1]),
                                   c2 = OutCode(poly[0][2]);
                    if ((c0 & c1 & c2) != 0) break;
                    int in = 0;
                    const unsigned any = c0 | c1 | c2;
                    for (int k = 0; k < 6 && n > 0; ++k) {
                        if ((any & (1u << k)) == 0) continue;
                        const TClipVertex* src = poly[in];
                        TClipVertex* dst = poly[1 - in];
                        int out = 0;
                        for (int a = 0; a < n; ++a) {
                            const TClipVertex& p = src[a];
                            const TClipVertex& q = src[(a + 1) % n];
                            // Corners inside are kept, and a crossing is added on each edge that
                            // changes side, so the polygon stays convex and in order.
                            const float dp = PlaneDistance(p, k), dq = PlaneDistance(q, k);
                            if (dp >= 0) dst[out++] = p;
                            if ((dp >= 0) != (dq >= 0)) dst[out++] = Crossing(p, q, dp / (dp - dq), k);
                        }
                        n = out;
                        in = 1 - in;
                    }
                    // Fewer than 3 corners are left, so nothing of the triangle is inside.
                    if (n < 3) break;
                    const TClipVertex* p = poly[in];
                    // Without culling, the flat clipped polygon's depth range is found at its
                    // corners.
                    if (!cull) {
                        for (int a = 0; a < n; ++a)
                            HitDepth(WindowZ(p[a]));
                        break;
                    }
                    // Culled triangle by triangle of the clipped polygon's fan, each by its orientation in
                    // window coordinates worked out in floats as the driver does: a sliver whose corners fall
                    // on the same float coordinates has no orientation and is dropped.
                    float wx[12], wy[12];
                    // Window coordinates relative to the viewport's corner.
                    for (int a = 0; a < n; ++a) {
                        const float inv = 1.0f / p[a].w;
                        wx[a] = p[a].x * inv * halfWidth_ + halfWidth_;
                        wy[a] = p[a].y * inv * halfHeight_ + halfHeight_;
                    }
                    for (int a = 1; a + 1 < n; ++a) {
                        const float ex = wx[0] - wx[a + 1], ey = wy[0] - wy[a + 1];
                        const float fx = wx[a] - wx[a + 1], fy = wy[a] - wy[a + 1];
                        // Positive for corners counter-clockwise in window coordinates: (0, 0),
                        // (1, 0), (0, 1) give det = 1.
                        const float det = ex * fy - ey * fx;
                        if (!(det != 0) || !std::isfinite(det)) continue;
                        const bool front = (det > 0) == frontCCW;
                        // GL_FRONT_AND_BACK culls every triangle; otherwise the face the mode
                        // names is dropped.
                        if (cullMode == GL_FRONT_AND_BACK || cullMode == (front ? GL_FRONT : GL_BACK))
                            continue;
                        HitDepth(WindowZ(p[0]));
                        HitDepth(WindowZ(p[a]));
                        HitDepth(WindowZ(p[a + 1]));
                    }
                    break;
                }
                }
            }
        }
    }
}

// ---- Hits -------------------------------------------------------------------------------------------------

void TGeometryPick::HitDepth(double windowZ) {
    // Widens the depth range of the pending record and marks that a hit is pending.
    hit_ = true;
    minZ_ = std::min(minZ_, windowZ);
    maxZ_ = std::max(maxZ_, windowZ);
}

// Writes the pending record, if any, before the name stack changes, so it carries the names in
// force when its hits were found.
void TGeometryPick::NameChange() {
    if (hit_) WriteRecord();
}

// Appends one selection-buffer record: the number of names, the minimum and maximum depth, then
// the names from the bottom of the stack up. It then resets the depth range.
void TGeometryPick::WriteRecord() {
    // Depths scaled to 0 .. 2^32 - 1 in floats, as OpenGL writes them.
    const auto scaled = [](double z) -> GLuint {
        const float f = static_cast<float>(4294967295.0) * static_cast<float>(std::clamp(z, 0.0, 1.0));
        // The product is computed in floats, where 4294967295 rounds to 2^32, which a GLuint
        // cannot hold, so that case is pinned to the largest value. Example: z = 1 gives
        // 0xFFFFFFFF, and z = 0.5 gives 2147483648.
        return f >= 4294967295.0f ? 0xFFFFFFFFu : static_cast<GLuint>(f);
    };
    records_.push_back(static_cast<GLuint>(names_.size()));
    records_.push_back(scaled(minZ_));
    records_.push_back(scaled(maxZ_));
    records_.insert(records_.end(), names_.begin(), names_.end());
    ++hits_;
    hit_ = false;
    // minZ_ = 1 and maxZ_ = 0 let the next HitDepth set both from its own depth.
    minZ_ = 1;
    maxZ_ = 0;
}

// Writes the last pending record, then returns hits_, the number of records WriteRecord has
// counted.
std::int32_t TGeometryPick::Finish() {
    if (hit_) WriteRecord();
    return hits_;
}
