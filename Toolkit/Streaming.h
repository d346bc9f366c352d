// The class registry and the published-property tables that component content is read through.
//
// Every streamable class registers itself once by name, with the class it derives from, how to create
// it (components only) and where it may stand in a content tree, and its published properties: typed
// values with getters and setters, owned parts reached by name (`Material.Texture`), enumerations and
// sets by value name, references to other components, event handlers and collections. Raw (binary)
// properties are not listed here: a class defines them on a filer (TPersistent::DefineProperties).
// A root class (a form) also lists its handler methods and its component fields.
//
// Registration:
//   RegisterClass<TGLCube, TGLSceneObject>([](TComponent* o) { return new TGLCube(o); })
//       .Float("CubeWidth", &TGLCube::CubeWidth, &TGLCube::SetCubeWidth)
//       .Enumeration("NormalDirection", &TGLCube::NormalDirection, &TGLCube::SetNormalDirection,
//                    NormalDirectionNames);
#pragma once

#include "Toolkit/Classes.h"

#include <any>
#include <charconv>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

// ---- Values as content states them ------------------------------------------------------------------------

struct TContentAssignment;

// One collection item: its own stored properties.
struct TContentItem {
    int line = 0;
    std::vector<TContentAssignment> assignments;
};

// A stored value, as parsed. The reader gives a property the value; the property says whether it fits.
struct TContentValue {
    enum TKind {
        vkInteger,    // 183, -11
        vkFloat,      // 0.2, -1.3092262e-08
        vkString,     // "exit"
        vkIdentifier, // bsNone, True, GLCamera1, FormCreate
        vkSet,        // [fsBold, fsItalic]
        vkBinary,     // hex { 0000803F ... } and graphic TBitmap "logo.bmp"
        vkCollection, // collection { item { ... } ... }
    };
    TKind kind = vkInteger;
    int line = 0;
    std::int64_t integer = 0;
    double number = 0;
    // The string, the identifier, or the file name of a graphic.
    std::string text;
    std::vector<std::string> setItems;
    std::vector<std::uint8_t> bytes;
    std::vector<TContentItem> items;

    // For messages: "an integer", "a string", ...
    const char* KindName() const;
};

// `Path = value`; the path names a property or runs through owned parts to one.
struct TContentAssignment {
    int line = 0;
    std::string path;
    TContentValue value;
};

// ---- Identifier tables ------------------------------------------------------------------------------------

// The names of an enumeration's values, or named integer constants (colours, character sets). Names
// are matched without regard to case.
class TIdentTable {
public:
    struct TEntry {
        std::string name;
        std::int64_t value;
    };
    // Enumeration values convert to their numbers: {{"lsSpot", lsSpot}, {"lsOmni", lsOmni}}.
    TIdentTable(std::initializer_list<TEntry> entries) : entries_(entries) {}
    const TEntry* Find(std::string_view name) const;
    const TEntry* FindValue(std::int64_t value) const;
    const std::vector<TEntry>& Entries() const { return entries_; }

private:
    std::vector<TEntry> entries_;
};

// ---- Reading context --------------------------------------------------------------------------------------

// What a property needs from the reader besides the value: the root (whose methods handlers bind to)
// and the list of references to bind once the whole tree is read.
class TReadContext {
public:
    explicit TReadContext(TComponent& root) : root_(root) {}
    virtual ~TReadContext() = default;
    TComponent& Root() const { return root_; }
    // Binds `bind` with the component named `name` after the whole tree is read.
    virtual void AddFixup(const std::string& name, std::function<void(TComponent* target)> bind) = 0;

private:
    TComponent& root_;
};

// A stored value does not fit its property. The reader adds the component, the property and the line.
TABLETS_EXCEPTION(EPropertyError, EReadError);

// ---- Properties -------------------------------------------------------------------------------------------

class TClassInfo;

class TPropertyInfo {
public:
    enum TKind { pkValue, pkObject, pkReference, pkEvent, pkCollection };

