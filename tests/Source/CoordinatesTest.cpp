// Change-reporting coordinates and the report chain: who hears about a change, the kind checks, the
// raw stored form, copies, and the object-reference list.
#include "Source/Base/PersistentClasses.h"
#include "Source/GLMisc.h"
#include "tests/Source/CoreTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Records the senders of the reports it receives.
class TRecordingObject : public TGLUpdateAbleObject {
    TABLETS_CLASS(TRecordingObject)
public:
    using TGLUpdateAbleObject::TGLUpdateAbleObject;
    // Each sender is kept in arrival order. The override records the sender and then calls the
    // base, so the usual chain (owner first, then callback) still runs and a test can check both.
    std::vector<TObject*> reports;
    void ReportChange(TObject* sender) override {
        reports.push_back(sender);
        TGLUpdateAbleObject::ReportChange(sender);
    }
};

// This is the same recording as TRecordingObject, for the component branch of the chain. The base
// call lets the report climb on to the owner component, which is why top sees what middle passed
// up.
class TRecordingComponent : public TGLUpdateAbleComponent {
    TABLETS_CLASS(TRecordingComponent)
public:
    using TGLUpdateAbleComponent::TGLUpdateAbleComponent;
    std::vector<TObject*> reports;
    void ReportChange(TObject* sender) override {
        reports.push_back(sender);
        TGLUpdateAbleComponent::ReportChange(sender);
    }
};

// Both hooks only record or count and never call their bases, so a test can see which of the two a
// coordinate change reaches.
class TCoordsOwner : public TGLCoordinatesUpdateAbleComponent {
    TABLETS_CLASS(TCoordsOwner)
public:
    using TGLCoordinatesUpdateAbleComponent::TGLCoordinatesUpdateAbleComponent;
    std::vector<TGLCoordinates*> modified;
    int reports = 0;
    void CoordinatesModified(TGLCoordinates* coords) override { modified.push_back(coords); }
    void ReportChange(TObject*) override { ++reports; }
};

// Builds a byte block from int literals, narrowing each to uint8_t, so values above 0x7F can be
// written without a cast at each call site.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> b;
    for (int v : values)
        b.push_back(static_cast<std::uint8_t>(v));
    return b;
}

TEST(ReportChain, ObjectsReportToTheirOwnerThenCallTheCallback) {
    TRecordingObject owner(nullptr);
    TGLCoordinates coords(&owner, {0, 0, 0, 1}, ckPoint);
    int callbacks = 0;
    // The callback checks that the owner's list already holds one entry, which pins the order: the
    // owner hears first, the callback second.
    coords.SetChangeCallback([&](TObject* sender) {
        EXPECT_EQ(&coords, sender);
        // The owner has heard first.
        EXPECT_EQ(1u, owner.reports.size());
        ++callbacks;
    });
    coords.SetX(0); // an unchanged value still reports
    EXPECT_EQ(std::vector<TObject*>{&coords}, owner.reports);
    EXPECT_EQ(1, callbacks);
    EXPECT_EQ(&owner, coords.GetOwner());
}

TEST(ReportChain, WithoutOwnerNothingHappensNotEvenTheCallback) {
    TGLCoordinates coords(nullptr, {0, 0, 1, 0}, ckVector);
    bool called = false;
    coords.SetChangeCallback([&](TObject*) { called = true; });
    // With no owner, neither SetY nor Normalize reaches the callback, yet both still change the
    // stored value.
    coords.SetY(5);
    coords.Normalize();
    EXPECT_FALSE(called);
    // After SetY(5) the vector is (0, 5, 1, 0), with length sqrt(25 + 1) = sqrt(26), so
    // normalizing gives (0, 5/sqrt(26), 1/sqrt(26), 0).
    const float n = 1 / std::sqrt(26.0f);
    EXPECT_TRUE(VecNear(coords.Value(), {0, 5 * n, n, 0}));
}

TEST(ReportChain, ComponentsReportToOwnerComponentsOnly) {
    TRecordingComponent top(nullptr);
    TRecordingComponent middle(&top);
    TGLUpdateAbleComponent leaf(&middle);
    // The leaf's report reaches middle with the leaf as sender, but top receives &middle, so each
    // component passes itself up as the sender.
    leaf.ReportChange(&leaf);
    EXPECT_EQ(std::vector<TObject*>{&leaf}, middle.reports);
    EXPECT_EQ(std::vector<TObject*>{&middle}, top.reports);
    // An object owned by a component reports to it.
    TGLCoordinates coords(&top, {}, ckFree);
    coords.SetZ(1);
    EXPECT_EQ(&coords, top.reports.back());
}

