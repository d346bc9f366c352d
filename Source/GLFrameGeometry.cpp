// Immediate geometry of frames drawn from client arrays (see the header for why).
#include "Source/GLFrameGeometry.h"

#include "Source/GLExtensions.h"
#include "Source/OpenGLEntryPoints.h"
#include "Toolkit/Classes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// What an open block holds, one call after another: the operation, then its arguments, all as floats
// (primitive modes and texture units are small enough to be exact).
enum TOp : int {
    opBegin,
    opEnd,
    opVertex2,
    opVertex3,
    opVertex4,
    opColour3,
    opColour4,
    opNormal,
    opTexCoord2,
    opTexCoord3,
    opTexCoord4,
    opMultiTexCoord2,
    opMultiTexCoord3,
    opMultiTexCoord4,
    opMultiTexCoord2Core,
    opCount
};
// The arguments each operation carries (a unit first for the multi-texture ones).
constexpr int kArguments[opCount] = {1, 0, 2, 3, 4, 3, 4, 3, 2, 3, 4, 3, 4, 5, 3};

} // namespace

class TFrameGeometryBlocks {
public:
    TGLEntryPoints table;
    TGLEntryPoints* next = nullptr;
    TGLEntryPoints installedFrom;
    // Inside a glBegin being gathered; inside one going to the driver as it comes; while the engine
    // compiles a list of its own (everything goes on as it comes).
    bool inBlock = false;
    bool passing = false;
    bool compiling = false;
    // Arrays are drawn only while no client array state but the layer's own is in force: checked at the
    // start of the frame, and given up for the rest of it when the engine touches that state.
    bool arraysUsable = false;
    // The client arrays the layer has enabled since the last call it let through (all off then).
    bool vertexOn = false, colourOn = false, normalOn = false, texCoordOn = false;
    // The engine's array pointers (vertex, colour, normal, texture coordinates), read before the layer
    // first sets its own in a frame and followed as the engine sets them: a draw of the engine's own that
    // enables an array it pointed before a block must read its data, never the layer's. Each pointer the
    // layer overwrote is set back before the engine next touches client array state, and at the frame's end.
    struct TArrayPointer {
        GLint size = 4;
        GLenum type = GL_FLOAT;
        GLsizei stride = 0;
        const GLvoid* pointer = nullptr;
        bool overwritten = false;
    };
    enum : int { apVertex, apColour, apNormal, apTexCoord, apCount };
    TArrayPointer pointers[apCount];
    bool pointersRead = false;
    // Several blocks of one mode in one call, where the driver has it: the entry point of OpenGL 1.4 or
    // of the extension (a loader hands out an address for any name, so its presence proves nothing).
    void(APIENTRY* multiDraw)(GLenum, const GLint*, const GLsizei*, GLsizei) = nullptr;
    // The open block's calls as sent (for a block that must go as it came), and its arrays, built as
    // the calls come: each vertex with the attributes current at it.
    std::vector<GLfloat> words;
    std::vector<GLfloat> positions, colours, normals, texCoords;
    GLenum mode = 0;
    // Each attribute the block sets must be set before its first vertex: the vertices before would take
    // a current value the layer does not know. A block that breaks this goes as it came.
    bool anyVertex = false, hasColour = false, hasNormal = false, hasTexCoord = false, expressible = true;
    GLfloat colour[4] = {0, 0, 0, 1}, normal[3] = {0, 0, 1}, texCoord[4] = {0, 0, 0, 1};
    std::ptrdiff_t lastColour = -1, lastNormal = -1, lastTexCoord = -1;
    int arrayBlocks = 0, sentBlocks = 0;
    int lastArrayBlocks = 0, lastSentBlocks = 0;
    // Where the open block's data starts in each array: the blocks before it that set the same
    // attributes wait in the arrays as a run, drawn together when something else comes (the driver then
    // takes the arrays once, as it takes consecutive immediate blocks together).
    std::size_t blockVertex = 0, blockColours = 0, blockNormals = 0, blockTexCoords = 0;
    std::vector<GLint> runFirsts;
    std::vector<GLsizei> runCounts;
    std::vector<GLenum> runModes;
    bool runColour = false, runNormal = false, runTexCoord = false;
    // The calls that leave the current values as the run's last block left them.
    std::vector<GLfloat> runTail;

    bool Gathering() const { return inBlock && !passing && !compiling; }

    void StartBlock(GLenum m) {
        words.clear();
        blockVertex = positions.size() / 4;
        blockColours = colours.size();
        blockNormals = normals.size();
        blockTexCoords = texCoords.size();
        mode = m;
        anyVertex = hasColour = hasNormal = hasTexCoord = false;
        expressible = true;
        lastColour = lastNormal = lastTexCoord = -1;
        const GLfloat f = static_cast<GLfloat>(m);
        Push(opBegin, &f, 1);
    }

