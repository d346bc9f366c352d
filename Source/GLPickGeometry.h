// Picking from the scene's own geometry, on the CPU, with the hits a selection pass would report.
//
// A geometry pick walks the scene with the ordinary traversal (rpSelect), but through an entry-point
// table of its own that keeps OpenGL's matrix stacks, name stack and face-culling state on the CPU.
// Where an object would draw its geometry, the table takes what the object's BuildGeometry issues
// (captured once and kept with the object until its next structure change) and tests it against the
// pick region: primitives clipped to the pick frustum, back faces culled as the pass would cull them,
// and each hit's depth range the least and greatest window depth of what is left. Hit records come out
// in the same format, order and at the same moments (name changes) as OpenGL writes them. Face-culling
// state a geometry leaves changed is applied again after each of its draws, as its list would.
//
// What the table cannot reproduce (a display list compiled elsewhere, vertex arrays, raster positions,
// user clip planes, names loaded inside an object's geometry, another polygon mode) ends the geometry
// pick with TNeedsSelectionPass: that pick is then answered by a real selection pass. An object whose
// geometry failed so is remembered, so the next pick gives up at once.
#pragma once

#include "Source/GLRenderContextInfo.h"
#include "Source/OpenGLEntryPoints.h"
#include "Source/VectorGeometry.h"

#include <array>
#include <cstdint>
#include <exception>
#include <vector>

class TGLBaseSceneObject;

// Thrown through the traversal when the geometry pick cannot answer.
class TNeedsSelectionPass : public std::exception {
public:
    const char* what() const noexcept override { return "The pick needs a selection pass"; }
};

// The face-culling state a primitive was issued under; -1 (or 0 for the mode): as the pass has it when
// the object draws.
struct TPickFaceState {
    std::int8_t cullEnabled = -1;
    std::int8_t frontCCW = -1;
    GLenum cullMode = 0;
    bool operator==(const TPickFaceState&) const = default;
};

enum TPickPrimitive : std::uint8_t { ppPoint = 1, ppLine = 2, ppTriangle = 3 };

// A box in the geometry's frame (centre and half extents, a little wider than what it holds: rounding
// must never reject what OpenGL would hit); an unbounded one holds points at infinity or behind the eye's
// plane and is never rejected.
struct TPickBox {
    float centre[3] = {0, 0, 0};
    float half[3] = {0, 0, 0};
    bool unbounded = false;
};

// A few primitives of one kind, face state and frame that lie close together.
struct TPickCluster {
    TPickPrimitive kind = ppTriangle;
    std::uint16_t state = 0;
    std::uint16_t frame = 0;
    std::uint32_t first = 0, count = 0; // vertices, `kind` per primitive
    TPickBox box;
};

// A few clusters that lie close together: a pick region passes by most groups with one test each.
struct TPickGroup {
    std::uint32_t first = 0, count = 0; // clusters
    TPickBox box;
};

// What an object's BuildGeometry issued: the vertices as it sent them, each run with the frame it was
// sent in (the matrix its geometry had set up, relative to the object's own frame). The matrix stays apart
// from the vertices because the driver folds it into its own transform, in floats, and rounds as that
// does; slivers such as a sphere's rows at its poles face one way or the other only by that rounding.
// Within one object the primitives' order changes no hit (they all go to the object's one record), so
// Finish regroups them by place.
class TPickGeometry {
public:
    std::vector<THomogVec4> vertices;
    std::vector<std::array<double, 16>> frames;
    std::vector<TPickCluster> clusters;
    std::vector<TPickGroup> groups;
    std::vector<TPickFaceState> states;
    TPickBox box;
    bool empty = true; // nothing to hit
    // The geometry issued something a geometry pick cannot reproduce.
    bool capturable = true;
    // The face-culling state the geometry leaves behind (-1 or 0: as it found it).
    TPickFaceState leaves;
    // What the geometry may depend on besides the object: the far end of the camera's range (a sky dome
    // is scaled to it).
    float cameraRange = 0;
    // The object's GeometryStamp when the geometry was taken.
    std::uint64_t stamp = 0;

    // Appends primitives of one kind (their vertices, `kind` each) issued under `state`.
    void Add(TPickPrimitive kind, const TPickFaceState& state, const double* frame, const THomogVec4* v,
             std::size_t count);
    // Clusters and groups by place, once everything is in.
    void Finish();
};

// One geometry pick: installs its table for its lifetime. The traversal reaches it through
// TRenderContextInfo::PickGeometry.
class TGeometryPick : public TPickGeometrySink {
public:
    // `cullEnabled`: whether face culling is on when the pass starts (the state cache knows); the
    // viewport's size places the primitives in window coordinates, where faces are told apart.
    TGeometryPick(bool cullEnabled, std::int32_t viewportWidth, std::int32_t viewportHeight);
    ~TGeometryPick() override;
    TGeometryPick(const TGeometryPick&) = delete;
    TGeometryPick& operator=(const TGeometryPick&) = delete;

    void DrawGeometryOf(TGLBaseSceneObject& object, TRenderContextInfo& rci) override;

    // Ends the pass as glRenderMode(GL_RENDER) would: the pending hit is written. The records: name
    // count, least and greatest depth (0 .. 2^32 - 1), the names.
    std::int32_t Finish();
    const std::vector<GLuint>& Records() const { return records_; }

private:
    struct TMatrix {
        double m[16];
    };
    struct TAttribs {
        GLbitfield mask;
        TPickFaceState face;
    };

    static TGeometryPick& Current();
    static void Install(TGLEntryPoints& table);

    // Matrices: the stack the calls go to (the captured object's own while capturing).
    std::vector<TMatrix>& Stack();
    void Mult(const TMatrix& n);
    void Load(const TMatrix& n);
    static TMatrix FromFloats(const GLfloat* v, bool transposed);
    static TMatrix FromDoubles(const GLdouble* v);
    static TMatrix Translation(double x, double y, double z);
    static TMatrix Scaling(double x, double y, double z);
    static TMatrix Rotation(double degrees, double x, double y, double z);
    static TMatrix Orthographic(double l, double r, double b, double t, double n, double f);
    // Geometry.
    void BeginBlock(GLenum mode);
    void EndBlock();
    void Vertex(double x, double y, double z, double w);
    void Test(const TPickGeometry& geometry);
    void HitDepth(double windowZ);
    void NameChange();
    void WriteRecord();

    float halfWidth_, halfHeight_;
    TGLEntryPoints* previous_ = nullptr;

    GLenum matrixMode_ = GL_MODELVIEW;
    std::vector<TMatrix> modelView_, projection_, texture_;
    // While an object's geometry is captured: its own matrix stack and face state, from the identity
    // and "as the pass has it".
    TPickGeometry* capturing_ = nullptr;
    std::vector<TMatrix> captureMatrices_;
    TPickFaceState face_{};
    std::vector<TAttribs> attribs_;
    // The attribute entries below this one belong to the pass, not to the geometry being captured.
    std::size_t attribBase_ = 0;

    bool inBlock_ = false;
    GLenum blockMode_ = 0;
    std::vector<THomogVec4> block_;
    std::vector<THomogVec4> primitives_;
    TPickGeometry immediate_;
    std::vector<std::array<float, 16>> frameToClip_;

    std::vector<GLuint> names_;
    bool hit_ = false;
    double minZ_ = 1, maxZ_ = 0;
    std::vector<GLuint> records_;
    std::int32_t hits_ = 0;
};