TEST(ReportChain, CoordinatesOfASceneNodeOnlyCallCoordinatesModified) {
    TCoordsOwner owner(nullptr);
    TGLCoordinates coords(&owner, {0, 0, 0, 1}, ckPoint);
    bool called = false;
    coords.SetChangeCallback([&](TObject*) { called = true; });
    // The owner overrides CoordinatesModified, and the change goes there alone: ReportChange is
    // never called and the change callback stays silent.
    coords.SetPoint(1, 2, 3);
    EXPECT_EQ(std::vector<TGLCoordinates*>{&coords}, owner.modified);
    EXPECT_EQ(0, owner.reports);
    EXPECT_FALSE(called);
}

TEST(Coordinates, KindChecksRefuseBeforeChangingAnything) {
    TRecordingObject owner(nullptr);
    TGLCoordinates point(&owner, {1, 2, 3, 1}, ckPoint);
    TGLCoordinates vector(&owner, {0, 0, 1, 0}, ckVector);
    // The try form checks the exception's message as well as its type; the EXPECT_THROW lines
    // below check the type only.
    try {
        point.SetVector(4, 5, 6);
        FAIL() << "SetVector on a point";
    } catch (const EAssertionFailed& e) {
        EXPECT_STREQ("Assertion failure", e.what());
    }
    EXPECT_THROW(point.SetVector(4, 5, 6, 0), EAssertionFailed);
    EXPECT_THROW(vector.SetPoint(4, 5, 6), EAssertionFailed);
    // Both values are unchanged and the owner heard nothing, which shows the kind check refuses
    // before anything is stored or reported.
    EXPECT_EQ((THomogVec4{1, 2, 3, 1}), point.Value());
    EXPECT_EQ((THomogVec4{0, 0, 1, 0}), vector.Value());
    EXPECT_TRUE(owner.reports.empty());
    // A free holder takes both.
    TGLCoordinates free(nullptr, {}, ckFree);
    free.SetPoint(1, 2, 3);
    EXPECT_EQ((THomogVec4{1, 2, 3, 1}), free.Value());
    // A free holder keeps the w it is given, here 7, with no forcing by kind.
    free.SetVector(1, 2, 3, 7);
    EXPECT_EQ((THomogVec4{1, 2, 3, 7}), free.Value());
}

TEST(Coordinates, SetValueForcesWByKind) {
    struct Case {
        TGLCoordinatesKind kind;
        float w;
    };
    // Each kind is given (1, 2, 3, 0.5): a point's w is forced to 1, a vector's to 0, and a free
    // holder keeps 0.5. Each SetValue reports exactly once.
    for (const Case c : {Case{ckPoint, 1}, Case{ckVector, 0}, Case{ckFree, 0.5f}}) {
        TRecordingObject owner(nullptr);
        TGLCoordinates coords(&owner, {}, c.kind);
        coords.SetValue({1, 2, 3, 0.5f});
        EXPECT_EQ((THomogVec4{1, 2, 3, c.w}), coords.Value());
        EXPECT_EQ(1u, owner.reports.size());
    }
}

TEST(Coordinates, RotateTurnsTheNegativeWayAndReports) {
    TRecordingObject owner(nullptr);
    TGLCoordinates dir(&owner, {0, 0, 1, 0}, ckVector);
    // Turning (0, 0, 1) by 30 degrees about +y the right-hand way would give (sin 30, 0, cos 30) =
    // (0.5, 0, 0.866). The expected x of -0.5 shows the turn goes the other way.
    dir.Rotate({0, 1, 0}, static_cast<float>(vg::DegToRad(30)));
    EXPECT_TRUE(VecNear(dir.Value(), {-0.5f, 0, std::sqrt(3.0f) / 2, 0}));
    EXPECT_EQ(1u, owner.reports.size());
}

TEST(Coordinates, RawStoredFormIsReadWithoutReportOrKindAdjustment) {
    TRecordingObject owner(nullptr);
    TGLCoordinates position(&owner, {}, ckPoint);
    const auto stored = Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0x80, 0x3F});
    // ReadRaw loads the block straight into the holder, and WriteRaw must give back the identical
    // bytes, so the raw form round-trips.
    TFiler::ReadRaw(position, "Coordinates", stored);
    EXPECT_EQ((THomogVec4{0, 0, -2, 1}), position.Value());
    EXPECT_EQ(stored, TFiler::WriteRaw(position, "Coordinates"));

    // A vector holder keeps a stored w of 1.
    TGLCoordinates direction(&owner, {0, 0, 1, 0}, ckVector);
    // The same block in a vector holder keeps w = 1, where SetValue would force 0. Neither raw
    // read reports to the owner.
    TFiler::ReadRaw(direction, "Coordinates", stored);
    EXPECT_EQ(1.0f, direction.W());
    EXPECT_TRUE(owner.reports.empty());

    // A short block fails before any component changes.
    for (const auto& shortBlock :
         {Bytes({0, 0, 0, 0}), Bytes({0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40})}) {
        // Both the 4-byte and the 12-byte blocks are refused with EReadError, and the value read
        // earlier stays whole.
        EXPECT_THROW(TFiler::ReadRaw(direction, "Coordinates", shortBlock), EReadError);
        EXPECT_EQ((THomogVec4{0, 0, -2, 1}), direction.Value());
    }
}