    // A few floats on the end of an array that keeps its storage from block to block.
    static void Append(std::vector<GLfloat>& to, const GLfloat* v, int n) {
        const std::size_t at = to.size();
        to.resize(at + static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            to[at + static_cast<std::size_t>(i)] = v[i];
    }

    void Push(TOp op, const GLfloat* a, int n) {
        const auto at = static_cast<std::ptrdiff_t>(words.size());
        words.push_back(static_cast<GLfloat>(op));
        Append(words, a, n);
        const auto set = [&](bool& has, std::ptrdiff_t& last) {
            if (!has && anyVertex) expressible = false;
            has = true;
            last = at;
        };
        switch (op) {
        case opBegin:
        case opEnd:
        case opCount:
            break;
        case opVertex2:
        case opVertex3:
        case opVertex4: {
            const GLfloat p[4] = {a[0], a[1], n > 2 ? a[2] : 0.0f, n > 3 ? a[3] : 1.0f};
            Append(positions, p, 4);
            if (hasColour) Append(colours, colour, 4);
            if (hasNormal) Append(normals, normal, 3);
            if (hasTexCoord) Append(texCoords, texCoord, 4);
            anyVertex = true;
            break;
        }
        case opColour3:
        case opColour4:
            set(hasColour, lastColour);
            colour[0] = a[0];
            colour[1] = a[1];
            colour[2] = a[2];
            colour[3] = n > 3 ? a[3] : 1.0f;
            break;
        case opNormal:
            set(hasNormal, lastNormal);
            normal[0] = a[0];
            normal[1] = a[1];
            normal[2] = a[2];
            break;
        case opMultiTexCoord2:
        case opMultiTexCoord3:
        case opMultiTexCoord4:
        case opMultiTexCoord2Core:
        case opTexCoord2:
        case opTexCoord3:
        case opTexCoord4: {
            // Only unit 0's coordinates are gathered (see the gathering entries); the unit comes first.
            const bool unit = op >= opMultiTexCoord2;
            const GLfloat* c = unit ? a + 1 : a;
            const int m = unit ? n - 1 : n;
            set(hasTexCoord, lastTexCoord);
            texCoord[0] = c[0];
            texCoord[1] = c[1];
            texCoord[2] = m > 2 ? c[2] : 0.0f;
            texCoord[3] = m > 3 ? c[3] : 1.0f;
            break;
        }
        }
    }

    void Replay(const GLfloat* w, std::size_t count) const {
        const TGLEntryPoints& gl = *next;
        for (std::size_t i = 0; i < count;) {
            const TOp op = static_cast<TOp>(static_cast<int>(w[i]));
            const GLfloat* a = w + i + 1;
            switch (op) {
            case opBegin:
                gl.glBegin(static_cast<GLenum>(a[0]));
                break;
            case opEnd:
                gl.glEnd();
                break;
            case opVertex2:
                gl.glVertex2fv(a);
                break;
            case opVertex3:
                gl.glVertex3fv(a);
                break;
            case opVertex4:
                gl.glVertex4fv(a);
                break;
            case opColour3:
                gl.glColor3fv(a);
                break;
            case opColour4:
                gl.glColor4fv(a);
                break;
            case opNormal:
                gl.glNormal3fv(a);
                break;
            case opTexCoord2:
                gl.glTexCoord2fv(a);
                break;
            case opTexCoord3:
                gl.glTexCoord3fv(a);
                break;
            case opTexCoord4:
                gl.glTexCoord4fv(a);
                break;
            case opMultiTexCoord2:
                gl.glMultiTexCoord2fvARB(static_cast<GLenum>(a[0]), a + 1);
                break;
            case opMultiTexCoord3:
                gl.glMultiTexCoord3fvARB(static_cast<GLenum>(a[0]), a + 1);
                break;
            case opMultiTexCoord4:
                gl.glMultiTexCoord4fvARB(static_cast<GLenum>(a[0]), a + 1);
                break;
            case opMultiTexCoord2Core:
                gl.glMultiTexCoord2fv(static_cast<GLenum>(a[0]), a + 1);
                break;
            case opCount:
                break;
            }
            i += 1 + static_cast<std::size_t>(kArguments[op]);
        }
    }

    // The client arrays go back to off before anything else reaches the driver.
    void ArraysOff() {
        const auto off = [this](bool& on, GLenum array) {
            if (!on) return;
            next->glDisableClientState(array);
            on = false;
        };
        off(vertexOn, GL_VERTEX_ARRAY);
        off(colourOn, GL_COLOR_ARRAY);
        off(normalOn, GL_NORMAL_ARRAY);
        off(texCoordOn, GL_TEXTURE_COORD_ARRAY);
    }

    void ReadPointers() {
        if (pointersRead) return;
        pointersRead = true;
        static constexpr GLenum queries[apCount][4] = {
            {GL_VERTEX_ARRAY_SIZE, GL_VERTEX_ARRAY_TYPE, GL_VERTEX_ARRAY_STRIDE, GL_VERTEX_ARRAY_POINTER},
            {GL_COLOR_ARRAY_SIZE, GL_COLOR_ARRAY_TYPE, GL_COLOR_ARRAY_STRIDE, GL_COLOR_ARRAY_POINTER},
            {0, GL_NORMAL_ARRAY_TYPE, GL_NORMAL_ARRAY_STRIDE, GL_NORMAL_ARRAY_POINTER},
            {GL_TEXTURE_COORD_ARRAY_SIZE, GL_TEXTURE_COORD_ARRAY_TYPE, GL_TEXTURE_COORD_ARRAY_STRIDE,
             GL_TEXTURE_COORD_ARRAY_POINTER}};
        for (int a = 0; a < apCount; ++a) {
            // Answers no driver gives (a table that does not know the query) leave OpenGL's initial values,
            // so that setting them back is never an error of its own.
            TArrayPointer& p = pointers[a];
            p = TArrayPointer{};
            GLint value = 0;
            if (queries[a][0] != 0) {
                next->glGetIntegerv(queries[a][0], &value);
                if (value >= 1 && value <= 4) p.size = value;
            }
            value = 0;
            next->glGetIntegerv(queries[a][1], &value);
            if (value != 0) p.type = static_cast<GLenum>(value);
            value = 0;
            next->glGetIntegerv(queries[a][2], &value);
            if (value > 0) p.stride = value;
            // A table without the query (a realisation of its own below) has had none set but the layer's.
            GLvoid* pointer = nullptr;
            if (next->glGetPointerv != nullptr) next->glGetPointerv(queries[a][3], &pointer);
            p.pointer = pointer;
        }
    }

    // The layer is about to point an array at its storage.
    void Overwrite(int array) {
        ReadPointers();
        pointers[array].overwritten = true;
    }

    // The engine set a pointer itself: that is the one to keep.
    void PointerSet(int array, GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
        pointers[array] = {size, type, stride, pointer, false};
    }

    void RestorePointers() {
        const TGLEntryPoints& gl = *next;
        for (int a = 0; a < apCount; ++a) {
            TArrayPointer& p = pointers[a];
            if (!p.overwritten) continue;
            p.overwritten = false;
            switch (a) {
            case apVertex:
                gl.glVertexPointer(p.size, p.type, p.stride, p.pointer);
                break;
            case apColour:
                gl.glColorPointer(p.size, p.type, p.stride, p.pointer);
                break;
            case apNormal:
                gl.glNormalPointer(p.type, p.stride, p.pointer);
                break;
            default:
                gl.glTexCoordPointer(p.size, p.type, p.stride, p.pointer);
                break;
            }
        }
    }

    void ClearArrays() {
        positions.clear();
        colours.clear();
        normals.clear();
        texCoords.clear();
        blockVertex = blockColours = blockNormals = blockTexCoords = 0;
    }

    // Draws the run waiting in the arrays, if any, and leaves the current values as its last block did.
    void FlushRun() {
        if (runFirsts.empty()) return;
        const auto on = [this](bool& state, bool wanted, GLenum array) {
            if (state == wanted) return;
            if (wanted)
                next->glEnableClientState(array);
            else
                next->glDisableClientState(array);
            state = wanted;
        };
        on(vertexOn, true, GL_VERTEX_ARRAY);
        on(colourOn, runColour, GL_COLOR_ARRAY);
        on(normalOn, runNormal, GL_NORMAL_ARRAY);
        on(texCoordOn, runTexCoord, GL_TEXTURE_COORD_ARRAY);
        Overwrite(apVertex);
        if (runColour) Overwrite(apColour);
        if (runNormal) Overwrite(apNormal);
        if (runTexCoord) Overwrite(apTexCoord);
        next->glVertexPointer(4, GL_FLOAT, 0, positions.data());
        if (runColour) next->glColorPointer(4, GL_FLOAT, 0, colours.data());
        if (runNormal) next->glNormalPointer(GL_FLOAT, 0, normals.data());
        if (runTexCoord) next->glTexCoordPointer(4, GL_FLOAT, 0, texCoords.data());
        // Blocks of one mode one after another go in one call.
        for (std::size_t i = 0; i < runFirsts.size();) {
            std::size_t j = i + 1;
            while (j < runFirsts.size() && runModes[j] == runModes[i])
                ++j;
            if (j - i > 1 && multiDraw != nullptr)
                multiDraw(runModes[i], &runFirsts[i], &runCounts[i], static_cast<GLsizei>(j - i));
            else
                for (std::size_t k = i; k < j; ++k)
                    next->glDrawArrays(runModes[k], runFirsts[k], runCounts[k]);
            i = j;
        }
        Replay(runTail.data(), runTail.size());
        runFirsts.clear();
        runCounts.clear();
        runModes.clear();
    }

    // Something other than gathered geometry is about to reach the driver.
    void Interrupt() {
        if (compiling || passing) return;
        FlushRun();
        ClearArrays();
        ArraysOff();
        if (inBlock) {
            // The open block cannot be gathered: all of it so far goes as it was sent, the rest as it comes.
            Replay(words.data(), words.size());
            words.clear();
            passing = true;
            ++sentBlocks;
        }
    }

    // The engine set client array state itself: its arrays are in force from now on.
    void ClientStateTouched() {
        Interrupt();
        RestorePointers();
        arraysUsable = false;
    }

    void SendAsIs() {
        FlushRun();
        ClearArrays();
        ArraysOff();
        Replay(words.data(), words.size());
        ++sentBlocks;
    }

    // The block in `words` is complete: drawn from arrays where it can be, else sent as it came.
    void Draw() {
        if (!arraysUsable || !expressible) {
            SendAsIs();
            return;
        }
        const std::size_t count = positions.size() / 4 - blockVertex;
        if (count == 0) {
            // Nothing to draw (a block that only sets current values): as it came, and not counted.
            FlushRun();
            ClearArrays();
            ArraysOff();
            Replay(words.data(), words.size());
            return;
        }
        if (!runFirsts.empty() &&
            (runColour != hasColour || runNormal != hasNormal || runTexCoord != hasTexCoord)) {
            // Other attributes than the run's: the run is drawn, and this block starts the next one at
            // the front of the arrays.
            FlushRun();
            positions.erase(positions.begin(),
                            positions.begin() + static_cast<std::ptrdiff_t>(4 * blockVertex));
            colours.erase(colours.begin(), colours.begin() + static_cast<std::ptrdiff_t>(blockColours));
            normals.erase(normals.begin(), normals.begin() + static_cast<std::ptrdiff_t>(blockNormals));
            texCoords.erase(texCoords.begin(),
                            texCoords.begin() + static_cast<std::ptrdiff_t>(blockTexCoords));
            blockVertex = blockColours = blockNormals = blockTexCoords = 0;
        }
        runColour = hasColour;
        runNormal = hasNormal;
        runTexCoord = hasTexCoord;
        runFirsts.push_back(static_cast<GLint>(blockVertex));
        runCounts.push_back(static_cast<GLsizei>(count));
        runModes.push_back(mode);
        // The current values the block leaves, as it set them last: after the run, the last block's.
        runTail.clear();
        const GLfloat* w = words.data();
        for (const std::ptrdiff_t last : {lastColour, lastNormal, lastTexCoord})
            if (last >= 0)
                runTail.insert(runTail.end(), w + last, w + last + 1 + kArguments[static_cast<int>(w[last])]);
        ++arrayBlocks;
    }

    // Whether no client array is enabled, the client unit is the first and no buffer feeds arrays: the
    // state the layer's arrays are drawn in.
    bool ClientStateClean() const {
        const TGLEntryPoints& gl = *next;
        for (const GLenum array : {GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_NORMAL_ARRAY, GL_TEXTURE_COORD_ARRAY,
                                   GL_INDEX_ARRAY, GL_EDGE_FLAG_ARRAY})
            if (gl.glIsEnabled(array)) return false;
        const TGLExtensionTable& ext = GLExtensions();
        if (ext.gl.VERSION_1_5 || ext.gl.ARB_vertex_buffer_object) {
            GLint buffer = 0;
            gl.glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
            if (buffer != 0) return false;
        }
        if ((ext.gl.VERSION_1_3 || ext.gl.ARB_multitexture) && gl.glClientActiveTextureARB != nullptr) {
            GLint active = 0, units = 1;
            gl.glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE_ARB, &active);
            if (active != GL_TEXTURE0_ARB) return false;
            gl.glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
            bool clean = true;
            for (GLint unit = 1; unit < units && clean; ++unit) {
                gl.glClientActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit));
                clean = !gl.glIsEnabled(GL_TEXTURE_COORD_ARRAY);
            }
            gl.glClientActiveTextureARB(GL_TEXTURE0_ARB);
            if (!clean) return false;
        }
        return true;
    }

    void BeginFrame() {
        Assert(current == nullptr, "Frame geometry already installed");
        // The table is made again only when the table below changed: another table, or entries of the
        // same one looked up again (a context of another driver).
        TGLEntryPoints* below = &ActiveGLEntryPoints();
        if (below != next || std::memcmp(below, &installedFrom, sizeof installedFrom) != 0) {
            next = below;
            installedFrom = *below;
            Install();
        }
        inBlock = passing = compiling = false;
        vertexOn = colourOn = normalOn = texCoordOn = false;
        words.clear();
        ClearArrays();
        runFirsts.clear();
        runCounts.clear();
        runModes.clear();
        arrayBlocks = sentBlocks = 0;
        pointersRead = false;
        for (TArrayPointer& p : pointers)
            p.overwritten = false;
        const TGLExtensionTable::TGL& ext = GLExtensions().gl;
        multiDraw = ext.VERSION_1_4 && next->glMultiDrawArrays != nullptr ? next->glMultiDrawArrays
                    : ext.EXT_multi_draw_arrays                           ? next->glMultiDrawArraysEXT
                                                                          : nullptr;
        arraysUsable = ClientStateClean();
        current = this;
        SetActiveGLEntryPoints(&table);
    }

    void EndFrame() {
        // A block left open by a failure reaches the driver as far as it was sent, as it would have.
        if (!compiling) {
            FlushRun();
            ArraysOff();
            RestorePointers();
            if (inBlock && !passing) Replay(words.data(), words.size());
        }
        words.clear();
        ClearArrays();
        SetActiveGLEntryPoints(next);
        current = nullptr;
        lastArrayBlocks = arrayBlocks;
        lastSentBlocks = sentBlocks;
    }

    void Install();

    // The one layer installed: the table's entries are plain functions.
    static TFrameGeometryBlocks* current;
};