    TPropertyInfo(std::string name, TKind kind) : name_(std::move(name)), kind_(kind) {}
    virtual ~TPropertyInfo() = default;
    const std::string& Name() const { return name_; }
    TKind Kind() const { return kind_; }

    // Sets the property of `instance` from `value`; raises EPropertyError with the reason when the value
    // does not fit. References are bound later through the context.
    virtual void Read(TPersistent& instance, const TContentValue& value, TReadContext& context) const = 0;
    // The current value as content would state it; an empty string where there is no text form
    // (objects, events, collections).
    virtual std::string Text(const TPersistent&) const { return {}; }
    // The owned part an object property leads to.
    virtual TPersistent* Part(TPersistent&) const { return nullptr; }
    // Collections: removes every item, and adds one and answers it.
    virtual void ClearItems(TPersistent&) const {}
    virtual TPersistent* AddItem(TPersistent&) const { return nullptr; }

private:
    std::string name_;
    TKind kind_;
};

namespace streaming_detail {

[[noreturn]] void ValueError(const TContentValue& value, const char* expected);
std::int64_t ReadInteger(const TContentValue& value, const TIdentTable* idents, std::int64_t min,
                         std::int64_t max);
double ReadFloat(const TContentValue& value);
bool ReadBoolean(const TContentValue& value);
std::int64_t ReadEnumeration(const TContentValue& value, const TIdentTable& names);
std::uint64_t ReadSet(const TContentValue& value, const TIdentTable& names);
std::string IntegerText(std::int64_t v, const TIdentTable* idents);
std::string FloatText(double v);
std::string StringText(const std::string& v);
std::string SetText(std::uint64_t bits, const TIdentTable& names);

template <typename C> C& As(TPersistent& instance) { return static_cast<C&>(instance); }
template <typename C> const C& As(const TPersistent& instance) { return static_cast<const C&>(instance); }

// A property with a plain value: read through `read`, shown through `text`.
template <typename C, typename T> class TValueProperty : public TPropertyInfo {
public:
    using TGetter = std::function<T(const C&)>;
    using TSetter = std::function<void(C&, T)>;
    using TReadFn = std::function<T(const TContentValue&)>;
    using TTextFn = std::function<std::string(const T&)>;
    TValueProperty(std::string name, TGetter get, TSetter set, TReadFn read, TTextFn text)
        : TPropertyInfo(std::move(name), pkValue), get_(std::move(get)), set_(std::move(set)),
          read_(std::move(read)), text_(std::move(text)) {}
    void Read(TPersistent& instance, const TContentValue& value, TReadContext&) const override {
        set_(As<C>(instance), read_(value));
    }
    std::string Text(const TPersistent& instance) const override {
        return get_ ? text_(get_(As<C>(instance))) : std::string();
    }

private:
    TGetter get_;
    TSetter set_;
    TReadFn read_;
    TTextFn text_;
};

template <typename C, typename S> class TObjectProperty : public TPropertyInfo {
public:
    TObjectProperty(std::string name, std::function<S&(C&)> get)
        : TPropertyInfo(std::move(name), pkObject), get_(std::move(get)) {}
    void Read(TPersistent&, const TContentValue&, TReadContext&) const override {
        throw EPropertyError("an owned part takes no value of its own; set its properties");
    }
    TPersistent* Part(TPersistent& instance) const override { return &get_(As<C>(instance)); }

private:
    std::function<S&(C&)> get_;
};

template <typename C, typename T> class TReferenceProperty : public TPropertyInfo {
public:
    TReferenceProperty(std::string name, std::function<T*(const C&)> get, std::function<void(C&, T*)> set)
        : TPropertyInfo(std::move(name), pkReference), get_(std::move(get)), set_(std::move(set)) {}
    void Read(TPersistent& instance, const TContentValue& value, TReadContext& context) const override {
        if (value.kind != TContentValue::vkIdentifier) ValueError(value, "a component name");
        C& target = As<C>(instance);
        if (value.text == "nil") {
            set_(target, nullptr);
            return;
        }
        // The instance outlives the fixups: nothing the reader created is destroyed before they run.
        auto set = set_;
        C* object = &target;
        std::string name = value.text;
        context.AddFixup(value.text, [set, object, name](TComponent* found) {
            T* typed = dynamic_cast<T*>(found);
            if (typed == nullptr)
                throw EPropertyError(Format("%s is a %s, not a %s", name.c_str(), found->ClassName(),
                                            T::StaticClassName()));
            set(*object, typed);
        });
    }
    std::string Text(const TPersistent& instance) const override {
        if (!get_) return {};
        const T* v = get_(As<C>(instance));
        return v != nullptr ? v->Name() : "nil";
    }

private:
    std::function<T*(const C&)> get_;
    std::function<void(C&, T*)> set_;
};

template <typename C> class TCollectionProperty : public TPropertyInfo {
public:
    TCollectionProperty(std::string name, std::function<void(C&)> clear, std::function<TPersistent&(C&)> add)
        : TPropertyInfo(std::move(name), pkCollection), clear_(std::move(clear)), add_(std::move(add)) {}
    void Read(TPersistent&, const TContentValue& value, TReadContext&) const override {
        // The reader fills collections item by item; a plain value does not fit.
        ValueError(value, "a collection");
    }
    void ClearItems(TPersistent& instance) const override { clear_(As<C>(instance)); }
    TPersistent* AddItem(TPersistent& instance) const override { return &add_(As<C>(instance)); }

private:
    std::function<void(C&)> clear_;
    std::function<TPersistent&(C&)> add_;
};

} // namespace streaming_detail