TEST(Coordinates, CopiesTakeCoordinatesOnly) {
    TRecordingObject owner(nullptr);
    TGLCoordinates a(&owner, {1, 2, 3, 4}, ckFree);
    TGLCoordinates4 b(&owner, {}, ckVector);
    // CopyFrom across the two holder classes takes all four components, even a w of 4 into a
    // vector holder, and reports nothing.
    b.CopyFrom(a);
    EXPECT_EQ((THomogVec4{1, 2, 3, 4}), b.Value());
    EXPECT_TRUE(owner.reports.empty());

    TPersistentObjectList list;
    // Copying between unrelated persistent classes throws EConvertError in both directions; the
    // message names the source class, then the target.
    try {
        a.CopyFrom(list);
        FAIL() << "copied from a list";
    } catch (const EConvertError& e) {
        EXPECT_STREQ("Cannot assign a TPersistentObjectList to a TGLCoordinates", e.what());
    }
    EXPECT_THROW(list.CopyFrom(b), EConvertError);
}

// The tests keep these on the stack or in a vector, and the list only refers to them by pointer.
class TKey : public TObject {
public:
    explicit TKey(int k) : key(k) {}
    int key;
};

// The comparison for Sort returns negative, zero or positive as a's key is below, equal to or
// above b's; for example, keys 5 and 3 give 2.
int ByKey(TObject* a, TObject* b) {
    return static_cast<TKey*>(a)->key - static_cast<TKey*>(b)->key;
}

TEST(PersistentObjectList, EditsKeepOrderAndRefuseBadIndices) {
    TKey a(1), b(2), c(3);
    TPersistentObjectList list;
    list.Add(&a);
    list.Add(&c);
    // Inserting at index 1 puts b between a and c, giving a, b, c.
    list.Insert(1, &b);
    EXPECT_EQ(&b, list.Items(1));
    EXPECT_EQ(2, list.IndexOf(&c));
    // Remove returns the index the item had, 0 here, and -1 once it is no longer in the list.
    EXPECT_EQ(0, list.Remove(&a));
    EXPECT_EQ(-1, list.Remove(&a));
    EXPECT_EQ(&b, list.First());
    EXPECT_EQ(&c, list.Last());
    // After the removal only indices 0 and 1 exist, and the error message carries the bad index.
    try {
        list.Items(2);
        FAIL();
    } catch (const EListError& e) {
        EXPECT_STREQ("List index out of bounds (2)", e.what());
    }
    TPersistentObjectList copy;
    // CopyFrom takes the same pointers in the same order, so c stays at index 1.
    copy.CopyFrom(list);
    EXPECT_EQ(2, copy.Count());
    EXPECT_EQ(&c, copy.Items(1));
}

TEST(PersistentObjectList, SortOrdersByTheComparison) {
    // The cases cover an empty list, one item, a single swap, an odd mixed list and duplicate
    // keys.
    const std::vector<std::vector<int>> cases = {{}, {1}, {2, 1}, {5, 3, 9, 1, 7}, {4, 4, 1, 4, 0, 9, 9, 2}};
    for (const auto& keys : cases) {
        std::vector<TKey> owned;
        // reserve keeps emplace_back from reallocating, so the addresses handed to the list stay
        // valid.
        owned.reserve(keys.size());
        for (int k : keys)
            owned.emplace_back(k);
        TPersistentObjectList list;
        for (auto& k : owned)
            list.Add(&k);
        list.Sort(ByKey);
        // Only pairwise non-decreasing order and the count are checked; the relative order of
        // equal keys is not.
        for (int i = 1; i < list.Count(); ++i)
            EXPECT_LE(static_cast<TKey*>(list.Items(i - 1))->key, static_cast<TKey*>(list.Items(i))->key);
        EXPECT_EQ(static_cast<int>(keys.size()), list.Count());
    }
}

} // namespace