TFrameGeometryBlocks* TFrameGeometryBlocks::current = nullptr;

// ---- The table

namespace {

using TLayer = TFrameGeometryBlocks;

// Every entry the layer does not gather: the client arrays go off, an open block goes as sent, then the
// call.
// clang-format off
#define TABLETS_FG_PASS(kind, ret, name, params, args, fmt)                                                   \
    ret APIENTRY Pass_##kind##_##name params {                                                                 \
        TLayer::current->Interrupt();                                                                          \
        return TLayer::current->next->TABLETS_GL_NAME(kind, name) args;                                        \
    }
TABLETS_GL_ENTRY_POINTS(TABLETS_FG_PASS)
#undef TABLETS_FG_PASS
// The entries that change client array state: the engine's arrays are in force from then on.
#define TABLETS_FG_CLIENT(kind, name, params, args)                                                           \
    void APIENTRY Client_##kind##_##name params {                                                              \
        TLayer::current->ClientStateTouched();                                                                 \
        TLayer::current->next->TABLETS_GL_NAME(kind, name) args;                                               \
    }
TABLETS_FG_CLIENT(GL11, EnableClientState, (GLenum cap), (cap))
TABLETS_FG_CLIENT(GL11, DisableClientState, (GLenum cap), (cap))
TABLETS_FG_CLIENT(GL11, InterleavedArrays, (GLenum format, GLsizei stride, const GLvoid* pointer),
                  (format, stride, pointer))