// ---- Methods of a root ------------------------------------------------------------------------------------

// A handler method of a root class, bound by name to an event of any component of its content. It
// makes a handler of its own signature for a given root; an event of another signature refuses it.
class TMethodInfo {
public:
    template <typename C, typename... Args>
    TMethodInfo(std::string name, void (C::*method)(Args...)) : name_(std::move(name)) {
        using THandler = std::function<void(Args...)>;
        std::function<THandler(TComponent&)> make = [method](TComponent& root) -> THandler {
            C* self = &static_cast<C&>(root);
            return [self, method](Args... args) { (self->*method)(args...); };
        };
        maker_ = std::move(make);
    }
    const std::string& Name() const { return name_; }
    // Makes the handler bound to `root` when E is the method's signature; false otherwise.
    template <typename E> bool Make(TComponent& root, E& handler) const {
        const auto* make = std::any_cast<std::function<E(TComponent&)>>(&maker_);
        if (make == nullptr) return false;
        handler = (*make)(root);
        return true;
    }

private:
    std::string name_;
    std::any maker_;
};

namespace streaming_detail {

template <typename C, typename E> class TEventProperty : public TPropertyInfo {
public:
    TEventProperty(std::string name, std::function<void(C&, E)> set)
        : TPropertyInfo(std::move(name), pkEvent), set_(std::move(set)) {}
    void Read(TPersistent& instance, const TContentValue& value, TReadContext& context) const override;

private:
    std::function<void(C&, E)> set_;
};

} // namespace streaming_detail

// ---- Classes ----------------------------------------------------------------------------------------------

// A field of a root class that holds one of its components, bound by the component's name.
struct TFieldInfo {
    std::string name;
    // Stores the component; raises EPropertyError when it is of the wrong class.
    std::function<void(TComponent& root, TComponent* component)> bind;
};

class TClassInfo {
public:
    using TCreateFn = std::function<TComponent*(TComponent* owner)>;
    // Puts `child` under `parent`, the component its block is nested in (the root for top-level ones);
    // raises EPropertyError when it cannot stand there.
    using TParentFn = std::function<void(TComponent& child, TComponent& parent, TComponent& root)>;

    TClassInfo(std::string name, const TClassInfo* base, const std::type_info& type, TCreateFn create = nullptr)
        : name_(std::move(name)), base_(base), type_(type), create_(std::move(create)) {}
    TClassInfo(const TClassInfo&) = delete;
    TClassInfo& operator=(const TClassInfo&) = delete;

