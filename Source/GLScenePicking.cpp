// Picking: the pick list and its orders, and the buffer's selection pass (ObjectAt, ObjectsInRect,
// SelectObjects) with its growing hit buffer.
#include "Source/GLScenePicking.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "Source/Base/XOpenGL.h"
#include "Source/GLPickGeometry.h"
#include "Source/GLSceneBuffer.h"
#include "Source/GLSceneCamera.h"
#include "Source/GLSceneObjects.h"
#include "Source/GLSceneRoot.h"
#include "Source/GLSelectionGeometry.h"
#include "Source/OpenGLEntryPoints.h"
#include "Toolkit/ScopeGuard.h"

namespace {

int Sign(float d) {
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

// Case-insensitive in ASCII only, so that the order does not depend on the process's locale.
int CompareNames(const TGLBaseSceneObject* a, const TGLBaseSceneObject* b) {
    static const std::string none;
    const std::string& x = a != nullptr ? a->Name() : none;
    const std::string& y = b != nullptr ? b->Name() : none;
    const std::size_t n = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int cx = std::tolower(static_cast<unsigned char>(x[i]));
        const int cy = std::tolower(static_cast<unsigned char>(y[i]));
        if (cx != cy) return cx < cy ? -1 : 1;
    }
    return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
}

// A window depth of the hit records (0 .. 2^32 - 1) as 0 .. 1. The top bit is dropped first, so that
// the quotient of the largest value is exactly 1.
float HitDepth(GLuint z) {
    return static_cast<float>(static_cast<long double>(z >> 1) / 2147483647.0L);
}

// The most entries the hit buffer may grow to (16 MiB, room for a million hits). A driver that still
// reports an overflow then is not going to stop, and doubling further would only exhaust memory.
constexpr std::int64_t kMaxHitEntries = std::int64_t{1} << 22;

} // namespace

// ---- Pick list --------------------------------------------------------------------------------------------

TGLPickList::TGLPickList(TPickOrder order) : order_(order) {}

TGLPickList::~TGLPickList() {
    TGLPickList::Clear();
}

void TGLPickList::AddHit(TGLBaseSceneObject* object, const TPickSubObjects& names, float nearDepth,
                         float farDepth) {
    auto record = std::make_unique<TPickRecord>();
    record->HitTarget = object;
    record->HitNames = names;
    record->NearDepth = nearDepth;
    record->FarDepth = farDepth;
    Add(record.get());
    record.release();
    if (order_ != poNone) SortHits();
}

TPickRecord& TGLPickList::Hit(int index) const {
    return *static_cast<TPickRecord*>(Items(index));
}

void TGLPickList::Clear() {
    for (int i = 0; i < Count(); ++i)
        delete static_cast<TPickRecord*>(Items(i));
    TPersistentObjectList::Clear();
}

void TGLPickList::CopyFrom(const TPersistent& source) {
    // Only records can come in: the list frees what it holds.
    const auto* other = dynamic_cast<const TGLPickList*>(&source);
    if (other == nullptr) {
        TPersistent::CopyFrom(source);
        return;
    }
    if (other == this) return;
    Clear();
    SetCapacity(other->Count());
    for (int i = 0; i < other->Count(); ++i) {
        auto record = std::make_unique<TPickRecord>(other->Hit(i));
        Add(record.get());
        record.release();
    }
}

void TGLPickList::SortHits() {
    switch (order_) {
    case poNone:
        return;
    case poByName:
        Sort([](TObject* a, TObject* b) {
            return CompareNames(static_cast<TPickRecord*>(a)->HitTarget,
                                static_cast<TPickRecord*>(b)->HitTarget);
        });
        return;
    case poByNearDepth:
        Sort([](TObject* a, TObject* b) {
            return Sign(static_cast<TPickRecord*>(a)->NearDepth - static_cast<TPickRecord*>(b)->NearDepth);
        });
        return;
    case poByFarDepth:
        Sort([](TObject* a, TObject* b) {
            return Sign(static_cast<TPickRecord*>(a)->FarDepth - static_cast<TPickRecord*>(b)->FarDepth);
        });
        return;
    }
}

// ---- The buffer's selection pass --------------------------------------------------------------------------

TGLBaseSceneObject* TGLSceneBuffer::ObjectAt(std::int32_t x, std::int32_t y) {
    const std::unique_ptr<TGLPickList> list = ObjectsInRect(TRect{x - 1, y - 1, x + 1, y + 1}, 64);
    return list->Count() > 0 ? list->HitObject(0) : nullptr;
}

std::unique_ptr<TGLPickList> TGLSceneBuffer::ObjectsInRect(const TRect& rect, std::int32_t guess) {
    auto list = std::make_unique<TGLPickList>(poByNearDepth);
    SelectObjects(rect, *list, guess);
    return list;
}

void TGLSceneBuffer::PrepareSelection() {
    if (selectionPrepared_ || context_ == nullptr || camera_ == nullptr || rendering_) return;
    selectionPrepared_ = true;
    TGLPickList dropped(poNone);
    // The whole view: every object in sight has its geometry taken.
    const TRect view{0, 0, viewport_.Width, viewport_.Height};
    if (pickMethod_ == pmGeometry && PickFromGeometry(view, dropped)) return;
    const std::int32_t x = viewport_.Width / 2, y = viewport_.Height / 2;
    SelectionPass(TRect{x - 1, y - 1, x + 1, y + 1}, dropped, 64);
}