TABLETS_FG_CLIENT(GL11, PopClientAttrib, (), ())
TABLETS_FG_CLIENT(GLLATER, ClientActiveTexture, (GLenum texture), (texture))
TABLETS_FG_CLIENT(GLLATER, ClientActiveTextureARB, (GLenum texture), (texture))
TABLETS_FG_CLIENT(GLLATER, BindBuffer, (GLenum target, GLuint buffer), (target, buffer))
TABLETS_FG_CLIENT(GLLATER, BindBufferARB, (GLenum target, GLuint buffer), (target, buffer))
#undef TABLETS_FG_CLIENT
// The entries that read or save the array pointers: the engine's own are set back first.
#define TABLETS_FG_POINTERS(kind, name, params, args)                                                         \
    void APIENTRY Pointers_##kind##_##name params {                                                            \
        TLayer::current->Interrupt();                                                                          \
        TLayer::current->RestorePointers();                                                                    \
        TLayer::current->next->TABLETS_GL_NAME(kind, name) args;                                               \
    }
TABLETS_FG_POINTERS(GL11, GetPointerv, (GLenum pname, GLvoid** params), (pname, params))
TABLETS_FG_POINTERS(GL11, PushClientAttrib, (GLbitfield mask), (mask))
#undef TABLETS_FG_POINTERS
// The entries that set a pointer: the engine's pointer is the one to set back after the layer's draws.
#define TABLETS_FG_POINTER(name, array, size, params, args)                                                   \
    void APIENTRY name params {                                                                                \
        TLayer::current->Interrupt();                                                                          \
        TLayer::current->PointerSet(TLayer::array, size, type, stride, ptr);                                   \
        TLayer::current->next->gl##name args;                                                                  \
    }
