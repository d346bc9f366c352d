// Texture-coordinate routing: where each mode sends coordinates and unit state, the multitexture
// requirement, routing blocks and unit lists, checked on the recorded OpenGL calls.
#include "Source/Base/XOpenGL.h"
#include "Source/GLExtensions.h"
#include "Source/OpenGLRecording.h"
#include "Toolkit/Classes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

// Taken while the program starts, before any test switches the mode.
const TMapTexCoordMode modeAtStart = CurrentTexCoordMode();

// Each test starts in the null mode with a recording table and, unless told otherwise, a context that
// offers GL_ARB_multitexture.
class Routing : public ::testing::Test {
protected:
    // The recording is cleared last, so calls made during setup never appear in a test's texts.
    void SetUp() override {
        Offer("GL_ARB_multitexture");
        RouteTexCoordsToNull();
        gl.Clear();
    }
    // Closes every block a test left open, so held requests do not carry over into the next test.
    // It then returns to the null mode and withdraws all extensions.
    void TearDown() override {
        while (depth_-- > 0)
            EndRouting();
        RouteTexCoordsToNull();
        Offer("");
    }
    void Offer(const std::string& extensions) {
        // The new extension string takes effect only once ReadGLImplementationFlags has read it
        // again.
        gl.SetString(GL_EXTENSIONS, extensions);
        ReadGLImplementationFlags();
    }
    // Begin and End wrap the block calls and count the nesting in depth_, which TearDown uses to
    // close leftover blocks.
    void Begin() {
        BeginRouting();
        ++depth_;
    }
    void End() {
        --depth_;
        EndRouting();
    }
    // One call of each kind: coordinates, server state, client state.
    Texts Send() {
        gl.Clear();
        const GLfloat st[2] = {0.5f, 0.25f};
        // Each call is recorded once for each unit the mode routes to. The null mode records
        // nothing, while the dual mode records unit 0 and then unit 1.
        RoutedTexCoord2f(0.5f, 0.25f);
        RoutedTexCoord2fv(st);
        RoutedEnable(GL_TEXTURE_GEN_S);
        RoutedEnableClientState(GL_TEXTURE_COORD_ARRAY);
        return gl.Texts();
    }

    // The recording table: Texts() lists the calls made since the last Clear, as strings.
    TGLRecordingTable gl;

private:
    int depth_ = 0;
};

// modeAtStart is read during static initialization, before any fixture has selected a mode.
TEST(RoutingStart, StartsInTheNullMode) {
    EXPECT_EQ(mtcmNull, modeAtStart);
}

