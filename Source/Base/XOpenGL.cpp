// Texture-coordinate routing: the implementations of each mode and the mode switch.
#include "Source/Base/XOpenGL.h"

#include "Source/GLExtensions.h"
#include "Toolkit/Classes.h"

namespace {

// Process-wide routing state: mode is the one whose table is bound, pending the last mode
// requested inside a routing block, depth the count of open BeginRouting calls, and units the list
// mtcmArbitrary walks.
struct TRoutingState {
    TMapTexCoordMode mode = mtcmNull;
    TMapTexCoordMode pending = mtcmNull;
    int depth = 0;
    std::vector<GLenum> units;
};

// A function-local static, made on first use, so every routing call shares one state.
TRoutingState& State() {
    static TRoutingState state;
    return state;
}

// The list the arbitrary implementations read at each call.
const std::vector<GLenum>& Units() {
    return State().units;
}

// ---- mtcmNull: everything is dropped.
namespace none {
// Arguments are ignored and each call does nothing, so geometry drawn in this mode sends no
// texture coordinates and changes no routed state.
void TexCoord2f(GLfloat, GLfloat) {}
// One vector no-op stands for the 2fv, 3fv and 4fv variants alike, since they share a signature.
void TexCoordv(const GLfloat*) {}
void TexCoord3f(GLfloat, GLfloat, GLfloat) {}
void TexCoord4f(GLfloat, GLfloat, GLfloat, GLfloat) {}
void TexGenf(GLenum, GLenum, GLfloat) {}
void TexGenfv(GLenum, GLenum, const GLfloat*) {}
void TexGeni(GLenum, GLenum, GLint) {}
void TexGeniv(GLenum, GLenum, const GLint*) {}
void TexCoordPointer(GLint, GLenum, GLsizei, const GLvoid*) {}
void Cap(GLenum) {}
} // namespace none

// ---- mtcmMain: straight to OpenGL (unit 0).
namespace main_unit {
// Plain forwards: they reach unit 0 because every helper in this file that switches units returns
// to unit 0 afterwards.
void TexCoord2f(GLfloat s, GLfloat t) {
    gl::TexCoord2f(s, t);
}
void TexCoord2fv(const GLfloat* v) {
    gl::TexCoord2fv(v);
}
void TexCoord3f(GLfloat s, GLfloat t, GLfloat r) {
    gl::TexCoord3f(s, t, r);
}
void TexCoord3fv(const GLfloat* v) {
    gl::TexCoord3fv(v);
}
void TexCoord4f(GLfloat s, GLfloat t, GLfloat r, GLfloat q) {
    gl::TexCoord4f(s, t, r, q);
}
void TexCoord4fv(const GLfloat* v) {
    gl::TexCoord4fv(v);
}
void TexGenf(GLenum c, GLenum p, GLfloat v) {
    gl::TexGenf(c, p, v);
}
void TexGenfv(GLenum c, GLenum p, const GLfloat* v) {
    gl::TexGenfv(c, p, v);
}
void TexGeni(GLenum c, GLenum p, GLint v) {
    gl::TexGeni(c, p, v);
}
void TexGeniv(GLenum c, GLenum p, const GLint* v) {
    gl::TexGeniv(c, p, v);
}
void TexCoordPointer(GLint n, GLenum t, GLsizei s, const GLvoid* p) {
    gl::TexCoordPointer(n, t, s, p);
}
void EnableClientState(GLenum a) {
    gl::EnableClientState(a);
}
void DisableClientState(GLenum a) {
    gl::DisableClientState(a);
}
void Enable(GLenum c) {
    gl::Enable(c);
}
void Disable(GLenum c) {
    gl::Disable(c);
}
} // namespace main_unit

// Runs a server-state call on unit `unit`, returning to unit 0; a client-state call likewise.
template <typename F> void OnUnit(GLenum unit, F&& call) {
    gl::ActiveTextureARB(unit);
    call();
    // Resets to unit 0 rather than to the unit active before, which is the state the main_unit
    // forwards need.
    gl::ActiveTextureARB(GL_TEXTURE0_ARB);
}
template <typename F> void OnClientUnit(GLenum unit, F&& call) {
    gl::ClientActiveTextureARB(unit);
    call();
    gl::ClientActiveTextureARB(GL_TEXTURE0_ARB);
}

// ---- mtcmSecond: unit 1 only.
namespace second {
// Per-vertex coordinates name unit 1 directly through MultiTexCoord, so they switch no unit; only
// state calls go through OnUnit.
void TexCoord2f(GLfloat s, GLfloat t) {
    gl::MultiTexCoord2fARB(GL_TEXTURE1_ARB, s, t);
}
void TexCoord2fv(const GLfloat* v) {
    gl::MultiTexCoord2fvARB(GL_TEXTURE1_ARB, v);
}
void TexCoord3f(GLfloat s, GLfloat t, GLfloat r) {
    gl::MultiTexCoord3fARB(GL_TEXTURE1_ARB, s, t, r);
}
void TexCoord3fv(const GLfloat* v) {
    gl::MultiTexCoord3fvARB(GL_TEXTURE1_ARB, v);
}
void TexCoord4f(GLfloat s, GLfloat t, GLfloat r, GLfloat q) {
    gl::MultiTexCoord4fARB(GL_TEXTURE1_ARB, s, t, r, q);
}
void TexCoord4fv(const GLfloat* v) {
    gl::MultiTexCoord4fvARB(GL_TEXTURE1_ARB, v);
}
void TexGenf(GLenum c, GLenum p, GLfloat v) {
    OnUnit(GL_TEXTURE1_ARB, [&] { gl::TexGenf(c, p, v); });
}
void TexGenfv(GLenum c, GLenum p, const GLfloat* v) {
    OnUnit(GL_TEXTURE1_ARB, [&] { gl::TexGenfv(c, p, v); });
}
void TexGeni(GLenum c, GLenum p, GLint v) {
    OnUnit(GL_TEXTURE1_ARB, [&] { gl::TexGeni(c, p, v); });
}
void TexGeniv(GLenum c, GLenum p, const GLint* v) {
    OnUnit(GL_TEXTURE1_ARB, [&] { gl::TexGeniv(c, p, v); });
}
// Arrays and client states follow the client-active unit, which is separate from the server-active
// one, hence OnClientUnit here.
void TexCoordPointer(GLint n, GLenum t, GLsizei s, const GLvoid* p) {
    OnClientUnit(GL_TEXTURE1_ARB, [&] { gl::TexCoordPointer(n, t, s, p); });
}
void EnableClientState(GLenum a) {
    OnClientUnit(GL_TEXTURE1_ARB, [&] { gl::EnableClientState(a); });
}
void DisableClientState(GLenum a) {
    OnClientUnit(GL_TEXTURE1_ARB, [&] { gl::DisableClientState(a); });
}
void Enable(GLenum c) {
    OnUnit(GL_TEXTURE1_ARB, [&] { gl::Enable(c); });
}
void Disable(GLenum c) {
    OnUnit(GL_TEXTURE1_ARB, [&] { gl::Disable(c); });
}
} // namespace second

// ---- mtcmDual: unit 0 as main, then unit 1 as second.
namespace dual {
// Each call goes to unit 0, then repeats on unit 1, so both units get the same values.
void TexCoord2f(GLfloat s, GLfloat t) {
    main_unit::TexCoord2f(s, t);
    second::TexCoord2f(s, t);
}
void TexCoord2fv(const GLfloat* v) {
    main_unit::TexCoord2fv(v);
    second::TexCoord2fv(v);
}
void TexCoord3f(GLfloat s, GLfloat t, GLfloat r) {
    main_unit::TexCoord3f(s, t, r);
    second::TexCoord3f(s, t, r);
}
void TexCoord3fv(const GLfloat* v) {
    main_unit::TexCoord3fv(v);
    second::TexCoord3fv(v);
}
void TexCoord4f(GLfloat s, GLfloat t, GLfloat r, GLfloat q) {
    main_unit::TexCoord4f(s, t, r, q);
    second::TexCoord4f(s, t, r, q);
}
void TexCoord4fv(const GLfloat* v) {
    main_unit::TexCoord4fv(v);
    second::TexCoord4fv(v);
}
void TexGenf(GLenum c, GLenum p, GLfloat v) {
    main_unit::TexGenf(c, p, v);
    second::TexGenf(c, p, v);
}
void TexGenfv(GLenum c, GLenum p, const GLfloat* v) {
    main_unit::TexGenfv(c, p, v);
    second::TexGenfv(c, p, v);
}
void TexGeni(GLenum c, GLenum p, GLint v) {
    main_unit::TexGeni(c, p, v);
    second::TexGeni(c, p, v);
}
void TexGeniv(GLenum c, GLenum p, const GLint* v) {
    main_unit::TexGeniv(c, p, v);
    second::TexGeniv(c, p, v);
}
void TexCoordPointer(GLint n, GLenum t, GLsizei s, const GLvoid* p) {
    main_unit::TexCoordPointer(n, t, s, p);
    second::TexCoordPointer(n, t, s, p);
}
void EnableClientState(GLenum a) {
    main_unit::EnableClientState(a);
    second::EnableClientState(a);
}
void DisableClientState(GLenum a) {
    main_unit::DisableClientState(a);
    second::DisableClientState(a);
}
void Enable(GLenum c) {
    main_unit::Enable(c);
    second::Enable(c);
}
void Disable(GLenum c) {
    main_unit::Disable(c);
    second::Disable(c);
}
} // namespace dual

// ---- mtcmArbitrary: every unit of the list, in order. The list is read at call time, so a new list
// stored while the mode is already in force takes effect at once.
namespace arbitrary {
// Switches the active unit for each listed unit in turn, then back to unit 0; with an empty list
// only the reset is issued.
template <typename F> void OnEachUnit(F&& call) {
    for (GLenum u : Units()) {
        gl::ActiveTextureARB(u);
        call();
    }
    gl::ActiveTextureARB(GL_TEXTURE0_ARB);
}
template <typename F> void OnEachClientUnit(F&& call) {
    for (GLenum u : Units()) {
        gl::ClientActiveTextureARB(u);
        call();
    }
    gl::ClientActiveTextureARB(GL_TEXTURE0_ARB);
}
// An empty list sends the coordinates nowhere, as mtcmNull does.
void TexCoord2f(GLfloat s, GLfloat t) {
    for (GLenum u : Units())
        gl::MultiTexCoord2fARB(u, s, t);
}
void TexCoord2fv(const GLfloat* v) {
    for (GLenum u : Units())
        gl::MultiTexCoord2fvARB(u, v);
}
void TexCoord3f(GLfloat s, GLfloat t, GLfloat r) {
    for (GLenum u : Units())
        gl::MultiTexCoord3fARB(u, s, t, r);
}
void TexCoord3fv(const GLfloat* v) {
    for (GLenum u : Units())
        gl::MultiTexCoord3fvARB(u, v);
}
void TexCoord4f(GLfloat s, GLfloat t, GLfloat r, GLfloat q) {
    for (GLenum u : Units())
        gl::MultiTexCoord4fARB(u, s, t, r, q);
}
void TexCoord4fv(const GLfloat* v) {
    for (GLenum u : Units())
        gl::MultiTexCoord4fvARB(u, v);
}
void TexGenf(GLenum c, GLenum p, GLfloat v) {
    OnEachUnit([&] { gl::TexGenf(c, p, v); });
}
void TexGenfv(GLenum c, GLenum p, const GLfloat* v) {
    OnEachUnit([&] { gl::TexGenfv(c, p, v); });
}
void TexGeni(GLenum c, GLenum p, GLint v) {
    OnEachUnit([&] { gl::TexGeni(c, p, v); });
}
void TexGeniv(GLenum c, GLenum p, const GLint* v) {
    OnEachUnit([&] { gl::TexGeniv(c, p, v); });
}
void TexCoordPointer(GLint n, GLenum t, GLsizei s, const GLvoid* p) {
    OnEachClientUnit([&] { gl::TexCoordPointer(n, t, s, p); });
}
void EnableClientState(GLenum a) {
    OnEachClientUnit([&] { gl::EnableClientState(a); });
}
void DisableClientState(GLenum a) {
    OnEachClientUnit([&] { gl::DisableClientState(a); });
}
void Enable(GLenum c) {
    OnEachUnit([&] { gl::Enable(c); });
}
void Disable(GLenum c) {
    OnEachUnit([&] { gl::Disable(c); });
}
} // namespace arbitrary

// Initialisers follow the field order of TRoutedEntryPoints: the shared vector no-op fills the
// three vector slots and Cap the last four.
constexpr TRoutedEntryPoints NullRouting{
    none::TexCoord2f,      none::TexCoordv, none::TexCoord3f, none::TexCoordv, none::TexCoord4f,
    none::TexCoordv,       none::TexGenf,   none::TexGenfv,   none::TexGeni,   none::TexGeniv,
    none::TexCoordPointer, none::Cap,       none::Cap,        none::Cap,       none::Cap};

// Builds the table from a namespace in field order, so each namespace routed here must define all
// fifteen names.
#define TABLETS_ROUTING_OF(ns)                                                                               \
    TRoutedEntryPoints {                                                                                     \
        ns::TexCoord2f, ns::TexCoord2fv, ns::TexCoord3f, ns::TexCoord3fv, ns::TexCoord4f, ns::TexCoord4fv,   \
            ns::TexGenf, ns::TexGenfv, ns::TexGeni, ns::TexGeniv, ns::TexCoordPointer,                       \
            ns::EnableClientState, ns::DisableClientState, ns::Enable, ns::Disable                           \
    }

constexpr TRoutedEntryPoints MainRouting = TABLETS_ROUTING_OF(main_unit);
constexpr TRoutedEntryPoints DualRouting = TABLETS_ROUTING_OF(dual);
constexpr TRoutedEntryPoints SecondRouting = TABLETS_ROUTING_OF(second);
constexpr TRoutedEntryPoints ArbitraryRouting = TABLETS_ROUTING_OF(arbitrary);

#undef TABLETS_ROUTING_OF

// Relies on enumerator order: mtcmUndefined comes first, so only it falls outside the range.
bool IsSelectable(TMapTexCoordMode mode) {
    return mode >= mtcmNull && mode <= mtcmArbitrary;
}

// Inside a block only records the request. Outside, a request for the mode already bound returns
// at once; that costs mtcmArbitrary nothing, since its implementations read the unit list at call
// time.
void Select(TMapTexCoordMode mode) {
    TRoutingState& state = State();
    if (state.depth > 0) {
        state.pending = mode;
        return;
    }
    if (state.mode == mode) return;
    // Unit 1 and unit lists go through the ARB multitexture calls, so these modes assert the
    // extension first.
    if (mode == mtcmDual || mode == mtcmSecond || mode == mtcmArbitrary)
        Assert(GLExtensions().gl.ARB_multitexture);
    state.mode = mode;
    switch (mode) {
    case mtcmNull:
        xgl_detail::routed = NullRouting;
        break;
    case mtcmMain:
        xgl_detail::routed = MainRouting;
        break;
    case mtcmDual:
        xgl_detail::routed = DualRouting;
        break;
    case mtcmSecond:
        xgl_detail::routed = SecondRouting;
        break;
    case mtcmArbitrary:
        xgl_detail::routed = ArbitraryRouting;
        break;
    // Records mtcmUndefined as the mode but leaves the bound table as it was.
    case mtcmUndefined:
        break;
    }
}

// Bit i stands for unit GL_TEXTURE0_ARB + i; for example, a list of units 0 and 2 gives 1 | 4 = 5.
// mtcmNull and mtcmUndefined have no units and reach the assertion.
unsigned UnitsMask(TMapTexCoordMode mode) {
    switch (mode) {
    case mtcmMain:
        return 1;
    case mtcmSecond:
        return 2;
    case mtcmDual:
        return 3;
    case mtcmArbitrary: {
        unsigned mask = 0;
        // A unit past what a mask can name (or below unit 0) adds nothing, rather than an undefined
        // shift.
        for (GLenum u : Units())
            if (u >= GL_TEXTURE0_ARB && u - GL_TEXTURE0_ARB < 32) mask |= 1u << (u - GL_TEXTURE0_ARB);
        return mask;
    }
    default:
        Assert(false);
        return 0;
    }
}

} // namespace