TABLETS_FG_POINTER(VertexPointer, apVertex, size, (GLint size, GLenum type, GLsizei stride, const GLvoid* ptr),
                   (size, type, stride, ptr))
TABLETS_FG_POINTER(ColorPointer, apColour, size, (GLint size, GLenum type, GLsizei stride, const GLvoid* ptr),
                   (size, type, stride, ptr))
TABLETS_FG_POINTER(NormalPointer, apNormal, 3, (GLenum type, GLsizei stride, const GLvoid* ptr),
                   (type, stride, ptr))
TABLETS_FG_POINTER(TexCoordPointer, apTexCoord, size,
                   (GLint size, GLenum type, GLsizei stride, const GLvoid* ptr), (size, type, stride, ptr))
#undef TABLETS_FG_POINTER
// clang-format on

// A gathered entry: inside a block it joins the block; outside, it goes on as any other call.
template <TOp op, typename Forward> void Gather(const GLfloat* v, Forward forward) {
    TLayer& c = *TLayer::current;
    if (c.Gathering()) {
        c.Push(op, v, kArguments[op]);
        return;
    }
    c.Interrupt();
    forward();
}

// Coordinates for a unit other than the first are not gathered: they end the gathering of their block.
template <TOp op, typename Forward> void GatherUnit(GLenum unit, const GLfloat* v, Forward forward) {
    if (unit == GL_TEXTURE0_ARB) {
        Gather<op>(v, forward);
        return;
    }
    TLayer::current->Interrupt();
    forward();
}