    const std::string& Name() const { return name_; }
    const TClassInfo* Base() const { return base_; }
    const std::type_info& Type() const { return type_; }
    bool InheritsFrom(const TClassInfo* other) const;

    // Components only: a new instance owned by `owner`; nullptr for classes content cannot create.
    TComponent* Create(TComponent* owner) const { return create_ ? create_(owner) : nullptr; }
    bool Creatable() const { return static_cast<bool>(create_); }
    // The nearest placement rule up the class chain; the base rule accepts only the root.
    void PlaceUnder(TComponent& child, TComponent& parent, TComponent& root) const;

    // Looked up without regard to case, this class first, then up the chain.
    const TPropertyInfo* FindProperty(std::string_view name) const;
    const TMethodInfo* FindMethod(std::string_view name) const;
    // Own properties, in registration order.
    const std::vector<std::unique_ptr<TPropertyInfo>>& Properties() const { return properties_; }
    // Every field up the chain, base classes' first.
    std::vector<const TFieldInfo*> AllFields() const;

private:
    template <typename C> friend class TClassBuilder;
    std::string name_;
    const TClassInfo* base_;
    const std::type_info& type_;
    TCreateFn create_;
    TParentFn parent_;
    std::vector<std::unique_ptr<TPropertyInfo>> properties_;
    std::vector<TMethodInfo> methods_;
    std::vector<TFieldInfo> fields_;
};

// The process-wide registry. Classes register during start-up, before any content is read; lookups
// are by exact name.
class TClassRegistry {
public:
    static TClassRegistry& Instance();
    // Raises EAssertionFailed when the name is taken.
    TClassInfo& Add(std::unique_ptr<TClassInfo> info);
    const TClassInfo* Find(std::string_view name) const;
    // The entry of the object's own class, or nullptr when that class is not registered.
    const TClassInfo* InfoOf(const TObject& object) const { return Find(object.ClassName()); }

private:
    std::map<std::string, std::unique_ptr<TClassInfo>, std::less<>> classes_;
};