TEST_F(Routing, EachModeSendsWhereItShould) {
    struct Case {
        const char* name;
        void (*select)();
        TMapTexCoordMode mode;
        Texts expected;
    };
    // For unit 0 alone, coordinates use plain glTexCoord; for other units they use glMultiTexCoord
    // with the unit named. Server and client state are set by switching the active unit to each
    // routed unit and then back to unit 0. In the mask case, 0x105 keeps 0x05, which is bits 0 and
    // 2, so units 0 and 2 are used.
    const Case cases[] = {
        {"null", RouteTexCoordsToNull, mtcmNull, {}},
        {"main",
         RouteTexCoordsToMain,
         mtcmMain,
         {"glTexCoord2f(0.5, 0.25)", "glTexCoord2fv({0.5, 0.25})", "glEnable(GL_TEXTURE_GEN_S)",
          "glEnableClientState(GL_TEXTURE_COORD_ARRAY)"}},
        {"second",
         RouteTexCoordsToSecond,
         mtcmSecond,
         {"glMultiTexCoord2fARB(GL_TEXTURE1_ARB, 0.5, 0.25)",
          "glMultiTexCoord2fvARB(GL_TEXTURE1_ARB, {0.5, 0.25})", "glActiveTextureARB(GL_TEXTURE1_ARB)",
          "glEnable(GL_TEXTURE_GEN_S)", "glActiveTextureARB(GL_TEXTURE0_ARB)",
          "glClientActiveTextureARB(GL_TEXTURE1_ARB)", "glEnableClientState(GL_TEXTURE_COORD_ARRAY)",
          "glClientActiveTextureARB(GL_TEXTURE0_ARB)"}},
        {"dual",
         RouteTexCoordsToDual,
         mtcmDual,
         {"glTexCoord2f(0.5, 0.25)", "glMultiTexCoord2fARB(GL_TEXTURE1_ARB, 0.5, 0.25)",
          "glTexCoord2fv({0.5, 0.25})", "glMultiTexCoord2fvARB(GL_TEXTURE1_ARB, {0.5, 0.25})",
          "glEnable(GL_TEXTURE_GEN_S)", "glActiveTextureARB(GL_TEXTURE1_ARB)", "glEnable(GL_TEXTURE_GEN_S)",
          "glActiveTextureARB(GL_TEXTURE0_ARB)", "glEnableClientState(GL_TEXTURE_COORD_ARRAY)",
          "glClientActiveTextureARB(GL_TEXTURE1_ARB)", "glEnableClientState(GL_TEXTURE_COORD_ARRAY)",
          "glClientActiveTextureARB(GL_TEXTURE0_ARB)"}},
        {"units 0 and 2",
         [] { RouteTexCoordsToUnitMask(0x105); }, // bits above the low 8 are ignored
         mtcmArbitrary,
         {"glMultiTexCoord2fARB(GL_TEXTURE0_ARB, 0.5, 0.25)",
          "glMultiTexCoord2fARB(GL_TEXTURE2_ARB, 0.5, 0.25)",
          "glMultiTexCoord2fvARB(GL_TEXTURE0_ARB, {0.5, 0.25})",
          "glMultiTexCoord2fvARB(GL_TEXTURE2_ARB, {0.5, 0.25})", "glActiveTextureARB(GL_TEXTURE0_ARB)",
          "glEnable(GL_TEXTURE_GEN_S)", "glActiveTextureARB(GL_TEXTURE2_ARB)", "glEnable(GL_TEXTURE_GEN_S)",
          "glActiveTextureARB(GL_TEXTURE0_ARB)", "glClientActiveTextureARB(GL_TEXTURE0_ARB)",
          "glEnableClientState(GL_TEXTURE_COORD_ARRAY)", "glClientActiveTextureARB(GL_TEXTURE2_ARB)",
          "glEnableClientState(GL_TEXTURE_COORD_ARRAY)", "glClientActiveTextureARB(GL_TEXTURE0_ARB)"}},
    };
    // All cases run in one fixture, so each selection starts from the mode the previous case left.
    for (const auto& c : cases) {
        c.select();
        EXPECT_EQ(c.mode, CurrentTexCoordMode()) << c.name;
        EXPECT_EQ(c.expected, Send()) << c.name;
    }
}

TEST_F(Routing, UnitModesNeedMultitexture) {
    Offer("GL_ARB_texture_cube_map");
    RouteTexCoordsToMain();
    // The unary plus turns the captureless lambda into a plain function pointer, so all three
    // elements have the same type.
    for (void (*select)() :
         {RouteTexCoordsToDual, RouteTexCoordsToSecond, +[] { RouteTexCoordsToUnitMask(1); }}) {
        try {
            select();
            ADD_FAILURE() << "selected without GL_ARB_multitexture";
        } catch (const EAssertionFailed& e) {
            EXPECT_STREQ("Assertion failure", e.what());
        }
        EXPECT_EQ(mtcmMain, CurrentTexCoordMode());
    }
    // The null and main modes need nothing.
    RouteTexCoordsToNull();
    EXPECT_EQ(mtcmNull, CurrentTexCoordMode());
}

