// Collections: order and indexes, items made of the collection's item class, copies that are all or
// nothing, and the names under which items are stored.
#include "Toolkit/Collections.h"

#include <gtest/gtest.h>

namespace {

// DisplayName reads x when it is asked for, so names follow the current value. CopyFrom throws on
// a source with refuse set; any other class goes to the base, which raises the class-pair
// EConvertError.
class TPointItem : public TCollectionItem {
    TABLETS_CLASS(TPointItem)
public:
    using TCollectionItem::TCollectionItem;
    int x = 0;
    // A value a source may carry that this class refuses to take.
    bool refuse = false;
    std::string DisplayName() const override { return Format("P%d", x); }
    void CopyFrom(const TPersistent& source) override {
        if (const auto* p = dynamic_cast<const TPointItem*>(&source)) {
            if (p->refuse) throw EConvertError("refused");
            x = p->x;
            return;
        }
        TCollectionItem::CopyFrom(source);
    }
};

class TOtherItem : public TCollectionItem {
    TABLETS_CLASS(TOtherItem)
public:
    using TCollectionItem::TCollectionItem;
};

class TPoints : public TCollectionOf<TPointItem> {
    TABLETS_CLASS(TPoints)
public:
    using TCollectionOf::TCollectionOf;
    std::vector<std::string> log;

protected:
    // Logs "+" or "-" and the item's display name, in the order the collection reports them.
    void Notify(TCollectionItem* item, TCollectionNotification n) override {
        log.push_back(std::string(n == cnAdded ? "+" : "-").append(item->DisplayName()));
    }
};

std::vector<int> Xs(const TPoints& c) {
    std::vector<int> v;
    for (int i = 0; i < c.Count(); ++i)
        v.push_back(c.Items(i)->x);
    return v;
}

// x is set only after Add returns, so the add notice still sees x = 0.
TPoints& Fill(TPoints& c, std::initializer_list<int> xs) {
    for (int x : xs)
        c.Add()->x = x;
    return c;
}

} // namespace

TEST(Collection, AddInsertDeleteAndMoveKeepOrderAndIndexes) {
    TPoints c(nullptr);
    Fill(c, {1, 2, 3});
    // Inserting at 0 shifts every other item up by one index.
    c.Insert(0)->x = 0;
    c.Insert(99)->x = 4; // clamped: appended
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), Xs(c));
    EXPECT_EQ(2, c.Items(2)->Index());
    EXPECT_EQ(&c, c.Items(2)->Collection());

    c.Delete(1);
    EXPECT_EQ((std::vector<int>{0, 2, 3, 4}), Xs(c));
    // Moves the item with x = 0 to index 2: {0,2,3,4} becomes {2,3,0,4}.
    c.Items(0)->SetIndex(2);
    EXPECT_EQ((std::vector<int>{2, 3, 0, 4}), Xs(c));
    // The negative target acts as index 0, so the last item (x = 4) goes to the front: {2,3,0,4}
    // becomes {4,2,3,0}.
    c.Move(3, -7);
    EXPECT_EQ((std::vector<int>{4, 2, 3, 0}), Xs(c));

    c.Clear();
    EXPECT_EQ(0, c.Count());
}

TEST(Collection, BadIndexesRaiseListErrors) {
    TPoints c(nullptr);
    Fill(c, {1});
    // Both -1 and Count() (here 1) are out of range; the message carries the bad index, and a
    // failed Delete leaves the count at 1.
    for (int bad : {-1, 1}) {
        try {
            c.Items(bad);
            FAIL() << bad;
        } catch (const EListError& e) {
            EXPECT_EQ(Format("List index out of bounds (%d)", bad), e.what());
        }
        EXPECT_THROW(c.Delete(bad), EListError);
    }
    EXPECT_EQ(1, c.Count());
}

TEST(Collection, NotifiesAdditionsAndRemovals) {
    TPoints c(nullptr);
    Fill(c, {1, 2}); // named P0 when added, the value comes after
    c.Delete(0);
    c.Clear();
    // Both adds log P0, because x is still 0 when they are told. Delete(0) removes x = 1 and Clear
    // removes x = 2, so the removals show their values.
    EXPECT_EQ((std::vector<std::string>{"+P0", "+P0", "-P1", "-P2"}), c.log);
}

// The destination's old item (1) is dropped, and each copy is a new item owned by dest. The source
// keeps its values, and an empty source leaves dest empty.
TEST(Collection, CopyFromClearsThenMakesOneItemOfItsOwnClassPerSourceItem) {
    TPoints source(nullptr), dest(nullptr);
    Fill(source, {7, 8, 9});
    Fill(dest, {1});
    dest.CopyFrom(source);
    EXPECT_EQ((std::vector<int>{7, 8, 9}), Xs(dest));
    for (int i = 0; i < dest.Count(); ++i) {
        EXPECT_NE(source.Items(i), dest.Items(i));
        EXPECT_EQ(&dest, dest.Items(i)->Collection());
    }
    EXPECT_EQ((std::vector<int>{7, 8, 9}), Xs(source));

    TPoints empty(nullptr);
    dest.CopyFrom(empty);
    EXPECT_EQ(0, dest.Count());
}

TEST(Collection, CopyOntoItselfKeepsEverything) {
    TPoints c(nullptr);
    Fill(c, {1, 2});
    // Even though CopyFrom clears the destination on other copies, the items survive when the
    // source is the destination.
    c.CopyFrom(c);
    EXPECT_EQ((std::vector<int>{1, 2}), Xs(c));
}

TEST(Collection, ARefusedItemLeavesTheDestinationAsItWas) {
    TPoints source(nullptr), dest(nullptr);
    Fill(source, {7, 8});
    // The second source item refuses, so the copy fails partway through; dest must still hold
    // {1,2,3} afterwards, with no part of the copy kept.
    source.Items(1)->refuse = true;
    Fill(dest, {1, 2, 3});
    EXPECT_THROW(dest.CopyFrom(source), EConvertError);
    EXPECT_EQ((std::vector<int>{1, 2, 3}), Xs(dest));

    TCollectionOf<TOtherItem> others(nullptr);
    others.Add();
    try {
        dest.CopyFrom(others);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ("Cannot assign a TOtherItem to a TPointItem", e.what());
    }
    // The failed copy from a collection of another item class also leaves all three items in
    // place.
    EXPECT_EQ(3, dest.Count());
}

TEST(Collection, CopyFromSomethingElseNamesBothClasses) {
    TPoints c(nullptr);
    TOtherItem stray(nullptr);
    try {
        // The source here is a lone item, not a collection, and the message names it and the
        // destination collection.
        c.CopyFrom(stray);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ("Cannot assign a TOtherItem to a TPoints", e.what());
    }
}

TEST(Collection, ItemsAreNamedThroughTheirOwner) {
    TComponent dome(nullptr);
    dome.SetName("Sky1");
    // A collection built with an owner and a property name. An item's NamePath joins the owner's
    // name, that property name and the item's index.
    TPoints stars(&dome, "Stars");
    Fill(stars, {5, 6});
    EXPECT_EQ(&dome, stars.GetOwner());
    EXPECT_EQ(&stars, stars.Items(1)->GetOwner());
    EXPECT_EQ("Sky1.Stars[1]", stars.Items(1)->NamePath());
    EXPECT_EQ("P6", stars.Items(1)->DisplayName());
    EXPECT_STREQ("TPointItem", stars.ItemClass().name);

    TCollectionOf<TOtherItem> loose(nullptr);
    // An item class that does not override DisplayName reports its class name.
    EXPECT_EQ("TOtherItem", loose.Add()->DisplayName());
}
