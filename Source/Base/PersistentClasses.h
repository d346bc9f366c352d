// Persistence helpers of the engine: the little-endian float blocks of raw stored properties, and the
// plain list of object references that richer lists (the pick list) build on.
#pragma once

#include "Toolkit/Classes.h"

#include <functional>
#include <vector>

// Raw stored properties hold float32 values little-endian, so that stored content means the same on
// every machine. Reading fails with the stream's "Stream read error" when the block is short, and then
// leaves every value as it was.
void ReadFloatsLE(TStream& stream, float* values, int count);
void WriteFloatsLE(TStream& stream, const float* values, int count);

// Compares two list items: negative, zero or positive.
using TObjectListSortCompare = std::function<int(TObject* a, TObject* b)>;

// An ordered list of object references. It owns nothing; derived lists that own their items free them
// in an override of Clear and in their destructor.
class TPersistentObjectList : public TPersistent {
    TABLETS_CLASS(TPersistentObjectList)
public:
    TPersistentObjectList() = default;
    TPersistentObjectList(const TPersistentObjectList&) = delete;
    TPersistentObjectList& operator=(const TPersistentObjectList&) = delete;

    int Count() const { return static_cast<int>(items_.size()); }
    // Raises EListError "List index out of bounds (%d)" outside 0 .. Count - 1.
    TObject* Items(int index) const;
    void SetItems(int index, TObject* item);
    TObject* First() const { return Items(0); }
    TObject* Last() const { return Items(Count() - 1); }

    int Add(TObject* item);
    void Insert(int index, TObject* item);
    void Delete(int index);
    // Removes the first occurrence; answers its former index, or -1.
    int Remove(TObject* item);
    int IndexOf(TObject* item) const;
    void Exchange(int index1, int index2);
    virtual void Clear();

    int Capacity() const { return static_cast<int>(items_.capacity()); }
    void SetCapacity(int capacity);

    // The classic in-place quicksort (middle pivot, two converging indices). Items with equal keys come
    // out in the order it leaves them, which callers that sort hits rely on being reproducible.
    void Sort(const TObjectListSortCompare& compare);

    // From another TPersistentObjectList: the same references in the same order.
    void CopyFrom(const TPersistent& source) override;

private:
    void CheckIndex(int index) const;
    void QuickSort(int lo, int hi, const TObjectListSortCompare& compare);

    std::vector<TObject*> items_;
};
