// Collections and their items.
#include "Toolkit/Collections.h"

#include <algorithm>

// ---- Items ------------------------------------------------------------------------------------------------

int TCollectionItem::Index() const {
    // A listed item finds its position by a linear search of the collection's list; an item with
    // no collection answers -1.
    return collection_ != nullptr ? collection_->IndexOf(this) : -1;
}

void TCollectionItem::SetIndex(int index) {
    const int current = Index();
    // An unlisted item (Index -1) is left where it is. Move clamps the target, so with three items
    // SetIndex(10) puts the item at index 2.
    if (current >= 0 && current != index) collection_->Move(current, index);
}

std::string TCollectionItem::NamePath() const {
    if (collection_ == nullptr) return ClassName();
    // Without a collection the path is just the class name. Otherwise it is the collection's path
    // plus the index, e.g. "Form1.Items[2]".
    return Format("%s[%d]", collection_->NamePath().c_str(), Index());
}

TPersistent* TCollectionItem::GetOwner() const {
    return collection_;
}

// ---- Collections ------------------------------------------------------------------------------------------

TCollection::TCollection(TPersistent* owner, TCollectionItemClass itemClass, std::string propName)
    : owner_(owner), itemClass_(itemClass), propName_(std::move(propName)) {}

TCollection::~TCollection() {
    // Not Clear(): a derived class's Notify is gone by now.
    while (!items_.empty())
        items_.pop_back();
}

std::string TCollection::NamePath() const {
    std::string ownerPath;
    if (const auto* component = dynamic_cast<const TComponent*>(owner_))
        ownerPath = component->Name();
    else if (const auto* item = dynamic_cast<const TCollectionItem*>(owner_))
        ownerPath = item->NamePath();
    // The owner part comes from a component's Name or an item's NamePath; any other owner gives
    // none, and then the property name alone is the path. Owner "Form1" with property "Items"
    // gives "Form1.Items"; with an empty property name the path is just "Form1".
    if (ownerPath.empty()) return propName_;
    return propName_.empty() ? ownerPath : ownerPath + "." + propName_;
}

void TCollection::CheckIndex(int index) const {
    if (index < 0 || index >= Count()) throw EListError(Format("List index out of bounds (%d)", index));
}

TCollectionItem* TCollection::Items(int index) const {
    CheckIndex(index);
    return items_[static_cast<std::size_t>(index)].get();
}

int TCollection::IndexOf(const TCollectionItem* item) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item) return static_cast<int>(i);
    return -1;
}

TCollectionItem* TCollection::Add() {
    return Insert(Count());
}

TCollectionItem* TCollection::Insert(int index) {
    // Out-of-range positions are pulled to the ends: Insert(-5) puts the item first, and
    // Insert(99) on three items appends it at index 3.
    index = std::clamp(index, 0, Count());
    std::unique_ptr<TCollectionItem> item = itemClass_.create(*this);
    TCollectionItem* raw = item.get();
    items_.insert(items_.begin() + index, std::move(item));
    // The notice comes only after the item is in the list, so a handler already sees it with a
    // valid Index.
    Notify(raw, cnAdded);
    return raw;
}

void TCollection::Delete(int index) {
    // Items raises EListError for a bad index, so cnExtracting is only ever sent for a listed
    // item.
    TCollectionItem* target = Items(index);
    Notify(target, cnExtracting);
    // The notice may have moved things about; find the item again before taking it out.
    const int at = IndexOf(target);
    // A handler that has already taken the item out of the list leaves nothing more to do.
    if (at < 0) return;
    // The item is moved out before the erase and is destroyed when `item` leaves scope, after it
    // has left the list.
    std::unique_ptr<TCollectionItem> item = std::move(items_[static_cast<std::size_t>(at)]);
    items_.erase(items_.begin() + at);
}

void TCollection::Clear() {
    // Deleting from the end keeps each erase cheap and sends cnExtracting for every item, last to
    // first.
    while (!items_.empty())
        Delete(Count() - 1);
}

void TCollection::Move(int from, int to) {
    if (items_.empty()) return;
    from = std::clamp(from, 0, Count() - 1);
    to = std::clamp(to, 0, Count() - 1);
    if (from == to) return;
    std::unique_ptr<TCollectionItem> item = std::move(items_[static_cast<std::size_t>(from)]);
    // After the erase the later items shift down by one, so inserting at `to` leaves the item
    // exactly at index `to`: [A,B,C] with Move(0,2) becomes [B,C,A].
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + to, std::move(item));
}

void TCollection::CopyFrom(const TPersistent& source) {
    const auto* other = dynamic_cast<const TCollection*>(&source);
    if (other == nullptr) {
        // A source that is not a collection goes to the base, which asks it to CopyTo this object
        // or raises the assign error.
        TPersistent::CopyFrom(source);
        return;
    }
    if (other == this) return;
    // The copies are made before anything is cleared, so a refused item leaves this collection whole.
    std::vector<std::unique_ptr<TCollectionItem>> copies;
    copies.reserve(other->items_.size());
    for (const auto& sourceItem : other->items_) {
        // Each copy is made from this collection's item class, not the source's. A source with
        // another item class therefore depends on the item's CopyFrom accepting the source item.
        copies.push_back(itemClass_.create(*this));
        copies.back()->CopyFrom(*sourceItem);
    }
    // Clear sends cnExtracting for each old item; the copies then join one by one, each followed
    // by its cnAdded notice.
    Clear();
    for (auto& copy : copies) {
        items_.push_back(std::move(copy));
        Notify(items_.back().get(), cnAdded);
    }
}
