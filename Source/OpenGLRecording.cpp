// The recording and counting entry-point tables: one recording function per entry point, the log, and
// the answers a quiet OpenGL 1.1 driver would give.
#include "Source/OpenGLRecording.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <tuple>
#include <type_traits>

// ---- Arguments, type-erased ----------------------------------------------------------------------------

enum TRawKind { rkInt, rkFloat, rkDouble, rkPointer };
// The element type a pointer argument points at, kept so logging can read the values back and
// Answer can write outputs at the right width. Pointees of other types, void included, get elNone,
// which CopyValues turns into zeros without reading memory.
enum TElemKind { elNone, elFloat, elDouble, elInt, elUInt, elShort, elUShort, elByte, elUByte };

// One argument or result with its C type erased; kind tells which field holds it. MakeRaw fills
// both i and f for integer arguments, so the matrix code can read .f whatever the parameter's
// type.
struct TGLRecordingTable::TRaw {
    TRawKind kind = rkInt;
    TElemKind elem = elNone;
    std::int64_t i = 0;
    double f = 0;
    void* p = nullptr;
};

namespace {

using TRaw = TGLRecordingTable::TRaw;

// The table every Rec_ function forwards to. The constructor saves the previous value and installs
// its own table, and the destructor puts the saved one back, so tables nest. Recorded reads it
// without a check, so a Rec_ function must only run while a TGLRecordingTable is alive.
TGLRecordingTable* recorder = nullptr;

// const is stripped first, so const GLfloat* and GLfloat* give the same kind. Types that are the
// same C type as one listed here take its kind: GLboolean is GLubyte's type in the standard
// header, so boolean outputs arrive as elUByte, which outInts and outDoubles rely on.
template <typename E> constexpr TElemKind ElemKindOf() {
    using T = std::remove_cv_t<E>;
    if constexpr (std::is_same_v<T, GLfloat>)
        return elFloat;
    else if constexpr (std::is_same_v<T, GLdouble>)
        return elDouble;
    else if constexpr (std::is_same_v<T, GLint>)
        return elInt;
    else if constexpr (std::is_same_v<T, GLuint>)
        return elUInt;
    else if constexpr (std::is_same_v<T, GLshort>)
        return elShort;
    else if constexpr (std::is_same_v<T, GLushort>)
        return elUShort;
    else if constexpr (std::is_same_v<T, GLbyte>)
        return elByte;
    else if constexpr (std::is_same_v<T, GLubyte>)
        return elUByte;
    else
        return elNone;
}

// Pointers keep their address and pointee kind. GLfloat and GLdouble go to f. Every other scalar
// (enumerants, sizes, booleans, bitfields) goes to i and is also copied into f, so glTranslatef(1,
// 2, 3) and a call passing GLint 1 both read back 1.0 from .f.
template <typename T> TRaw MakeRaw(T v) {
    TRaw r;
    if constexpr (std::is_pointer_v<T>) {
        r.kind = rkPointer;
        r.elem = ElemKindOf<std::remove_pointer_t<T>>();
        r.p = const_cast<void*>(reinterpret_cast<const void*>(v));
    } else if constexpr (std::is_same_v<T, GLfloat>) {
        r.kind = rkFloat;
        r.f = v;
    } else if constexpr (std::is_same_v<T, GLdouble>) {
        r.kind = rkDouble;
        r.f = v;
    } else {
        r.kind = rkInt;
        r.i = static_cast<std::int64_t>(v);
        r.f = static_cast<double>(v);
    }
    return r;
}

// The array has one element more than there are arguments, so zero-argument entries such as glEnd
// still declare a non-empty array; MakeRaw fills the leading ones. The result is converted by the
// entry's return type: nothing for void, p for pointers (glGetString), i for everything else
// (glGetError, glIsEnabled).
template <typename R, typename... A> R Recorded(int entry, A... a) {
    TRaw raw[sizeof...(A) + 1] = {MakeRaw(a)...};
    TRaw result = recorder->Record(entry, raw, static_cast<int>(sizeof...(A)));
    if constexpr (std::is_void_v<R>)
        return;
    else if constexpr (std::is_pointer_v<R>)
        return reinterpret_cast<R>(result.p);
    else
        return static_cast<R>(result.i);
}

// clang-format off
#define TABLETS_GL_RECORDED(kind, ret, name, params, args, fmt) \
    ret APIENTRY Rec_##kind##name params { \
        return std::apply([](auto... a) { return Recorded<ret>(TABLETS_GL_INDEX_##kind(name), a...); }, \
                          std::make_tuple args); \
    }
// Defines one Rec_ function per listed entry with the C signature and the APIENTRY convention, so
// it fits the table slot's pointer type. std::make_tuple gathers the parenthesised argument list
// and std::apply spreads it into Recorded, with the entry's position from the TABLETS_GL_INDEX_
// macros as its index.
TABLETS_GL_ENTRY_POINTS(TABLETS_GL_RECORDED)
#undef TABLETS_GL_RECORDED
// clang-format on

TGLEntryPoints RecordingEntryPoints() {
    // Every slot starts with its recording function; SetAbsent nulls chosen slots afterwards.
    TGLEntryPoints t;
#define TABLETS_GL_FILL(kind, ret, name, params, args, fmt) t.TABLETS_GL_NAME(kind, name) = Rec_##kind##name;
    TABLETS_GL_ENTRY_POINTS(TABLETS_GL_FILL)
#undef TABLETS_GL_FILL
    return t;
}

// ---- Formatting -----------------------------------------------------------------------------------------

template <typename T> std::string Shortest(T v) {
    char buf[64];
    // std::to_chars without a format gives the shortest text that reads back to the same value, so
    // 0.1f prints as 0.1 through the float overload; "?" appears only when the conversion fails.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

// A named enumerant prints by name. Unnamed values below 0x100 print in decimal, so 5 prints as
// "5" unless GLEnumName knows it. Larger unnamed values print in upper-case hex, e.g. 4660 as
// "0x1234".
std::string EnumText(std::int64_t v) {
    if (const char* name = GLEnumName(static_cast<GLenum>(v))) return name;
    if (v >= 0 && v < 0x100) return std::to_string(v);
    char hex[24];
    std::snprintf(hex, sizeof hex, "0x%llX", static_cast<unsigned long long>(v));
    return hex;
}

std::string NumberText(const TRaw& r) {
    // Floats are narrowed back to float before printing, so a GLfloat 0.1 logs as 0.1, not as the
    // longer double text of the same bits.
    if (r.kind == rkFloat) return Shortest(static_cast<float>(r.f));
    if (r.kind == rkDouble) return Shortest(r.f);
    return std::to_string(r.i);
}

// How many values a parameter pointer carries, by the pname before it.
int CountForPname(GLenum pname) {
    // Answers the *P token: glLightfv(GL_LIGHT0, GL_POSITION, p) logs four values,
    // GL_SPOT_DIRECTION three, and any pname not listed, such as GL_SHININESS, one.
    switch (pname) {
    case GL_AMBIENT:
    case GL_DIFFUSE:
    case GL_SPECULAR:
    case GL_EMISSION:
    case GL_AMBIENT_AND_DIFFUSE:
    case GL_POSITION:
    case GL_LIGHT_MODEL_AMBIENT:
    case GL_FOG_COLOR:
    case GL_TEXTURE_ENV_COLOR:
    case GL_TEXTURE_BORDER_COLOR:
    case GL_OBJECT_PLANE:
    case GL_EYE_PLANE:
        return 4;
    case GL_SPOT_DIRECTION:
    case GL_COLOR_INDEXES:
    case GL_POINT_DISTANCE_ATTENUATION_ARB:
        return 3;
    default:
        return 1;
    }
}

// Copies n values of a pointer's element kind.
void CopyValues(const TRaw& r, int n, TGLArg& arg) {
    // Each value is read at the pointer's own element width and widened to double; elNone pushes
    // zeros without reading. Values are appended to arg.values, and the text is built from
    // everything in it: floats {1, 0.5} log as "{1, 0.5}", integer kinds as whole numbers, and n
    // of 0 as "{}". The pointer must hold n elements.
    for (int k = 0; k < n; ++k) {
        double v = 0;
        switch (r.elem) {
        case elFloat:
            v = static_cast<const GLfloat*>(r.p)[k];
            break;
        case elDouble:
            v = static_cast<const GLdouble*>(r.p)[k];
            break;
        case elInt:
            v = static_cast<const GLint*>(r.p)[k];
            break;
        case elUInt:
            v = static_cast<const GLuint*>(r.p)[k];
            break;
        case elShort:
            v = static_cast<const GLshort*>(r.p)[k];
            break;
        case elUShort:
            v = static_cast<const GLushort*>(r.p)[k];
            break;
        case elByte:
            v = static_cast<const GLbyte*>(r.p)[k];
            break;
        case elUByte:
            v = static_cast<const GLubyte*>(r.p)[k];
            break;
        case elNone:
            break;
        }
        arg.values.push_back(v);
    }
    arg.text = "{";
    for (std::size_t k = 0; k < arg.values.size(); ++k) {
        if (k) arg.text += ", ";
        if (r.elem == elFloat)
            arg.text += Shortest(static_cast<float>(arg.values[k]));
        else if (r.elem == elDouble)
            arg.text += Shortest(arg.values[k]);
        else
            arg.text += std::to_string(static_cast<std::int64_t>(arg.values[k]));
    }
    arg.text += "}";
}

// Formats not listed (single-channel and index formats among them) count as one component.
int ComponentsOf(GLenum format) {
    switch (format) {
    case GL_RGBA:
    case GL_BGRA:
        return 4;
    case GL_RGB:
    case GL_BGR:
        return 3;
    case GL_LUMINANCE_ALPHA:
        return 2;
    default:
        return 1;
    }
}

// Types not listed, packed pixel types included, count as one byte per component.
int BytesOfType(GLenum type) {
    switch (type) {
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
        return 2;
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_FLOAT:
        return 4;
    default:
        return 1;
    }
}

// The size of an image as OpenGL reads it with the given row alignment.
std::size_t ImageBytes(std::int64_t w, std::int64_t h, GLenum format, GLenum type, int alignment) {
    // Non-positive sizes give 0. With alignment 4, a 3x2 GL_RGB GL_UNSIGNED_BYTE image has 9-byte
    // rows padded to 12, 24 bytes in all; every row, the last included, is padded. Alignments of 1
    // or less add no padding.
    if (w <= 0 || h <= 0) return 0;
    std::size_t row = static_cast<std::size_t>(w) * ComponentsOf(format) * BytesOfType(type);
    if (alignment > 1) row = (row + alignment - 1) / alignment * alignment;
    return row * static_cast<std::size_t>(h);
}

// A function-local static, so the c_str pointer a glGetString answer hands back stays valid after
// the call returns.
const std::string& EmptyString() {
    static const std::string empty;
    return empty;
}

// The answer to gluErrorString: nullptr for any code not listed here.
const char* GLUErrorText(GLenum error) {
    switch (error) {
    case GL_NO_ERROR:
        return "no error";
    case GL_INVALID_ENUM:
        return "invalid enumerant";
    case GL_INVALID_VALUE:
        return "invalid value";
    case GL_INVALID_OPERATION:
        return "invalid operation";
    case GL_STACK_OVERFLOW:
        return "stack overflow";
    case GL_STACK_UNDERFLOW:
        return "stack underflow";
    case GL_OUT_OF_MEMORY:
        return "out of memory";
    case GL_TABLE_TOO_LARGE:
        return "table too large";
    case GL_INVALID_FRAMEBUFFER_OPERATION:
        return "invalid framebuffer operation";
    default:
        return nullptr;
    }
}

// ---- Matrices (column-major, as OpenGL keeps them) -------------------------------------------------------

using TMat = std::vector<double>;

// Column-major and row-major spellings of the identity are the same, so it needs no FromRows.
TMat Identity() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// A column-major matrix from its rows, as the formulas are written.
TMat FromRows(std::initializer_list<double> rows) {
    // The k-th value in reading order is row k / 4, column k % 4, stored at column * 4 + row:
    // Translation's x (k = 3) lands in m[12], where OpenGL keeps the translation.
    TMat m(16);
    int k = 0;
    for (double v : rows) {
        m[(k % 4) * 4 + k / 4] = v;
        ++k;
    }
    return m;
}

TMat Translation(double x, double y, double z) {
    return FromRows({1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1});
}

TMat Scaling(double x, double y, double z) {
    return FromRows({x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1});
}

// A zero axis returns the identity rather than dividing by zero. The axis is normalised first and
// the angle taken in degrees, giving the glRotate matrix: 90 degrees about z maps x to y.
TMat Rotation(double degrees, double x, double y, double z) {
    double len = std::sqrt(x * x + y * y + z * z);
    if (len == 0) return Identity();
    x /= len, y /= len, z /= len;
    double a = degrees * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a), t = 1 - c;
    return FromRows({x * x * t + c, x * y * t - z * s, x * z * t + y * s, 0, y * x * t + z * s, y * y * t + c,
                     y * z * t - x * s, 0, x * z * t - y * s, y * z * t + x * s, z * z * t + c, 0, 0, 0, 0,
                     1});
}

// The glFrustum matrix.
TMat Frustum(double l, double r, double b, double t, double n, double f) {
    return FromRows({2 * n / (r - l), 0, (r + l) / (r - l), 0, 0, 2 * n / (t - b), (t + b) / (t - b), 0, 0, 0,
                     -(f + n) / (f - n), -2 * f * n / (f - n), 0, 0, -1, 0});
}

// The glOrtho matrix; gluOrtho2D reuses it with near -1 and far 1.
TMat Ortho(double l, double r, double b, double t, double n, double f) {
    return FromRows({2 / (r - l), 0, 0, -(r + l) / (r - l), 0, 2 / (t - b), 0, -(t + b) / (t - b), 0, 0,
                     -2 / (f - n), -(f + n) / (f - n), 0, 0, 0, 1});
}

TMat Perspective(double fovy, double aspect, double n, double f) {
    // fovy * pi / 360 is half the field of view in radians, so fovy 90 gives a cotangent of 1 and
    // unit x and y scaling at aspect 1.
    double cot = 1 / std::tan(fovy * std::numbers::pi / 360);
    return FromRows(
        {cot / aspect, 0, 0, 0, 0, cot, 0, 0, 0, 0, (f + n) / (n - f), 2 * f * n / (n - f), 0, 0, -1, 0});
}

// a holds gluLookAt's nine arguments, eye, centre and up, read through .f. The rows are side, true
// up and minus the forward direction, and the result is that rotation times a translation by minus
// the eye. Zero-length vectors are left as they are by normalize.
TMat LookAt(const TRaw* a) {
    double f[3] = {a[3].f - a[0].f, a[4].f - a[1].f, a[5].f - a[2].f};
    double up[3] = {a[6].f, a[7].f, a[8].f};
    auto normalize = [](double* v) {
        double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (l != 0) v[0] /= l, v[1] /= l, v[2] /= l;
    };
    auto cross = [](const double* p, const double* q, double* out) {
        out[0] = p[1] * q[2] - p[2] * q[1];
        out[1] = p[2] * q[0] - p[0] * q[2];
        out[2] = p[0] * q[1] - p[1] * q[0];
    };
    normalize(f);
    double s[3], u[3];
    cross(f, up, s);
    normalize(s);
    cross(s, f, u);
    TMat m = FromRows({s[0], s[1], s[2], 0, u[0], u[1], u[2], 0, -f[0], -f[1], -f[2], 0, 0, 0, 0, 1});
    TMat t = Translation(-a[0].f, -a[1].f, -a[2].f);
    TMat out(16, 0.0);
    // out = m * t, indices as column * 4 + row, the same product MultTop computes.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                out[c * 4 + r] += m[k * 4 + r] * t[c * 4 + k];
    return out;
}

// Modelview 0, projection 1, texture 2; any other mode uses the modelview stack.
int StackIndex(GLenum mode) {
    return mode == GL_PROJECTION ? 1 : mode == GL_TEXTURE ? 2 : 0;
}

} // namespace

// ---- The table ------------------------------------------------------------------------------------------

std::string TGLCall::Text() const {
    // The logged form, e.g. "glEnable(GL_LIGHTING)": the C name and each argument's text joined by
    // ", ".
    std::string text = name + "(";
    for (std::size_t k = 0; k < args.size(); ++k) {
        if (k) text += ", ";
        text += args[k].text;
    }
    return text + ")";
}

// counts_ gets one slot per entry. GL_VERSION answers "1.1" and GLU_VERSION "1.3" until a test
// changes them. Each matrix stack starts with one identity so Top() never meets an empty stack.
// Installing itself as both recorder and active table means tables must be destroyed in the
// reverse order of construction.
TGLRecordingTable::TGLRecordingTable(bool log)
    : log_(log), table_(RecordingEntryPoints()), counts_(eiGlEntryCount) {
    strings_[GL_VERSION] = "1.1";
    gluStrings_[GLU_VERSION] = "1.3";
    for (auto& stack : stacks_)
        stack.push_back(Identity());
    previousRecorder_ = recorder;
    recorder = this;
    previousTable_ = SetActiveGLEntryPoints(&table_);
}

// Restores the table and recorder that were current when this one was built.
TGLRecordingTable::~TGLRecordingTable() {
    SetActiveGLEntryPoints(previousTable_);
    recorder = previousRecorder_;
}

// Only logged calls are kept, so a table built without logging answers an empty list here while
// Count still works.
std::vector<std::string> TGLRecordingTable::Texts() const {
    std::vector<std::string> texts;
    for (const TGLCall& c : calls_)
        texts.push_back(c.Text());
    return texts;
}

// Keeps log order; calls whose names are not listed are skipped.
std::vector<std::string> TGLRecordingTable::Texts(std::initializer_list<std::string> names) const {
    std::vector<std::string> texts;
    for (const TGLCall& c : calls_)
        if (std::find(names.begin(), names.end(), c.name) != names.end()) texts.push_back(c.Text());
    return texts;
}

std::vector<TGLCall> TGLRecordingTable::Named(const std::string& name) const {
    std::vector<TGLCall> out;
    for (const TGLCall& c : calls_)
        if (c.name == name) out.push_back(c);
    return out;
}

// Counts are kept whether or not logging is on. A name unknown to GLEntryIndexOf gives 0.
int TGLRecordingTable::Count(const std::string& name) const {
    int index = GLEntryIndexOf(name.c_str());
    return index < 0 ? 0 : static_cast<int>(counts_[index]);
}

long TGLRecordingTable::TotalCount() const {
    long total = 0;
    for (long c : counts_)
        total += c;
    return total;
}

// Clears the log and the counts only; matrices, enables, textures, lists and queued errors stay.
void TGLRecordingTable::Clear() {
    calls_.clear();
    std::fill(counts_.begin(), counts_.end(), 0);
}

// Answers later glGetString calls for that name.
void TGLRecordingTable::SetString(GLenum name, const std::string& value) {
    strings_[name] = value;
}
void TGLRecordingTable::SetGLUString(GLenum name, const std::string& value) {
    gluStrings_[name] = value;
}
// Answers glGet*v for pname ahead of tracked state and defaults; a float answer set for the same
// pname is looked up first.
void TGLRecordingTable::SetIntegers(GLenum pname, std::vector<GLint> values) {
    integers_[pname] = std::move(values);
}
void TGLRecordingTable::SetFloats(GLenum pname, std::vector<GLfloat> values) {
    floats_[pname] = std::move(values);
}
// Queued errors come back one per glGetError call, first in first out.
void TGLRecordingTable::QueueErrors(std::initializer_list<GLenum> errors) {
    errors_.insert(errors_.end(), errors.begin(), errors.end());
}
void TGLRecordingTable::SetEnabled(GLenum cap, bool enabled) {
    enabled_[cap] = enabled;
}
// Returned by glRenderMode when it leaves GL_SELECT.
void TGLRecordingTable::SetRenderModeResult(GLint result) {
    renderModeResult_ = result;
}
// Copied into the selection buffer when glRenderMode leaves GL_SELECT.
void TGLRecordingTable::SetSelectionRecords(std::vector<GLuint> records) {
    selectionRecords_ = std::move(records);
}

// A name GLEntryIndexOf does not know gives -1, which matches no slot, so nothing changes. table_
// is the active table by address, so the null slot is seen at once: gl::Has answers false for it.
void TGLRecordingTable::SetAbsent(const std::string& name) {
    int index = GLEntryIndexOf(name.c_str());
    ForEachGLEntry(table_, [index](int i, auto& slot) {
        if (i == index) slot = nullptr;
    });
}

// Names generated by glGenTextures and not yet deleted, in generation order.
std::vector<GLuint> TGLRecordingTable::LiveTextures() const {
    return textures_;
}

// The top matrix of the stack the current matrix mode selects.
std::vector<double>& TGLRecordingTable::Top() {
    return stacks_[StackIndex(matrixMode_)].back();
}

// Sets top = top * m, as glMultMatrix does, so the transform given last applies to vertices first.
// The product goes to a local array because a is read throughout it.
void TGLRecordingTable::MultTop(const double* m) {
    std::vector<double>& a = Top();
    double out[16] = {};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                out[c * 4 + r] += a[k * 4 + r] * m[c * 4 + k];
    a.assign(out, out + 16);
}

TGLRecordingTable::TRaw TGLRecordingTable::Record(int entry, TRaw* args, int count) {
    // The count is taken before logging, and the answer is computed whether or not logging is on,
    // so tracked state stays right in counting-only tables.
    ++counts_[entry];
    if (log_) LogCall(entry, args, count);
    return Answer(entry, args, count);
}

// GLEntryArgumentKinds gives one space-separated token per argument; each pass skips spaces and
// takes the next token. The name is copied into the call, so the log outlives nothing it points to
// except copied values and bytes.
void TGLRecordingTable::LogCall(int entry, const TRaw* args, int count) {
    TGLCall call;
    call.name = GLEntryName(entry);
    const char* kinds = GLEntryArgumentKinds(entry);
    for (int k = 0; k < count; ++k) {
        while (*kinds == ' ')
            ++kinds;
        const char* token = kinds;
        while (*kinds && *kinds != ' ')
            ++kinds;
        std::string tok(token, kinds);
        const TRaw& r = args[k];
        TGLArg arg;
        // Integers come from i; floats, doubles and pointers from f, which is 0 for pointers.
        arg.value = r.kind == rkInt ? static_cast<double>(r.i) : r.f;
        // A null pointer logs as "nullptr" before its token is looked at, so the value-reading
        // branches below never read through null; "o" and "p" print their own text instead.
        if (r.kind == rkPointer && tok != "o" && tok != "p" && !r.p) {
            arg.text = "nullptr";
        } else if (tok == "e") {
            arg.text = EnumText(r.i);
        } else if (tok == "E") {
            // "E" names a value only from 0x100 up, so small counts and sizes sharing the
            // parameter print as numbers.
            const char* name = r.i >= 0x100 ? GLEnumName(static_cast<GLenum>(r.i)) : nullptr;
            arg.text = name ? name : std::to_string(r.i);
        } else if (tok == "P") {
            const char* name = GLPrimitiveName(static_cast<GLenum>(r.i));
            arg.text = name ? name : EnumText(r.i);
        } else if (tok == "B") {
            // GL_ZERO and GL_ONE are 0 and 1, which EnumText would print as numbers or as other
            // names, so blend factors name them first.
            arg.text = r.i == GL_ZERO ? "GL_ZERO" : r.i == GL_ONE ? "GL_ONE" : EnumText(r.i);
        } else if (tok == "x") {
            arg.text = GLBitsText(static_cast<GLbitfield>(r.i));
        } else if (tok == "b") {
            arg.text = r.i == GL_TRUE ? "GL_TRUE" : r.i == GL_FALSE ? "GL_FALSE" : std::to_string(r.i);
        } else if (tok == "p") {
            arg.text = r.p ? "ptr" : "nullptr";
        } else if (tok == "o") {
            arg.text = "out";
        } else if (tok == "*P") {
            // The count comes from the pname just before this argument, so a *P token never stands
            // first.
            CopyValues(r, CountForPname(static_cast<GLenum>(args[k - 1].i)), arg);
        } else if (tok == "*C") {
            // The count is the first argument; a negative one reads nothing.
            CopyValues(r, static_cast<int>(std::max<std::int64_t>(args[0].i, 0)), arg);
        } else if (tok[0] == '*') {
            // A fixed count after the star: "*16" reads 16 values, as a 4x4 matrix needs.
            CopyValues(r, std::atoi(tok.c_str() + 1), arg);
        } else if (tok[0] == 'I' && tok.size() == 5) {
            const TRaw& w = args[tok[1] - '0'];
            const TRaw& h = args[tok[2] - '0'];
            const TRaw& f = args[tok[3] - '0'];
            const TRaw& t = args[tok[4] - '0'];
            std::size_t n =
                ImageBytes(w.i, h.i, static_cast<GLenum>(f.i), static_cast<GLenum>(t.i), unpackAlignment_);
            const auto* bytes = static_cast<const std::uint8_t*>(r.p);
            arg.bytes.assign(bytes, bytes + n);
            arg.text = "data[" + std::to_string(n) + " bytes]";
        } else {
            arg.text = NumberText(r);
        }
        call.args.push_back(std::move(arg));
    }
    calls_.push_back(std::move(call));
}

// Updates the state the table tracks and builds the return value. result starts zeroed, so entries
// not handled return 0 or nullptr, which reads as GL_NO_ERROR or GL_FALSE.
TGLRecordingTable::TRaw TGLRecordingTable::Answer(int entry, TRaw* a, int count) {
    (void)count;
    TRaw result;
    // Writes v into the caller's buffer at its element width; GLboolean outputs (elUByte) get 0 or
    // 1 and other kinds get nothing. The buffer must hold v.size() values, and a matrix answer
    // writes 16.
    auto outInts = [](const TRaw& r, const std::vector<GLint>& v) {
        for (std::size_t k = 0; k < v.size(); ++k) {
            if (r.elem == elInt)
                static_cast<GLint*>(r.p)[k] = v[k];
            else if (r.elem == elUByte)
                static_cast<GLboolean*>(r.p)[k] = v[k] != 0;
            else if (r.elem == elFloat)
                static_cast<GLfloat*>(r.p)[k] = static_cast<GLfloat>(v[k]);
            else if (r.elem == elDouble)
                static_cast<GLdouble*>(r.p)[k] = v[k];
        }
    };
    // Same as outInts for double values; integer outputs truncate, e.g. 0.9 writes 0.
    auto outDoubles = [](const TRaw& r, const std::vector<double>& v) {
        for (std::size_t k = 0; k < v.size(); ++k) {
            if (r.elem == elFloat)
                static_cast<GLfloat*>(r.p)[k] = static_cast<GLfloat>(v[k]);
            else if (r.elem == elDouble)
                static_cast<GLdouble*>(r.p)[k] = v[k];
            else if (r.elem == elInt)
                static_cast<GLint*>(r.p)[k] = static_cast<GLint>(v[k]);
            else if (r.elem == elUByte)
                static_cast<GLboolean*>(r.p)[k] = v[k] != 0;
        }
    };
    // glGet*v: a set answer first, then what the table tracks, then the driver defaults, else one 0.
    auto answerGet = [&](GLenum pname, const TRaw& out) {
        if (auto it = floats_.find(pname); it != floats_.end())
            return outDoubles(out, std::vector<double>(it->second.begin(), it->second.end()));
        if (auto it = integers_.find(pname); it != integers_.end()) return outInts(out, it->second);
        // Sizes, types and strides recorded by the gl*Pointer calls.
        if (auto it = arrayIntegers_.find(pname); it != arrayIntegers_.end())
            return outInts(out, {it->second});
        // Fixed answers of a plain OpenGL 1.1 driver, beside the tracked matrices, viewport, mode
        // and alignment.
        switch (pname) {
        case GL_VERTEX_ARRAY_SIZE:
        case GL_COLOR_ARRAY_SIZE:
        case GL_TEXTURE_COORD_ARRAY_SIZE:
            return outInts(out, {4});
        case GL_VERTEX_ARRAY_TYPE:
        case GL_NORMAL_ARRAY_TYPE:
        case GL_COLOR_ARRAY_TYPE:
        case GL_TEXTURE_COORD_ARRAY_TYPE:
            return outInts(out, {GL_FLOAT});
        case GL_MODELVIEW_MATRIX:
            return outDoubles(out, stacks_[0].back());
        case GL_PROJECTION_MATRIX:
            return outDoubles(out, stacks_[1].back());
        case GL_TEXTURE_MATRIX:
            return outDoubles(out, stacks_[2].back());
        case GL_VIEWPORT:
            return outInts(out, {viewport_[0], viewport_[1], viewport_[2], viewport_[3]});
        case GL_MATRIX_MODE:
            return outInts(out, {static_cast<GLint>(matrixMode_)});
        case GL_UNPACK_ALIGNMENT:
            return outInts(out, {unpackAlignment_});
        case GL_MAX_LIGHTS:
            return outInts(out, {8});
        case GL_MAX_TEXTURE_SIZE:
            return outInts(out, {2048});
        case GL_RED_BITS:
        case GL_GREEN_BITS:
        case GL_BLUE_BITS:
            return outInts(out, {8});
        case GL_DEPTH_BITS:
            return outInts(out, {24});
        case GL_MAX_TEXTURE_UNITS_ARB:
            return outInts(out, {4});
        default:
            return outInts(out, {0});
        }
    };
    auto find = [](std::vector<GLuint>& v, GLuint name) { return std::find(v.begin(), v.end(), name); };

    switch (entry) {
    // Errors come back first in first out; with none queued result stays 0, GL_NO_ERROR.
    case eiGlGetError:
        if (!errors_.empty()) {
            result.i = errors_.front();
            errors_.erase(errors_.begin());
        }
        break;
    // Names never set answer an empty string rather than nullptr.
    case eiGlGetString: {
        auto it = strings_.find(static_cast<GLenum>(a[0].i));
        result.p = const_cast<char*>(it != strings_.end() ? it->second.c_str() : EmptyString().c_str());
        break;
    }
    case eiGluGetString: {
        auto it = gluStrings_.find(static_cast<GLenum>(a[0].i));
        result.p = const_cast<char*>(it != gluStrings_.end() ? it->second.c_str() : EmptyString().c_str());
        break;
    }
    case eiGluErrorString:
        result.p = const_cast<char*>(GLUErrorText(static_cast<GLenum>(a[0].i)));
        break;
    // Parameters are pname, then the output pointer.
    case eiGlGetIntegerv:
    case eiGlGetBooleanv:
    case eiGlGetFloatv:
    case eiGlGetDoublev:
        answerGet(static_cast<GLenum>(a[0].i), a[1]);
        break;
    // Parameters are target or light, pname, output; the first is ignored, so every light and face
    // gets the same answer for a pname.
    case eiGlGetLightfv:
    case eiGlGetLightiv:
    case eiGlGetMaterialfv:
    case eiGlGetMaterialiv:
    case eiGlGetTexEnvfv:
    case eiGlGetTexEnviv:
    case eiGlGetTexParameterfv:
    case eiGlGetTexParameteriv:
    case eiGlGetTexGenfv:
    case eiGlGetTexGeniv:
        answerGet(static_cast<GLenum>(a[1].i), a[2]);
        break;
    // Parameters are target, level, pname, output.
    case eiGlGetTexLevelParameterfv:
    case eiGlGetTexLevelParameteriv:
        answerGet(static_cast<GLenum>(a[2].i), a[3]);
        break;
    // Capabilities never enabled or set answer false.
    case eiGlIsEnabled: {
        auto it = enabled_.find(static_cast<GLenum>(a[0].i));
        result.i = it != enabled_.end() && it->second;
        break;
    }
    case eiGlEnable:
        enabled_[static_cast<GLenum>(a[0].i)] = true;
        break;
    case eiGlDisable:
        enabled_[static_cast<GLenum>(a[0].i)] = false;
        break;
    case eiGlGenLists:
        // Returns the first of a[0].i consecutive names, or 0 when the count is not positive.
        result.i = a[0].i > 0 ? nextList_ : 0;
        for (std::int64_t k = 0; k < a[0].i; ++k)
            lists_.push_back(nextList_++);
        break;
    case eiGlDeleteLists:
        // Deletes a[1].i names from a[0].i upward; names not live are skipped.
        for (std::int64_t k = 0; k < a[1].i; ++k)
            if (auto it = find(lists_, static_cast<GLuint>(a[0].i + k)); it != lists_.end()) lists_.erase(it);
        break;
    case eiGlIsList:
        result.i = find(lists_, static_cast<GLuint>(a[0].i)) != lists_.end();
        break;
    case eiGlGenTextures:
        // Writes each new name into the caller's array and keeps it live until glDeleteTextures.
        for (std::int64_t k = 0; k < a[0].i; ++k) {
            static_cast<GLuint*>(a[1].p)[k] = nextTexture_;
            textures_.push_back(nextTexture_++);
        }
        break;
    case eiGlDeleteTextures:
        for (std::int64_t k = 0; k < a[0].i; ++k)
            if (auto it = find(textures_, static_cast<const GLuint*>(a[1].p)[k]); it != textures_.end())
                textures_.erase(it);
        break;
    case eiGlIsTexture:
        result.i = find(textures_, static_cast<GLuint>(a[0].i)) != textures_.end();
        break;
    case eiGlGenQueries:
    case eiGlGenQueriesARB:
    case eiGlGenBuffers:
    case eiGlGenBuffersARB:
        // Queries and buffers share the texture counter without being tracked, so no name from
        // this table is handed out twice.
        for (std::int64_t k = 0; k < a[0].i; ++k)
            static_cast<GLuint*>(a[1].p)[k] = nextTexture_++;
        break;
    case eiGlIsQuery:
    // Answers true for any name.
    case eiGlIsBuffer:
    case eiGlUnmapBuffer:
        result.i = GL_TRUE;
        break;
    case eiGlSelectBuffer:
        // Keeps the caller's buffer, which must stay valid until glRenderMode leaves GL_SELECT and
        // fills it.
        selectBufferSize_ = static_cast<GLsizei>(a[0].i);
        selectBuffer_ = static_cast<GLuint*>(a[1].p);
        break;
    case eiGlRenderMode:
        // Only leaving GL_SELECT returns hits; other modes return 0. With 10 records and a buffer
        // of 8, 8 are copied and -1 is returned. The new mode is stored after the answer.
        if (renderMode_ == GL_SELECT) {
            result.i = renderModeResult_;
            if (selectBuffer_) {
                std::size_t n =
                    std::min(selectionRecords_.size(), static_cast<std::size_t>(selectBufferSize_));
                std::copy_n(selectionRecords_.begin(), n, selectBuffer_);
                // Records that do not fit overflow the buffer, which OpenGL reports as -1 hits.
                if (n < selectionRecords_.size()) result.i = -1;
            }
        }
        renderMode_ = static_cast<GLenum>(a[0].i);
        break;
    case eiGlVertexPointer:
    case eiGlColorPointer:
    case eiGlTexCoordPointer: {
        const GLenum size = entry == eiGlVertexPointer  ? GL_VERTEX_ARRAY_SIZE
                            : entry == eiGlColorPointer ? GL_COLOR_ARRAY_SIZE
                                                        : GL_TEXTURE_COORD_ARRAY_SIZE;
        // Size, type, stride and pointer follow one another in the enumerants of each array but the
        // texture coordinates' pointer.
        arrayIntegers_[size] = static_cast<GLint>(a[0].i);
        arrayIntegers_[size + 1] = static_cast<GLint>(a[1].i);
        arrayIntegers_[size + 2] = static_cast<GLint>(a[2].i);
        arrayPointers_[entry == eiGlVertexPointer  ? GL_VERTEX_ARRAY_POINTER
                       : entry == eiGlColorPointer ? GL_COLOR_ARRAY_POINTER
                                                   : GL_TEXTURE_COORD_ARRAY_POINTER] = a[3].p;
        break;
    }
    // glNormalPointer has no size, so only type, stride and pointer are kept.
    case eiGlNormalPointer:
        arrayIntegers_[GL_NORMAL_ARRAY_TYPE] = static_cast<GLint>(a[0].i);
        arrayIntegers_[GL_NORMAL_ARRAY_STRIDE] = static_cast<GLint>(a[1].i);
        arrayPointers_[GL_NORMAL_ARRAY_POINTER] = a[2].p;
        break;
    case eiGlGetPointerv:
        // Arrays never given a pointer answer nullptr; a null output is left alone.
        if (a[1].p != nullptr) {
            auto it = arrayPointers_.find(static_cast<GLenum>(a[0].i));
            *static_cast<void**>(a[1].p) = it != arrayPointers_.end() ? it->second : nullptr;
        }
        break;
    case eiGlPixelStorei:
        // Only the unpack alignment is tracked; image logging and gluScaleImage's input rows use
        // it.
        if (a[0].i == GL_UNPACK_ALIGNMENT) unpackAlignment_ = static_cast<GLint>(a[1].i);
        break;
    case eiGlViewport:
        for (int k = 0; k < 4; ++k)
            viewport_[k] = static_cast<GLint>(a[k].i);
        break;
    case eiGlReadPixels: {
        std::size_t n =
            ImageBytes(a[2].i, a[3].i, static_cast<GLenum>(a[4].i), static_cast<GLenum>(a[5].i), 4);
        if (a[6].p) std::memset(a[6].p, 0, n);
        break;
    }
    case eiGlMatrixMode:
        matrixMode_ = static_cast<GLenum>(a[0].i);
        break;
    case eiGlPushMatrix: {
        auto& stack = stacks_[StackIndex(matrixMode_)];
        stack.push_back(stack.back());
        break;
    }
    case eiGlPopMatrix: {
        auto& stack = stacks_[StackIndex(matrixMode_)];
        // The last matrix is never popped; the underflow is queued for the next glGetError
        // instead.
        if (stack.size() > 1)
            stack.pop_back();
        else
            errors_.push_back(GL_STACK_UNDERFLOW);
        break;
    }
    case eiGlLoadIdentity:
        Top() = Identity();
        break;
    case eiGlLoadMatrixf:
    case eiGlLoadMatrixd: {
        TGLArg values;
        // CopyValues reads 16 floats or doubles by the pointer's kind and widens them, so both
        // variants share one path.
        CopyValues(a[0], 16, values);
        Top() = values.values;
        break;
    }
    case eiGlMultMatrixf:
    case eiGlMultMatrixd: {
        TGLArg values;
        CopyValues(a[0], 16, values);
        MultTop(values.values.data());
        break;
    }
    case eiGlTranslatef:
    case eiGlTranslated:
        // .f holds the value for both the float and the double variants.
        MultTop(Translation(a[0].f, a[1].f, a[2].f).data());
        break;
    case eiGlScalef:
    case eiGlScaled:
        MultTop(Scaling(a[0].f, a[1].f, a[2].f).data());
        break;
    case eiGlRotatef:
    case eiGlRotated:
        MultTop(Rotation(a[0].f, a[1].f, a[2].f, a[3].f).data());
        break;
    case eiGlFrustum:
        MultTop(Frustum(a[0].f, a[1].f, a[2].f, a[3].f, a[4].f, a[5].f).data());
        break;
    case eiGlOrtho:
        MultTop(Ortho(a[0].f, a[1].f, a[2].f, a[3].f, a[4].f, a[5].f).data());
        break;
    case eiGluOrtho2D:
        MultTop(Ortho(a[0].f, a[1].f, a[2].f, a[3].f, -1, 1).data());
        break;
    case eiGluPerspective:
        MultTop(Perspective(a[0].f, a[1].f, a[2].f, a[3].f).data());
        break;
    case eiGluLookAt:
        MultTop(LookAt(a).data());
        break;
    case eiGluPickMatrix: {
        const GLint* vp = static_cast<const GLint*>(a[4].p);
        double x = a[0].f, y = a[1].f, dx = a[2].f, dy = a[3].f;
        // A non-positive pick region leaves the matrix unchanged. With viewport {0, 0, 100, 100},
        // x = y = 50 and dx = dy = 10, the translation is 0 and the scale 10, so the region around
        // the centre fills the view.
        if (dx <= 0 || dy <= 0) break;
        MultTop(Translation((vp[2] - 2 * (x - vp[0])) / dx, (vp[3] - 2 * (y - vp[1])) / dy, 0).data());
        MultTop(Scaling(vp[2] / dx, vp[3] / dy, 1).data());
        break;
    }
    case eiGluScaleImage: {
        // Nearest sampling of byte images, so code that scales through GLU gets defined pixels back.
        GLenum format = static_cast<GLenum>(a[0].i);
        // Parameters are format, input width and height, input type and data, output width and
        // height, output type and data; anything but unsigned bytes on both sides leaves the
        // output untouched.
        std::int64_t wi = a[1].i, hi = a[2].i, wo = a[5].i, ho = a[6].i;
        int comps = ComponentsOf(format);
        if (a[3].i != GL_UNSIGNED_BYTE || a[7].i != GL_UNSIGNED_BYTE || wi <= 0 || hi <= 0 || wo <= 0 ||
            ho <= 0)
            break;
        // Input rows use the unpack alignment, output rows alignment 4. Source pixels are picked
        // by x * wi / wo: scaling width 4 to 2 takes columns 0 and 2.
        std::size_t inRow = ImageBytes(wi, 1, format, GL_UNSIGNED_BYTE, unpackAlignment_);
        std::size_t outRow = ImageBytes(wo, 1, format, GL_UNSIGNED_BYTE, 4);
        const auto* in = static_cast<const std::uint8_t*>(a[4].p);
        auto* out = static_cast<std::uint8_t*>(a[8].p);
        for (std::int64_t y = 0; y < ho; ++y)
            for (std::int64_t x = 0; x < wo; ++x)
                for (int c = 0; c < comps; ++c)
                    out[y * outRow + x * comps + c] = in[(y * hi / ho) * inRow + (x * wi / wo) * comps + c];
        break;
    }
    case eiGluProject:
    case eiGluUnProject:
        // The window coordinates or object coordinates (outputs a[6] to a[8]) all come back 0,
        // with GL_TRUE for success.
        for (int k = 6; k < 9; ++k)
            *static_cast<GLdouble*>(a[k].p) = 0;
        result.i = GL_TRUE;
        break;
    default:
        break;
    }
    return result;
}