void APIENTRY Begin(GLenum mode) {
    TLayer& c = *TLayer::current;
    if (c.compiling || c.inBlock) {
        c.Interrupt();
        c.next->glBegin(mode);
        return;
    }
    c.inBlock = true;
    c.passing = false;
    c.StartBlock(mode);
}

void APIENTRY End() {
    TLayer& c = *TLayer::current;
    if (c.Gathering()) {
        c.Push(opEnd, nullptr, 0);
        c.inBlock = false;
        c.Draw();
        c.words.clear();
        return;
    }
    if (!c.compiling) {
        // A glEnd without a glBegin is the driver's error to report.
        if (!c.inBlock) c.Interrupt();
        c.inBlock = c.passing = false;
    }
    c.next->glEnd();
}

void APIENTRY NewList(GLuint list, GLenum mode) {
    TLayer::current->Interrupt();
    TLayer::current->compiling = true;
    TLayer::current->next->glNewList(list, mode);
}

void APIENTRY EndList() {
    TLayer::current->compiling = false;
    TLayer::current->next->glEndList();
}

#define TABLETS_FG_V(Name, op)                                                                               \
    void APIENTRY Name##fv(const GLfloat* v) {                                                               \
        Gather<op>(v, [v] { TLayer::current->next->gl##Name##fv(v); });                                      \
    }
TABLETS_FG_V(Vertex2, opVertex2)
TABLETS_FG_V(Vertex3, opVertex3)
TABLETS_FG_V(Vertex4, opVertex4)
TABLETS_FG_V(Color3, opColour3)
TABLETS_FG_V(Color4, opColour4)
TABLETS_FG_V(Normal3, opNormal)
TABLETS_FG_V(TexCoord2, opTexCoord2)
TABLETS_FG_V(TexCoord3, opTexCoord3)
TABLETS_FG_V(TexCoord4, opTexCoord4)
#undef TABLETS_FG_V

void APIENTRY Vertex2f(GLfloat x, GLfloat y) {
    const GLfloat v[2] = {x, y};
    Gather<opVertex2>(v, [x, y] { TLayer::current->next->glVertex2f(x, y); });
}
void APIENTRY Vertex3f(GLfloat x, GLfloat y, GLfloat z) {
    const GLfloat v[3] = {x, y, z};
    Gather<opVertex3>(v, [x, y, z] { TLayer::current->next->glVertex3f(x, y, z); });
}
void APIENTRY Vertex4f(GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    const GLfloat v[4] = {x, y, z, w};
    Gather<opVertex4>(v, [x, y, z, w] { TLayer::current->next->glVertex4f(x, y, z, w); });
}
void APIENTRY Color3f(GLfloat r, GLfloat g, GLfloat b) {
    const GLfloat v[3] = {r, g, b};
    Gather<opColour3>(v, [r, g, b] { TLayer::current->next->glColor3f(r, g, b); });
}
void APIENTRY Color4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    const GLfloat v[4] = {r, g, b, a};
    Gather<opColour4>(v, [r, g, b, a] { TLayer::current->next->glColor4f(r, g, b, a); });
}
void APIENTRY Normal3f(GLfloat x, GLfloat y, GLfloat z) {
    const GLfloat v[3] = {x, y, z};
    Gather<opNormal>(v, [x, y, z] { TLayer::current->next->glNormal3f(x, y, z); });
}
void APIENTRY TexCoord2f(GLfloat s, GLfloat t) {
    const GLfloat v[2] = {s, t};
    Gather<opTexCoord2>(v, [s, t] { TLayer::current->next->glTexCoord2f(s, t); });
}
void APIENTRY TexCoord3f(GLfloat s, GLfloat t, GLfloat r) {
    const GLfloat v[3] = {s, t, r};
    Gather<opTexCoord3>(v, [s, t, r] { TLayer::current->next->glTexCoord3f(s, t, r); });
}
void APIENTRY TexCoord4f(GLfloat s, GLfloat t, GLfloat r, GLfloat q) {
    const GLfloat v[4] = {s, t, r, q};
    Gather<opTexCoord4>(v, [s, t, r, q] { TLayer::current->next->glTexCoord4f(s, t, r, q); });
}
void APIENTRY MultiTexCoord2fARB(GLenum unit, GLfloat s, GLfloat t) {
    const GLfloat v[3] = {static_cast<GLfloat>(unit), s, t};
    GatherUnit<opMultiTexCoord2>(unit, v, [=] { TLayer::current->next->glMultiTexCoord2fARB(unit, s, t); });
}
void APIENTRY MultiTexCoord2fvARB(GLenum unit, const GLfloat* st) {
    const GLfloat v[3] = {static_cast<GLfloat>(unit), st[0], st[1]};
    GatherUnit<opMultiTexCoord2>(unit, v, [=] { TLayer::current->next->glMultiTexCoord2fvARB(unit, st); });
}
void APIENTRY MultiTexCoord3fARB(GLenum unit, GLfloat s, GLfloat t, GLfloat r) {
    const GLfloat v[4] = {static_cast<GLfloat>(unit), s, t, r};
    GatherUnit<opMultiTexCoord3>(unit, v,
                                 [=] { TLayer::current->next->glMultiTexCoord3fARB(unit, s, t, r); });
}
void APIENTRY MultiTexCoord3fvARB(GLenum unit, const GLfloat* str) {
    const GLfloat v[4] = {static_cast<GLfloat>(unit), str[0], str[1], str[2]};
    GatherUnit<opMultiTexCoord3>(unit, v, [=] { TLayer::current->next->glMultiTexCoord3fvARB(unit, str); });
}
void APIENTRY MultiTexCoord4fARB(GLenum unit, GLfloat s, GLfloat t, GLfloat r, GLfloat q) {
    const GLfloat v[5] = {static_cast<GLfloat>(unit), s, t, r, q};
    GatherUnit<opMultiTexCoord4>(unit, v,
                                 [=] { TLayer::current->next->glMultiTexCoord4fARB(unit, s, t, r, q); });
}
void APIENTRY MultiTexCoord4fvARB(GLenum unit, const GLfloat* strq) {
    const GLfloat v[5] = {static_cast<GLfloat>(unit), strq[0], strq[1], strq[2], strq[3]};
    GatherUnit<opMultiTexCoord4>(unit, v, [=] { TLayer::current->next->glMultiTexCoord4fvARB(unit, strq); });
}
void APIENTRY MultiTexCoord2f(GLenum unit, GLfloat s, GLfloat t) {
    const GLfloat v[3] = {static_cast<GLfloat>(unit), s, t};
    GatherUnit<opMultiTexCoord2Core>(unit, v, [=] { TLayer::current->next->glMultiTexCoord2f(unit, s, t); });
}
void APIENTRY MultiTexCoord2fv(GLenum unit, const GLfloat* st) {
    const GLfloat v[3] = {static_cast<GLfloat>(unit), st[0], st[1]};
    GatherUnit<opMultiTexCoord2Core>(unit, v, [=] { TLayer::current->next->glMultiTexCoord2fv(unit, st); });
}

} // namespace

