// The loader of the OpenGL and GLU entry-point table.
#include "Source/OpenGLEntryPoints.h"

#include <cstring>
#include <mutex>
#include <type_traits>

#include "Source/OpenGLLibrary.h"

namespace {

enum TGLEntryKind { ekGL11, ekGLLATER, ekGLU };

// One row per entry, built from TABLETS_GL_ENTRY_POINTS; the loaders read row i for slot i of
// ForEachGLEntry, so row order must follow the slot order.
struct TEntryInfo {
    const char* name;
    const char* kinds;
    TGLEntryKind kind;
};

#define TABLETS_GL_INFO(kind, ret, name, params, args, fmt)                                                  \
    {TABLETS_GL_STR(TABLETS_GL_NAME(kind, name)), fmt, ek##kind},
const TEntryInfo entryInfo[] = {TABLETS_GL_ENTRY_POINTS(TABLETS_GL_INFO)};
#undef TABLETS_GL_INFO
// Guards that every entry index has exactly one row.
static_assert(sizeof(entryInfo) / sizeof(entryInfo[0]) == eiGlEntryCount);

TGLEntryPoints realTable;
bool opened = false;
bool loaded = false;
std::once_flag loadOnce;

template <typename F> F SymbolAs(void* symbol) {
    return reinterpret_cast<F>(symbol);
}

// Fills only GLLATER slots, through OpenGLProcAddress; other slots are left as they are, so this
// can run again later without touching them.
void LoadLater(TGLEntryPoints& table) {
    ForEachGLEntry(table, [](int i, auto& slot) {
        if (entryInfo[i].kind == ekGLLATER)
            slot = SymbolAs<std::remove_reference_t<decltype(slot)>>(OpenGLProcAddress(entryInfo[i].name));
    });
}

void Load() {
    opened = opengl_library::Open();
    if (!opened) return;
    bool complete = true;
    // GL11 and GLU slots come from library symbols. A missing one is still stored as null but
    // makes loaded false, while missing GLLATER entries never affect loaded.
    ForEachGLEntry(realTable, [&](int i, auto& slot) {
        if (entryInfo[i].kind == ekGLLATER) return;
        void* symbol = entryInfo[i].kind == ekGLU ? opengl_library::GLUSymbol(entryInfo[i].name)
                                                  : opengl_library::GLSymbol(entryInfo[i].name);
        complete &= symbol != nullptr;
        slot = SymbolAs<std::remove_reference_t<decltype(slot)>>(symbol);
    });
    LoadLater(realTable);
    loaded = complete;
}

} // namespace

namespace gl_detail {
TGLEntryPoints* active = &realTable;
}

const char* GLEntryName(int index) {
    // An out-of-range index returns "" rather than reading past the table.
    return index >= 0 && index < eiGlEntryCount ? entryInfo[index].name : "";
}

const char* GLEntryArgumentKinds(int index) {
    return index >= 0 && index < eiGlEntryCount ? entryInfo[index].kinds : "";
}

// Linear search by exact name; -1 when nothing matches.
int GLEntryIndexOf(const char* name) {
    for (int i = 0; i < eiGlEntryCount; ++i)
        if (std::strcmp(entryInfo[i].name, name) == 0) return i;
    return -1;
}

bool LoadOpenGL() {
    // Load runs at most once, so a failed load is never retried and later calls return the same
    // result.
    std::call_once(loadOnce, Load);
    return loaded;
}

void ReloadLaterGLEntryPoints() {
    // Skipped when the library never opened.
    if (opened) LoadLater(realTable);
}

void* OpenGLLibrarySymbol(const char* name) {
    return opengl_library::GLSymbol(name);
}

void* OpenGLProcAddress(const char* name) {
    return opengl_library::ProcAddress(name);
}

TGLEntryPoints& RealGLEntryPoints() {
    return realTable;
}

TGLEntryPoints& ActiveGLEntryPoints() {
    return *gl_detail::active;
}

// Returns the previous table so a caller can restore it.
TGLEntryPoints* SetActiveGLEntryPoints(TGLEntryPoints* table) {
    TGLEntryPoints* previous = gl_detail::active;
    gl_detail::active = table;
    return previous;
}
