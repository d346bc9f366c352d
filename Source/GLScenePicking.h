// Picking: the hits of a selection pass as a list of pick records (object, further names, depth range),
// kept in one of four orders. The buffer's ObjectAt, ObjectsInRect and SelectObjects fill it
// (GLScenePicking.cpp).
#pragma once

#include "Source/Base/PersistentClasses.h"

#include <cstdint>
#include <vector>

class TGLBaseSceneObject;

enum TPickOrder { poNone, poByName, poByNearDepth, poByFarDepth };

// The names a hit record holds below its first one, in record order.
using TPickSubObjects = std::vector<std::int32_t>;

// One hit.
class TPickRecord : public TObject {
    TABLETS_CLASS(TPickRecord)
public:
    // The object whose name was loaded when the hit was recorded; none for a name that stands for no
    // object (0, or an object that has left the scene).
    TGLBaseSceneObject* HitTarget = nullptr;
    TPickSubObjects HitNames;
    // Window depths, 0 (near plane) to 1 (far plane).
    float NearDepth = 0;
    float FarDepth = 0;
};

// A list of hits that owns its records: clearing or freeing the list frees them. Every AddHit sorts the
// whole list again, unless the order is poNone. The objects are plain references: a list is meant to be
// read right after the pick that filled it.
class TGLPickList : public TPersistentObjectList {
    TABLETS_CLASS(TGLPickList)
public:
    explicit TGLPickList(TPickOrder order);
    ~TGLPickList() override;

    TPickOrder SortOrder() const { return order_; }
    // Appends a record with a copy of `names`, then sorts.
    void AddHit(TGLBaseSceneObject* object, const TPickSubObjects& names, float nearDepth, float farDepth);
    // Hit `index` (0-based); out of range raises the list's "List index out of bounds (%d)".
    TPickRecord& Hit(int index) const;
    TGLBaseSceneObject* HitObject(int index) const { return Hit(index).HitTarget; }
    void Clear() override;
    // From another pick list: copies of its records, in its order (the own order is kept, the records
    // are not sorted again).
    void CopyFrom(const TPersistent& source) override;

private:
    // Only records made by AddHit may enter, and only Clear frees them: the base's ways of adding,
    // replacing and taking out single items are closed.
    using TPersistentObjectList::Add;
    using TPersistentObjectList::Delete;
    using TPersistentObjectList::Insert;
    using TPersistentObjectList::Remove;
    using TPersistentObjectList::SetItems;

    void SortHits();

    TPickOrder order_;
};
