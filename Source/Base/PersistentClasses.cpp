// Persistence helpers: little-endian float blocks and the object-reference list.
#include "Source/Base/PersistentClasses.h"

#include <cstdint>
#include <cstring>
#include <vector>

void ReadFloatsLE(TStream& stream, float* values, int count) {
    // The whole block is read before any value is touched, so a short block leaves them as they were.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * 4);
    stream.ReadBuffer(bytes.data(), bytes.size());
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* b = &bytes[static_cast<std::size_t>(i) * 4];
        // Lowest byte first: bytes 00 00 80 3F give bits 0x3F800000, which the copy below turns
        // into 1.0f whatever the host byte order.
        const std::uint32_t bits =
            static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
            (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
        std::memcpy(&values[i], &bits, sizeof bits);
    }
}

void WriteFloatsLE(TStream& stream, const float* values, int count) {
    for (int i = 0; i < count; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &values[i], sizeof bits);
        // Mirrors the reader: lowest byte first, one four-byte write per value.
        const std::uint8_t b[4] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                                   static_cast<std::uint8_t>(bits >> 16),
                                   static_cast<std::uint8_t>(bits >> 24)};
        stream.WriteBuffer(b, sizeof b);
    }
}

// ---- TPersistentObjectList
// ---------------------------------------------------------------------------------

void TPersistentObjectList::CheckIndex(int index) const {
    // Valid indices run from 0 to Count - 1; on an empty list every index fails, so First and Last
    // raise there too.
    if (index < 0 || index >= Count()) throw EListError(Format("List index out of bounds (%d)", index));
}

TObject* TPersistentObjectList::Items(int index) const {
    CheckIndex(index);
    return items_[static_cast<std::size_t>(index)];
}

void TPersistentObjectList::SetItems(int index, TObject* item) {
    CheckIndex(index);
    items_[static_cast<std::size_t>(index)] = item;
}

int TPersistentObjectList::Add(TObject* item) {
    items_.push_back(item);
    // The new item's index is the old count; duplicates are allowed.
    return Count() - 1;
}

void TPersistentObjectList::Insert(int index, TObject* item) {
    // Unlike CheckIndex this accepts index == Count, which appends.
    if (index < 0 || index > Count()) throw EListError(Format("List index out of bounds (%d)", index));
    items_.insert(items_.begin() + index, item);
}

void TPersistentObjectList::Delete(int index) {
    CheckIndex(index);
    items_.erase(items_.begin() + index);
}

// Only the first occurrence goes; with none, the list is left unchanged and -1 returned.
int TPersistentObjectList::Remove(TObject* item) {
    const int index = IndexOf(item);
    if (index >= 0) Delete(index);
    return index;
}

int TPersistentObjectList::IndexOf(TObject* item) const {
    for (int i = 0; i < Count(); ++i)
        if (items_[static_cast<std::size_t>(i)] == item) return i;
    return -1;
}

void TPersistentObjectList::Exchange(int index1, int index2) {
    CheckIndex(index1);
    CheckIndex(index2);
    std::swap(items_[static_cast<std::size_t>(index1)], items_[static_cast<std::size_t>(index2)]);
}

void TPersistentObjectList::Clear() {
    items_.clear();
}

void TPersistentObjectList::SetCapacity(int capacity) {
    if (capacity > Capacity()) items_.reserve(static_cast<std::size_t>(capacity));
}

void TPersistentObjectList::Sort(const TObjectListSortCompare& compare) {
    if (Count() > 1) QuickSort(0, Count() - 1, compare);
}

void TPersistentObjectList::QuickSort(int lo, int hi, const TObjectListSortCompare& compare) {
    // Example with ascending integer keys 3, 1, 2: pivot 1 swaps to 1, 3, 2; the loop then takes
    // positions 1 to 2, whose pivot 3 swaps to 1, 2, 3.
    while (lo < hi) {
        int i = lo, j = hi;
        // The pivot is held as a reference value, so swaps below that move its slot do not change
        // it.
        TObject* pivot = items_[static_cast<std::size_t>((lo + hi) / 2)];
        do {
            // Scans stop on any item equal to the pivot, so equal keys are swapped too and can
            // change places.
            while (compare(items_[static_cast<std::size_t>(i)], pivot) < 0)
                ++i;
            while (compare(items_[static_cast<std::size_t>(j)], pivot) > 0)
                --j;
            if (i <= j) {
                std::swap(items_[static_cast<std::size_t>(i)], items_[static_cast<std::size_t>(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
        // Recurses on the left part only and loops on the right one by moving lo, so one side of
        // each split takes no stack frame.
        if (lo < j) QuickSort(lo, j, compare);
        lo = i;
    }
}

void TPersistentObjectList::CopyFrom(const TPersistent& source) {
    if (const auto* list = dynamic_cast<const TPersistentObjectList*>(&source)) {
        // Copies the references, not the objects they point to; copying from itself changes
        // nothing.
        if (list != this) items_ = list->items_;
        return;
    }
    TPersistent::CopyFrom(source);
}