namespace {

// Records: name count c, near depth, far depth, then c names. A count that would run past the entries
// ends the reading: OpenGL never writes one, and reading on would leave the buffer.
void ReadHitRecords(const GLuint* entry, std::int64_t entries, GLint hits, const TGLScene* scene,
                    TGLPickList& list) {
    list.Clear();
    list.SetCapacity(hits);
    std::int64_t i = 0;
    for (GLint h = 0; h < hits && entries - i >= 3; ++h) {
        const GLuint count = entry[i];
        if (count > entries - i - 3) break;
        const GLuint* names = entry + i + 3;
        TGLBaseSceneObject* object =
            count > 0 && scene != nullptr ? scene->ObjectOfSelectionName(names[0]) : nullptr;
        TPickSubObjects subNames;
        for (GLuint k = 1; k < count; ++k)
            subNames.push_back(static_cast<std::int32_t>(names[k]));
        list.AddHit(object, subNames, HitDepth(entry[i + 1]), HitDepth(entry[i + 2]));
        i += 3 + static_cast<std::int64_t>(count);
    }
}

} // namespace

void TGLSceneBuffer::SelectObjects(const TRect& rect, TGLPickList& list, std::int32_t guess) {
    // Nothing to draw: no hits, and the list stays as it was.
    if (camera_ == nullptr || context_ == nullptr) return;
    Assert(!rendering_, "Already rendering");
    if (pickMethod_ == pmGeometry && PickFromGeometry(rect, list)) return;
    SelectionPass(rect, list, guess);
}

bool TGLSceneBuffer::PickFromGeometry(const TRect& rect, TGLPickList& list) {
    // The same steps as a selection pass, with OpenGL's part played by the geometry pick's table: no
    // context is made current and nothing reaches the driver.
    rendering_ = true;
    TFinally notRendering([this] { EndPass(); });
    TFinally restoreProjection([this, saved = projectionMatrix_] { projectionMatrix_ = saved; });
    // The traversal tells the state cache what it sends; none of it reaches OpenGL here.
    TFinally restoreCache([this, saved = *stateCache_] { *stateCache_ = saved; });
    TGLScene* scene = camera_->Scene();
    std::vector<GLuint> records;
    GLint hits = 0;
    try {
        TGeometryPick pick(stateCache_->IsStateEnabled(gsCullFace), viewport_.Width, viewport_.Height);
        activePickGeometry_ = &pick;
        TFinally inactive([this] { activePickGeometry_ = nullptr; });
        RouteTexCoordsToNull();
        targetDPI_ = screenDPI_;
        SetupMatrices(viewport_, targetDPI_, &rect);
        gl::InitNames();
        gl::PushName(0);
        if (scene != nullptr) scene->RenderForBuffer(*this, viewport_.Width, viewport_.Height, rpSelect);
        // Taken away during the pick, as for a selection pass: no hits, the list left as it was.
        if (context_ == nullptr) return true;
        hits = pick.Finish();
        records = pick.Records();
    } catch (const TNeedsSelectionPass&) {
        return false;
    }
    ReadHitRecords(records.data(), static_cast<std::int64_t>(records.size()), hits, scene, list);
    return true;
}

void TGLSceneBuffer::SelectionPass(const TRect& rect, TGLPickList& list, std::int32_t guess) {
    ++selectionPasses_;
    rendering_ = true;
    TFinally notRendering([this] { EndPass(); });
    const auto current = CurrentForPass();
    RestoreLostContextStates();
    TFinally restoreProjection([this, saved = projectionMatrix_] { projectionMatrix_ = saved; });
    std::unique_ptr<GLuint[]> hitBuffer;
    bool selecting = false;
    // A pass that failed half-way would leave OpenGL in selection mode, writing later hits into the freed
    // hit buffer and drawing nothing: it goes back to rendering before the buffer goes.
    TFinally leaveSelection([this, &selecting] {
        if (!selecting || context_ == nullptr) return;
        selecting = false;
        gl::RenderMode(GL_RENDER);
    });

    RouteTexCoordsToNull();
    targetDPI_ = screenDPI_;
    SetupMatrices(viewport_, targetDPI_, &rect);
    const TSelectionGeometry immediateFromClientMemory;
    TGLScene* scene = camera_->Scene();
    // Doubled before the first pass; never so large that the first doubling passes the limit.
    std::int64_t n = std::clamp<std::int64_t>(guess, 8, kMaxHitEntries / 8);
    std::int64_t entries = 0;
    GLint hits = 0;
    do {
        n *= 2;
        if (4 * n > kMaxHitEntries) throw Exception("Too many hits for the selection buffer");
        entries = 4 * n;
        hitBuffer.reset();
        // 16 n + 128 bytes: the entries OpenGL may fill and some room behind them.
        hitBuffer = std::make_unique<GLuint[]>(static_cast<std::size_t>(entries) + 32);
        gl::SelectBuffer(static_cast<GLsizei>(entries), hitBuffer.get());
        gl::RenderMode(GL_SELECT);
        selecting = true;
        gl::InitNames();
        gl::PushName(0);
        targetDPI_ = screenDPI_;
        if (scene != nullptr) scene->RenderForBuffer(*this, viewport_.Width, viewport_.Height, rpSelect);
        // Taken away during the pass: no hits, the list left as it was.
        if (context_ == nullptr) return;
        gl::Flush();
        hits = gl::RenderMode(GL_RENDER);
        selecting = false;
    } while (hits < 0);
    ReadHitRecords(hitBuffer.get(), entries, hits, scene, list);
}