// Registers C (its name from C::StaticClassName) as derived from the registered class Base; fills in
// its table through the builder. Getters and setters are member pointers or callables taking the
// instance; the value type comes from the getter.
template <typename C> class TClassBuilder {
    template <typename G> using TGot = std::decay_t<std::invoke_result_t<G, const C&>>;

public:
    explicit TClassBuilder(TClassInfo& info) : info_(info) {}
    TClassInfo& Info() const { return info_; }

    // Integers, optionally with named constants (`clBtnFace`); out-of-range values are refused.
    template <typename G, typename S>
    TClassBuilder& Integer(const char* name, G get, S set, const TIdentTable* idents = nullptr) {
        using T = TGot<G>;
        static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
        using namespace streaming_detail;
        return AddValue<T>(
            name, get, set,
            [idents](const TContentValue& v) {
                return static_cast<T>(ReadInteger(v, idents, std::numeric_limits<T>::min(),
                                                  static_cast<std::int64_t>(std::numeric_limits<T>::max())));
            },
            [idents](const T& v) { return IntegerText(static_cast<std::int64_t>(v), idents); });
    }
    // Floats; an integer value is taken too.
    template <typename G, typename S> TClassBuilder& Float(const char* name, G get, S set) {
        using T = TGot<G>;
        static_assert(std::is_floating_point_v<T>);
        using namespace streaming_detail;
        return AddValue<T>(
            name, get, set, [](const TContentValue& v) { return static_cast<T>(ReadFloat(v)); },
            [](const T& v) { return FloatText(static_cast<double>(v)); });
    }
    // True or False.
    template <typename G, typename S> TClassBuilder& Boolean(const char* name, G get, S set) {
        using namespace streaming_detail;
        return AddValue<bool>(
            name, get, set, [](const TContentValue& v) { return ReadBoolean(v); },
            [](const bool& v) { return std::string(v ? "True" : "False"); });
    }
    template <typename G, typename S> TClassBuilder& String(const char* name, G get, S set) {
        using namespace streaming_detail;
        return AddValue<std::string>(
            name, get, set,
            [](const TContentValue& v) {
                if (v.kind != TContentValue::vkString) ValueError(v, "a string");
                return v.text;
            },
            [](const std::string& v) { return StringText(v); });
    }
    // An enumeration by value name. `names` must outlive the registry (a table at namespace scope).
    template <typename G, typename S>
    TClassBuilder& Enumeration(const char* name, G get, S set, const TIdentTable& names) {
        using E = TGot<G>;
        static_assert(std::is_enum_v<E>);
        using namespace streaming_detail;
        const TIdentTable* table = &names;
        return AddValue<E>(
            name, get, set, [table](const TContentValue& v) { return static_cast<E>(ReadEnumeration(v, *table)); },
            [table](const E& v) { return IntegerText(static_cast<std::int64_t>(v), table); });
    }
    // A set of enumeration values: `[a, b]`.
    template <typename G, typename S> TClassBuilder& Set(const char* name, G get, S set, const TIdentTable& names) {
        using T = TGot<G>;
        using namespace streaming_detail;
        const TIdentTable* table = &names;
        return AddValue<T>(
            name, get, set, [table](const TContentValue& v) { return T::FromBits(ReadSet(v, *table)); },
            [table](const T& v) { return SetText(v.Bits(), *table); });
    }
    // A stored value with no effect at run time (design-time placements): checked to be an integer,
    // then dropped.
    TClassBuilder& DesignInteger(const char* name) {
        using namespace streaming_detail;
        info_.properties_.push_back(std::make_unique<TValueProperty<C, std::int64_t>>(
            name, nullptr, [](C&, std::int64_t) {},
            [](const TContentValue& v) {
                return ReadInteger(v, nullptr, std::numeric_limits<std::int32_t>::min(),
                                   std::numeric_limits<std::int32_t>::max());
            },
            [](const std::int64_t& v) { return IntegerText(v, nullptr); }));
        return *this;
    }
    // An owned part, reached by `Name.Property` paths.
    template <typename G> TClassBuilder& Object(const char* name, G get) {
        using S = std::remove_reference_t<std::invoke_result_t<G, C&>>;
        std::function<S&(C&)> getter = [get](C& c) -> S& { return std::invoke(get, c); };
        return Add(std::make_unique<streaming_detail::TObjectProperty<C, S>>(name, std::move(getter)));
    }
    // A reference to another component of the content, bound after the whole tree is read.
    template <typename G, typename S> TClassBuilder& Reference(const char* name, G get, S set) {
        using T = std::remove_pointer_t<TGot<G>>;
        std::function<T*(const C&)> getter = [get](const C& c) -> T* { return std::invoke(get, c); };
        std::function<void(C&, T*)> setter = [set](C& c, T* v) { std::invoke(set, c, v); };
        return Add(std::make_unique<streaming_detail::TReferenceProperty<C, T>>(name, std::move(getter),
                                                                               std::move(setter)));
    }
    // An event, bound to the root's method of the same signature.
    template <typename B, typename E> TClassBuilder& Event(const char* name, void (B::*set)(E)) {
        static_assert(std::is_base_of_v<B, C>);
        using H = std::decay_t<E>;
        std::function<void(C&, H)> setter = [set](C& c, H h) { (c.*set)(std::move(h)); };
        return Add(std::make_unique<streaming_detail::TEventProperty<C, H>>(name, std::move(setter)));
    }
    // A collection: cleared, then refilled with one item per stored item.
    TClassBuilder& Collection(const char* name, std::function<void(C&)> clear,
                              std::function<TPersistent&(C&)> add) {
        return Add(
            std::make_unique<streaming_detail::TCollectionProperty<C>>(name, std::move(clear), std::move(add)));
    }
    // A collection the class owns (a TCollection), cleared and refilled the same way.
    template <typename G> TClassBuilder& Collection(const char* name, G get) {
        return Collection(
            name, [get](C& c) { std::invoke(get, c).Clear(); },
            [get](C& c) -> TPersistent& { return *std::invoke(get, c).Add(); });
    }
    // Root classes: a handler method, and a field bound to the component of the same name.
    template <typename... Args> TClassBuilder& Method(const char* name, void (C::*method)(Args...)) {
        info_.methods_.emplace_back(name, method);
        return *this;
    }
    template <typename T> TClassBuilder& Field(const char* name, T* C::*field) {
        std::string fieldName = name;
        info_.fields_.push_back({name, [field, fieldName](TComponent& root, TComponent* component) {
                                     T* typed = dynamic_cast<T*>(component);
                                     if (component != nullptr && typed == nullptr)
                                         throw EPropertyError(Format("%s is a %s, not a %s", fieldName.c_str(),
                                                                     component->ClassName(),
                                                                     T::StaticClassName()));
                                     static_cast<C&>(root).*field = typed;
                                 }});
        return *this;
    }
    // Where instances may stand in a content tree (see TClassInfo::TParentFn).
    TClassBuilder& Placement(TClassInfo::TParentFn place) {
        info_.parent_ = std::move(place);
        return *this;
    }

private:
    template <typename T, typename G, typename S, typename R, typename X>
    TClassBuilder& AddValue(const char* name, G get, S set, R read, X text) {
        std::function<T(const C&)> getter = [get](const C& c) -> T { return std::invoke(get, c); };
        std::function<void(C&, T)> setter = [set](C& c, T v) { std::invoke(set, c, std::move(v)); };
        return Add(std::make_unique<streaming_detail::TValueProperty<C, T>>(
            name, std::move(getter), std::move(setter), std::move(read), std::move(text)));
    }
    TClassBuilder& Add(std::unique_ptr<TPropertyInfo> property) {
        info_.properties_.push_back(std::move(property));
        return *this;
    }
    TClassInfo& info_;
};