namespace xgl_detail {
// Constant-initialised: routing is in the null mode from the start.
TRoutedEntryPoints routed = NullRouting;
} // namespace xgl_detail

// Each selects its mode through Select, so inside a block it only becomes pending.
void RouteTexCoordsToNull() {
    Select(mtcmNull);
}
void RouteTexCoordsToMain() {
    Select(mtcmMain);
}
void RouteTexCoordsToDual() {
    Select(mtcmDual);
}
void RouteTexCoordsToSecond() {
    Select(mtcmSecond);
}

void RouteTexCoordsToUnits(const std::vector<GLenum>& units) {
    // The list is stored even inside a routing block, so it applies at once there when
    // mtcmArbitrary is already bound, while a mode switch waits for EndRouting.
    State().units = units;
    Select(mtcmArbitrary);
}

void RouteTexCoordsToUnitMask(unsigned mask) {
    std::vector<GLenum> units;
    // Only bits 0 to 7 count: mask 5 gives units 0 and 2, and mask 0 an empty list, which routes
    // nowhere in mtcmArbitrary.
    for (unsigned i = 0; i < 8; ++i)
        if ((mask & (1u << i)) != 0) units.push_back(GL_TEXTURE0_ARB + i);
    RouteTexCoordsToUnits(units);
}