TEST_F(Routing, ANewUnitListTakesEffectEvenInTheSameMode) {
    // Both lists are unit lists, yet the second replaces the first: only unit 3 receives the
    // coordinates.
    RouteTexCoordsToUnits({GL_TEXTURE1_ARB});
    RouteTexCoordsToUnits({GL_TEXTURE3_ARB});
    gl.Clear();
    RoutedTexCoord3f(1, 2, 3);
    EXPECT_EQ(Texts{"glMultiTexCoord3fARB(GL_TEXTURE3_ARB, 1, 2, 3)"}, gl.Texts());
}

// Inside a block, requests are held: CurrentTexCoordMode still reports null and routed calls
// record nothing. The inner End applies nothing; only the outer End applies, and only with the
// last request (dual).
TEST_F(Routing, BlocksApplyOnlyTheLastRequestAtTheirEnd) {
    Begin();
    RouteTexCoordsToMain();
    EXPECT_EQ(mtcmNull, CurrentTexCoordMode());
    Begin();
    RouteTexCoordsToSecond();
    End();
    EXPECT_EQ(mtcmNull, CurrentTexCoordMode()); // still inside the outer block
    RouteTexCoordsToDual();
    EXPECT_TRUE(Send().empty());
    End();
    EXPECT_EQ(mtcmDual, CurrentTexCoordMode());

    // A block whose last request is the mode in force changes nothing.
    Begin();
    RouteTexCoordsToMain();
    RouteTexCoordsToDual();
    End();
    EXPECT_EQ(mtcmDual, CurrentTexCoordMode());
}

// The added value is a unit bitmask (1 is unit 0, 2 unit 1, 4 unit 2, 8 unit 3). It is joined to
// the units of the current mode, and the result is always the arbitrary mode. For example, dual
// (units 0 and 1) plus 8 gives units 0, 1 and 3, listed in ascending order.
TEST_F(Routing, AddedUnitsJoinThoseOfTheModeInForce) {
    struct Case {
        void (*select)();
        unsigned add;
        std::vector<GLenum> units;
    };
    const Case cases[] = {
        {RouteTexCoordsToMain, 4, {GL_TEXTURE0_ARB, GL_TEXTURE2_ARB}},
        {RouteTexCoordsToSecond, 1, {GL_TEXTURE0_ARB, GL_TEXTURE1_ARB}},
        {RouteTexCoordsToDual, 8, {GL_TEXTURE0_ARB, GL_TEXTURE1_ARB, GL_TEXTURE3_ARB}},
        {[] { RouteTexCoordsToUnits({GL_TEXTURE5_ARB}); }, 2, {GL_TEXTURE1_ARB, GL_TEXTURE5_ARB}},
        // Units that no mask can name are dropped.
        {[] {
             // GL_TEXTURE0_ARB + 40 lies past the mask and GL_TEXTURE0_ARB - 1 lies below unit 0,
             // so only unit 2 is kept, and mask 1 then adds unit 0.
             RouteTexCoordsToUnits({GL_TEXTURE0_ARB + 40, GL_TEXTURE0_ARB - 1, GL_TEXTURE2_ARB});
         },
         1,
         {GL_TEXTURE0_ARB, GL_TEXTURE2_ARB}},
    };
    for (const auto& c : cases) {
        c.select();
        AddRoutedUnits(c.add);
        EXPECT_EQ(mtcmArbitrary, CurrentTexCoordMode());
        EXPECT_EQ(c.units, RoutedUnits());
    }
    // Inside a block the pending mode counts.
    RouteTexCoordsToNull();
    // The pending second mode (unit 1) is what mask 4 (unit 2) joins, not the null mode in force.
    Begin();
    RouteTexCoordsToSecond();
    AddRoutedUnits(4);
    End();
    EXPECT_EQ((std::vector<GLenum>{GL_TEXTURE1_ARB, GL_TEXTURE2_ARB}), RoutedUnits());

    RouteTexCoordsToNull();
    // The null mode routes to no units, and adding units to it fails an assertion.
    EXPECT_THROW(AddRoutedUnits(1), EAssertionFailed);
}

} // namespace