namespace streaming_detail {
TClassInfo& AddClass(const char* name, const char* baseName, const std::type_info& type,
                     TClassInfo::TCreateFn create);
}

// A class content can name: components pass a creator, owned parts and collection items do not.
template <typename C, typename Base>
TClassBuilder<C> RegisterClass(TClassInfo::TCreateFn create = nullptr) {
    static_assert(std::is_base_of_v<Base, C>);
    return TClassBuilder<C>(
        streaming_detail::AddClass(C::StaticClassName(), Base::StaticClassName(), typeid(C), std::move(create)));
}
// The roots of the class chains: TPersistent, TComponent with the base placement rule, and
// TCollectionItem. Later calls do nothing.
void RegisterBaseClasses();

// The names of the colour constants (clBlack, clBtnFace, ...), for colour properties.
const TIdentTable& ColorNames();

// Where a property path leads: the object that holds the last name, and that name's published property
// (nullptr when the object publishes none by that name: it may be a raw property). Raises EPropertyError
// when a name before the last is not an owned part.
struct TPropertyPath {
    TPersistent* object = nullptr;
    const TPropertyInfo* property = nullptr;
    std::string name;
};
TPropertyPath ResolvePropertyPath(TPersistent& instance, std::string_view path);

// The text of a property of `instance` at `path` (`Material.Texture.Disabled`), as content would state
// it; raises EPropertyError for an unknown path or a property without a text form.
std::string PropertyText(TPersistent& instance, std::string_view path);

// ---- Template definitions ---------------------------------------------------------------------------------

template <typename C, typename E>
void streaming_detail::TEventProperty<C, E>::Read(TPersistent& instance, const TContentValue& value,
                                                  TReadContext& context) const {
    if (value.kind != TContentValue::vkIdentifier) ValueError(value, "a method name");
    const TClassInfo* rootInfo = TClassRegistry::Instance().InfoOf(context.Root());
    const TMethodInfo* method = rootInfo != nullptr ? rootInfo->FindMethod(value.text) : nullptr;
    if (method == nullptr)
        throw EPropertyError(
            Format("%s has no method %s", context.Root().ClassName(), value.text.c_str()));
    E handler;
    if (!method->Make(context.Root(), handler))
        throw EPropertyError(Format("method %s does not fit this event", value.text.c_str()));
    set_(As<C>(instance), std::move(handler));
}