void AddRoutedUnits(unsigned mask) {
    const TRoutingState& state = State();
    // Example: with mtcmDual in force (mask 3), a mask of 4 yields units 0, 1 and 2 in
    // mtcmArbitrary. Bits above 7 from an arbitrary list are dropped when the mask is turned back
    // into units.
    RouteTexCoordsToUnitMask(mask | UnitsMask(state.depth > 0 ? state.pending : state.mode));
}

void BeginRouting() {
    TRoutingState& state = State();
    // Only the outermost block seeds pending with the bound mode, so a block without requests ends
    // with nothing to switch.
    if (state.depth++ == 0) state.pending = state.mode;
}

void EndRouting() {
    TRoutingState& state = State();
    Assert(state.depth > 0);
    // Inner blocks only close. The depth is lowered before Select runs, so Select binds the
    // pending mode instead of recording it again.
    if (--state.depth != 0 || state.pending == state.mode) return;
    Assert(IsSelectable(state.pending));
    Select(state.pending);
}

// The bound mode: inside a block it still reports the mode from before the block, not the pending
// one.
TMapTexCoordMode CurrentTexCoordMode() {
    return State().mode;
}

// A reference to the stored list; a later RouteTexCoordsToUnits replaces its contents.
const std::vector<GLenum>& RoutedUnits() {
    return State().units;
}