void TFrameGeometryBlocks::Install() {
    // Absent entries stay absent, so that the engine's checks for them answer as the driver does.
#define TABLETS_FG_SET(kind, ret, name, params, args, fmt)                                                   \
    table.TABLETS_GL_NAME(kind, name) = next->TABLETS_GL_NAME(kind, name) ? &Pass_##kind##_##name : nullptr;
    TABLETS_GL_ENTRY_POINTS(TABLETS_FG_SET)
#undef TABLETS_FG_SET
#define TABLETS_FG_CLIENT_SET(kind, name)                                                                    \
    if (table.TABLETS_GL_NAME(kind, name)) table.TABLETS_GL_NAME(kind, name) = &Client_##kind##_##name;
    TABLETS_FG_CLIENT_SET(GL11, EnableClientState)
    TABLETS_FG_CLIENT_SET(GL11, DisableClientState)
    TABLETS_FG_CLIENT_SET(GL11, InterleavedArrays)
    TABLETS_FG_CLIENT_SET(GL11, PopClientAttrib)
    TABLETS_FG_CLIENT_SET(GLLATER, ClientActiveTexture)
    TABLETS_FG_CLIENT_SET(GLLATER, ClientActiveTextureARB)
    TABLETS_FG_CLIENT_SET(GLLATER, BindBuffer)
    TABLETS_FG_CLIENT_SET(GLLATER, BindBufferARB)
#undef TABLETS_FG_CLIENT_SET
    if (table.glGetPointerv) table.glGetPointerv = &Pointers_GL11_GetPointerv;
    if (table.glPushClientAttrib) table.glPushClientAttrib = &Pointers_GL11_PushClientAttrib;
    // Gathered only where the driver has what the layer draws and replays with.
    const TGLEntryPoints& d = *next;
    const bool arrays = d.glEnableClientState && d.glDisableClientState && d.glVertexPointer &&
                        d.glColorPointer && d.glNormalPointer && d.glTexCoordPointer && d.glDrawArrays &&
                        d.glIsEnabled && d.glGetIntegerv;
    if (!arrays) return;
    table.glVertexPointer = &VertexPointer;
    table.glColorPointer = &ColorPointer;
    table.glNormalPointer = &NormalPointer;
    table.glTexCoordPointer = &TexCoordPointer;
    const auto gather = [](auto& slot, auto fn, bool replayable) {
        if (slot != nullptr && replayable) slot = fn;
    };
    table.glBegin = &Begin;
    table.glEnd = &End;
    table.glNewList = &NewList;
    table.glEndList = &EndList;
    gather(table.glVertex2f, &Vertex2f, d.glVertex2fv);
    gather(table.glVertex2fv, &Vertex2fv, d.glVertex2fv);
    gather(table.glVertex3f, &Vertex3f, d.glVertex3fv);
    gather(table.glVertex3fv, &Vertex3fv, d.glVertex3fv);
    gather(table.glVertex4f, &Vertex4f, d.glVertex4fv);
    gather(table.glVertex4fv, &Vertex4fv, d.glVertex4fv);
    gather(table.glColor3f, &Color3f, d.glColor3fv);
    gather(table.glColor3fv, &Color3fv, d.glColor3fv);
    gather(table.glColor4f, &Color4f, d.glColor4fv);
    gather(table.glColor4fv, &Color4fv, d.glColor4fv);
    gather(table.glNormal3f, &Normal3f, d.glNormal3fv);
    gather(table.glNormal3fv, &Normal3fv, d.glNormal3fv);
    gather(table.glTexCoord2f, &TexCoord2f, d.glTexCoord2fv);
    gather(table.glTexCoord2fv, &TexCoord2fv, d.glTexCoord2fv);
    gather(table.glTexCoord3f, &TexCoord3f, d.glTexCoord3fv);
    gather(table.glTexCoord3fv, &TexCoord3fv, d.glTexCoord3fv);
    gather(table.glTexCoord4f, &TexCoord4f, d.glTexCoord4fv);
    gather(table.glTexCoord4fv, &TexCoord4fv, d.glTexCoord4fv);
    gather(table.glMultiTexCoord2fARB, &MultiTexCoord2fARB, d.glMultiTexCoord2fvARB);
    gather(table.glMultiTexCoord2fvARB, &MultiTexCoord2fvARB, d.glMultiTexCoord2fvARB);
    gather(table.glMultiTexCoord3fARB, &MultiTexCoord3fARB, d.glMultiTexCoord3fvARB);
    gather(table.glMultiTexCoord3fvARB, &MultiTexCoord3fvARB, d.glMultiTexCoord3fvARB);
    gather(table.glMultiTexCoord4fARB, &MultiTexCoord4fARB, d.glMultiTexCoord4fvARB);
    gather(table.glMultiTexCoord4fvARB, &MultiTexCoord4fvARB, d.glMultiTexCoord4fvARB);
    gather(table.glMultiTexCoord2f, &MultiTexCoord2f, d.glMultiTexCoord2fv);
    gather(table.glMultiTexCoord2fv, &MultiTexCoord2fv, d.glMultiTexCoord2fv);
}

// ---- TFrameGeometry

TFrameGeometry::TFrameGeometry() : blocks_(std::make_unique<TFrameGeometryBlocks>()) {}

TFrameGeometry::~TFrameGeometry() = default;

TFrameGeometry::TScope::TScope(TFrameGeometry* layer) : layer_(layer) {
    if (layer_ != nullptr) layer_->blocks_->BeginFrame();
}

TFrameGeometry::TScope::~TScope() {
    if (layer_ != nullptr) layer_->blocks_->EndFrame();
}

int TFrameGeometry::ArrayBlocks() const {
    return blocks_->lastArrayBlocks;
}

int TFrameGeometry::SentBlocks() const {
    return blocks_->lastSentBlocks;
}
