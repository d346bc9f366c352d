// The object model: copies, raw stored properties, component ownership and destruction notices.
#include "Toolkit/Classes.h"

#include <gtest/gtest.h>

namespace {

// Adds nothing to TPersistent; it serves as a copy target unrelated to TRaw.
class TThing : public TPersistent {
    TABLETS_CLASS(TThing)
};

// Watch registers for a free notification, so the watcher is told when the watched component is
// destroyed even though neither owns the other.
class TWatcher : public TComponent {
    TABLETS_CLASS(TWatcher)
public:
    using TComponent::TComponent;
    TComponent* watched = nullptr;
    void Watch(TComponent* c) {
        watched = c;
        if (c != nullptr) c->FreeNotification(this);
    }

protected:
    // Clears watched only when that very component is removed. It then forwards to the base so the
    // base's own bookkeeping still runs.
    void Notification(TComponent* c, TOperation op) override {
        if (op == opRemove && c == watched) watched = nullptr;
        TComponent::Notification(c, op);
    }
};

class TRaw : public TPersistent {
    TABLETS_CLASS(TRaw)
public:
    float value = 0;
    // Value is stored as the float's bytes as they sit in memory. The last argument makes it
    // written only when value is non-zero.
    void DefineProperties(TFiler& filer) override {
        filer.DefineBinaryProperty(
            "Value", [this](TStream& s) { s.ReadBuffer(&value, sizeof value); },
            [this](TStream& s) { s.WriteBuffer(&value, sizeof value); }, value != 0);
    }
};

TEST(Persistent, CopyFromAnUnrelatedClassNamesBothClasses) {
    TThing a;
    TRaw b;
    try {
        a.CopyFrom(b);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ("Cannot assign a TRaw to a TThing", e.what());
    }
}

TEST(Persistent, RawPropertiesRoundTripAndShortDataFails) {
    TRaw r;
    TFiler::ReadRaw(r, "Value", {0x00, 0x00, 0x80, 0x3F});
    EXPECT_EQ(1.0f, r.value);
    EXPECT_EQ((std::vector<std::uint8_t>{0x00, 0x00, 0x80, 0x3F}), TFiler::WriteRaw(r, "Value"));
    EXPECT_THROW(TFiler::ReadRaw(r, "Value", {0x00, 0x00}), EReadError);
    EXPECT_THROW(TFiler::ReadRaw(r, "Other", {}), EReadError);
}

TEST(Component, OwnerDestroysOwnedAndWatchersAreTold) {
    auto* owner = new TComponent(nullptr);
    auto* a = new TComponent(owner);
    a->SetName("A");
    auto* watcher = new TWatcher(nullptr);
    watcher->Watch(a);
    auto* sibling = new TWatcher(owner);
    sibling->watched = a; // relies on the owner's notice, not a free notification
    // The lookup of "a" finds the component named "A". The count of 2 is a and sibling; the
    // unowned watcher is not counted.
    EXPECT_EQ(a, owner->FindComponent("a"));
    EXPECT_EQ(2, owner->ComponentCount());
    delete a;
    EXPECT_EQ(nullptr, watcher->watched);
    EXPECT_EQ(nullptr, sibling->watched);
    EXPECT_EQ(1, owner->ComponentCount());
    delete owner; // takes the sibling with it
    delete watcher;
}

// Destroying the watcher first must take it off a's notification list.
TEST(Component, WatcherDestroyedFirstLeavesNoDanglingNotice) {
    auto* a = new TComponent(nullptr);
    auto* watcher = new TWatcher(nullptr);
    watcher->Watch(a);
    delete watcher;
    delete a; // must not call into the freed watcher
}

} // namespace
