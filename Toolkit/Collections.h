// Collections: an ordered list of items of one class, owned by a persistent object (a component, usually)
// and published as one of its properties. Items are persistent objects in their own right, so each
// carries its own stored properties; the content reader fills a collection by clearing it and adding one
// new item of its item class per stored item.
#pragma once

#include "Toolkit/Classes.h"

#include <memory>
#include <string>
#include <vector>

class TCollection;

class TCollectionItem : public TPersistent {
    TABLETS_CLASS(TCollectionItem)
public:
    // An item knows its collection from construction on (its own parts may need the owner), but only
    // the collection lists it: items are made by TCollection::Add and Insert.
    explicit TCollectionItem(TCollection* collection) : collection_(collection) {}
    TCollectionItem(const TCollectionItem&) = delete;
    TCollectionItem& operator=(const TCollectionItem&) = delete;

    TCollection* Collection() const { return collection_; }
    // Position in the collection; -1 while not (yet) listed.
    int Index() const;
    // Moves the item within its collection; the index is clamped to the list.
    void SetIndex(int index);
    // The text a list of items shows for this one; the class name unless a class knows better.
    virtual std::string DisplayName() const { return ClassName(); }
    // "Owner.Property[index]", the path under which the item is stored.
    std::string NamePath() const;
    // The collection: stored items are named through it.
    TPersistent* GetOwner() const override;

private:
    TCollection* collection_;
};

// What a collection needs to know about its item class: the name, and how to make a new item.
struct TCollectionItemClass {
    const char* name;
    std::unique_ptr<TCollectionItem> (*create)(TCollection& collection);

    template <typename T> static TCollectionItemClass Of() {
        return {T::StaticClassName(),
                [](TCollection& c) -> std::unique_ptr<TCollectionItem> { return std::make_unique<T>(&c); }};
    }
};

class TCollection : public TPersistent {
    TABLETS_CLASS(TCollection)
public:
    TCollection(TPersistent* owner, TCollectionItemClass itemClass, std::string propName = {});
    // Items go last to first, as Clear does.
    ~TCollection() override;
    TCollection(const TCollection&) = delete;
    TCollection& operator=(const TCollection&) = delete;

    const TCollectionItemClass& ItemClass() const { return itemClass_; }
    TPersistent* Owner() const { return owner_; }
    TPersistent* GetOwner() const override { return owner_; }
    // The name of the owner's property that publishes this collection.
    const std::string& PropName() const { return propName_; }
    void SetPropName(std::string name) { propName_ = std::move(name); }
    // "Owner.Property": the owner's name (or path) and the property name.
    std::string NamePath() const;

    int Count() const { return static_cast<int>(items_.size()); }
    // Raises EListError "List index out of bounds (%d)" for an index outside the list.
    TCollectionItem* Items(int index) const;
    int IndexOf(const TCollectionItem* item) const;

    // A new item of the item class, appended (or inserted before `index`, clamped to the list).
    TCollectionItem* Add();
    TCollectionItem* Insert(int index);
    // Removes and destroys the item at `index` (EListError outside the list).
    void Delete(int index);
    void Clear();
    // Moves the item at `from` to `to` (both clamped to the list).
    void Move(int from, int to);

    // From another collection: clear, then one new item of this collection's item class per source
    // item, copied with CopyFrom. All or nothing: if an item refuses its source, this collection keeps
    // what it had. Copying a collection onto itself changes nothing.
    void CopyFrom(const TPersistent& source) override;

protected:
    enum TCollectionNotification { cnAdded, cnExtracting };
    // Told after an item has joined the list and before one leaves it; nothing by default.
    virtual void Notify(TCollectionItem*, TCollectionNotification) {}

private:
    void CheckIndex(int index) const;

    TPersistent* owner_;
    TCollectionItemClass itemClass_;
    std::string propName_;
    std::vector<std::unique_ptr<TCollectionItem>> items_;
};

// A collection whose items are all of class TItem, with typed access.
template <typename TItem> class TCollectionOf : public TCollection {
public:
    explicit TCollectionOf(TPersistent* owner, std::string propName = {})
        : TCollection(owner, TCollectionItemClass::Of<TItem>(), std::move(propName)) {}
    TItem* Add() { return static_cast<TItem*>(TCollection::Add()); }
    TItem* Insert(int index) { return static_cast<TItem*>(TCollection::Insert(index)); }
    TItem* Items(int index) const { return static_cast<TItem*>(TCollection::Items(index)); }
};
