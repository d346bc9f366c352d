// The class registry, identifier tables and the value conversions of published properties.
#include "Toolkit/Streaming.h"

#include "Toolkit/Collections.h"
#include "Toolkit/Graphics.h"

#include <cmath>
#include <cstdio>
#include <strings.h>

namespace {

// Equal length is checked first, so strncasecmp compares exactly the views' characters and never
// reads past the shorter one; letters match regardless of case, so "clred" equals "clRed".
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace

// Each phrase carries its article so it reads in ValueError's "expected X, not Y" message; a kind
// outside the switch falls through to "a value".
const char* TContentValue::KindName() const {
    switch (kind) {
    case vkInteger: return "an integer";
    case vkFloat: return "a number";
    case vkString: return "a string";
    case vkIdentifier: return "a name";
    case vkSet: return "a set";
    case vkBinary: return "binary data";
    case vkCollection: return "a collection";
    }
    return "a value";
}

// ---- Identifier tables ------------------------------------------------------------------------------------

const TIdentTable::TEntry* TIdentTable::Find(std::string_view name) const {
    // A linear scan in table order, case-insensitive: if two entries share a name, the earlier one
    // always wins.
    for (const auto& e : entries_)
        if (SameName(e.name, name)) return &e;
    return nullptr;
}

// Reverse lookup by exact value; the first entry holding the value is returned, so with several
// names for one value the earliest name is the one written back out.
const TIdentTable::TEntry* TIdentTable::FindValue(std::int64_t value) const {
    for (const auto& e : entries_)
        if (e.value == value) return &e;
    return nullptr;
}

// ---- Value conversions ------------------------------------------------------------------------------------

namespace streaming_detail {

// Always throws, which lets callers such as ReadBoolean end with this call. An identifier Foo
// given where an integer is wanted reports "expected an integer, not a name (Foo)".
void ValueError(const TContentValue& value, const char* expected) {
    std::string got = value.KindName();
    if (value.kind == TContentValue::vkIdentifier) got += " (" + value.text + ")";
    throw EPropertyError(Format("expected %s, not %s", expected, got.c_str()));
}

// Accepts a literal integer, or a name when an identifier table is given; a name is looked up
// case-insensitively. The inclusive min..max check runs after either path, so a named value
// outside the range fails too.
std::int64_t ReadInteger(const TContentValue& value, const TIdentTable* idents, std::int64_t min,
                         std::int64_t max) {
    std::int64_t v = 0;
    if (value.kind == TContentValue::vkInteger) {
        v = value.integer;
    } else if (value.kind == TContentValue::vkIdentifier && idents != nullptr) {
        const TIdentTable::TEntry* e = idents->Find(value.text);
        if (e == nullptr) throw EPropertyError(Format("unknown value %s", value.text.c_str()));
        v = e->value;
    } else {
        ValueError(value, "an integer");
    }
    if (v < min || v > max)
        throw EPropertyError(Format("%lld is out of range (%lld to %lld)", static_cast<long long>(v),
                                    static_cast<long long>(min), static_cast<long long>(max)));
    return v;
}

// An integer literal is widened to double, so "3" is accepted where a number is expected; no range
// is checked here.
double ReadFloat(const TContentValue& value) {
    if (value.kind == TContentValue::vkInteger) return static_cast<double>(value.integer);
    if (value.kind != TContentValue::vkFloat) ValueError(value, "a number");
    return value.number;
}

// Only the names True and False, in any case, are accepted; an integer such as 1, or any other
// kind, reaches the throw.
bool ReadBoolean(const TContentValue& value) {
    if (value.kind == TContentValue::vkIdentifier) {
        if (SameName(value.text, "True")) return true;
        if (SameName(value.text, "False")) return false;
    }
    ValueError(value, "True or False");
}

// Only a name is accepted: an integer literal is rejected even when it equals one of the table's
// values.
std::int64_t ReadEnumeration(const TContentValue& value, const TIdentTable& names) {
    if (value.kind != TContentValue::vkIdentifier) ValueError(value, "a value name");
    const TIdentTable::TEntry* e = names.Find(value.text);
    if (e == nullptr) throw EPropertyError(Format("unknown value %s", value.text.c_str()));
    return e->value;
}

// Each item sets the bit numbered by its entry's value, so items valued 0 and 2 give 5; a repeated
// item sets the same bit again, and an empty set gives 0.
std::uint64_t ReadSet(const TContentValue& value, const TIdentTable& names) {
    if (value.kind != TContentValue::vkSet) ValueError(value, "a set");
    std::uint64_t bits = 0;
    for (const std::string& item : value.setItems) {
        const TIdentTable::TEntry* e = names.Find(item);
        if (e == nullptr) throw EPropertyError(Format("unknown value %s", item.c_str()));
        bits |= std::uint64_t{1} << static_cast<unsigned>(e->value);
    }
    return bits;
}

// The inverse of ReadInteger: a value with a name in the table is written as that name, anything
// else as decimal digits.
std::string IntegerText(std::int64_t v, const TIdentTable* idents) {
    if (idents != nullptr)
        if (const TIdentTable::TEntry* e = idents->FindValue(v)) return e->name;
    return std::to_string(v);
}

// %g drops trailing zeros and switches to an exponent for large or tiny magnitudes: 0.1 gives
// "0.1", 1e10 gives "1e+10".
std::string FloatText(double v) {
    // As many digits as a float32 needs to come back unchanged.
    return Format("%.9g", v);
}

// Quote and backslash get a backslash before them and a newline becomes \n; every other character,
// control characters included, is copied unchanged. So a"b is written as "a\"b".
std::string StringText(const std::string& v) {
    std::string text = "\"";
    for (char c : v) {
        if (c == '"' || c == '\\') text += '\\';
        if (c == '\n') {
            text += "\\n";
            continue;
        }
        text += c;
    }
    return text + "\"";
}

// Names follow the table's order, not the bit order, and a set bit with no entry is left out. With
// entries A=0, B=1, C=2 and bits 5 the text is "[A, C]"; a text longer than the opening bracket
// means a name is already there and needs a separator.
std::string SetText(std::uint64_t bits, const TIdentTable& names) {
    std::string text = "[";
    for (const auto& e : names.Entries()) {
        if (e.value < 0 || e.value >= 64 || (bits & (std::uint64_t{1} << e.value)) == 0) continue;
        if (text.size() > 1) text += ", ";
        text += e.name;
    }
    return text + "]";
}

// The base must already be in the registry, so registration has to run base classes first; the
// registry takes ownership of the new record.
TClassInfo& AddClass(const char* name, const char* baseName, const std::type_info& type,
                     TClassInfo::TCreateFn create) {
    TClassRegistry& registry = TClassRegistry::Instance();
    const TClassInfo* base = registry.Find(baseName);
    if (base == nullptr) throw EAssertionFailed(Format("%s registered before its base %s", name, baseName));
    return registry.Add(std::make_unique<TClassInfo>(name, base, type, std::move(create)));
}

} // namespace streaming_detail

// ---- Classes ----------------------------------------------------------------------------------------------

bool TClassInfo::InheritsFrom(const TClassInfo* other) const {
    // True for the class itself as well as for every class up its base chain.
    for (const TClassInfo* c = this; c != nullptr; c = c->base_)
        if (c == other) return true;
    return false;
}

// The placement nearest this class wins, so a subclass's placement overrides its base's; with none
// anywhere in the chain, the child is accepted only directly under the root.
void TClassInfo::PlaceUnder(TComponent& child, TComponent& parent, TComponent& root) const {
    for (const TClassInfo* c = this; c != nullptr; c = c->base_) {
        if (c->parent_) {
            c->parent_(child, parent, root);
            return;
        }
    }
    // A component with no placement of its own stands only at the top of the tree.
    if (&parent != &root)
        throw EPropertyError(Format("a %s cannot stand inside %s", child.ClassName(), parent.Name().c_str()));
}

// The class's own properties are searched before its bases', so a property redefined lower down
// shadows the inherited one of the same name.
const TPropertyInfo* TClassInfo::FindProperty(std::string_view name) const {
    for (const TClassInfo* c = this; c != nullptr; c = c->base_)
        for (const auto& p : c->properties_)
            if (SameName(p->Name(), name)) return p.get();
    return nullptr;
}

// Same search order as FindProperty: the nearest class's method wins.
const TMethodInfo* TClassInfo::FindMethod(std::string_view name) const {
    for (const TClassInfo* c = this; c != nullptr; c = c->base_)
        for (const auto& m : c->methods_)
            if (SameName(m.Name(), name)) return &m;
    return nullptr;
}

// The chain is built root first, so base fields come before derived ones in the result.
std::vector<const TFieldInfo*> TClassInfo::AllFields() const {
    std::vector<const TClassInfo*> chain;
    for (const TClassInfo* c = this; c != nullptr; c = c->base_) chain.insert(chain.begin(), c);
    std::vector<const TFieldInfo*> fields;
    for (const TClassInfo* c : chain)
        for (const auto& f : c->fields_) fields.push_back(&f);
    return fields;
}

TClassRegistry& TClassRegistry::Instance() {
    static TClassRegistry registry;
    return registry;
}

// The reference is taken before the pointer is moved into the map, since info is empty afterwards;
// a second class of the same name is refused.
TClassInfo& TClassRegistry::Add(std::unique_ptr<TClassInfo> info) {
    if (classes_.count(info->Name()) != 0)
        throw EAssertionFailed(Format("Class %s registered twice", info->Name().c_str()));
    TClassInfo& added = *info;
    classes_.emplace(info->Name(), std::move(info));
    return added;
}

// Names match exactly here, unlike the case-insensitive lookups of properties and identifiers.
const TClassInfo* TClassRegistry::Find(std::string_view name) const {
    auto it = classes_.find(name);
    return it != classes_.end() ? it->second.get() : nullptr;
}

// Runs once in effect: the early return makes later calls do nothing. TPersistent is added
// directly with no base, because AddClass demands a registered base and this one is the root.
void RegisterBaseClasses() {
    TClassRegistry& registry = TClassRegistry::Instance();
    if (registry.Find(TPersistent::StaticClassName()) != nullptr) return;
    registry.Add(std::make_unique<TClassInfo>(TPersistent::StaticClassName(), nullptr, typeid(TPersistent)));
    // Non-visual components carry their design-time placement; it means nothing at run time.
    RegisterClass<TComponent, TPersistent>().DesignInteger("Left").DesignInteger("Top").Integer(
        "Tag", &TComponent::Tag, &TComponent::SetTag);
    RegisterClass<TCollectionItem, TPersistent>();
}

// Built on first call and shared afterwards; lookups go through Find, so names in content may
// differ in case.
const TIdentTable& ColorNames() {
    static const TIdentTable names{
        {"clBlack", clBlack},
        {"clMaroon", clMaroon},
        {"clGreen", clGreen},
        {"clOlive", clOlive},
        {"clNavy", clNavy},
        {"clPurple", clPurple},
        {"clTeal", clTeal},
        {"clGray", clGray},
        {"clSilver", clSilver},
        {"clRed", clRed},
        {"clLime", clLime},
        {"clYellow", clYellow},
        {"clBlue", clBlue},
        {"clFuchsia", clFuchsia},
        {"clAqua", clAqua},
        {"clWhite", clWhite},
        {"clNone", clNone},
        {"clDefault", clDefault},
        {"clScrollBar", clScrollBar},
        {"clBackground", clBackground},
        {"clActiveCaption", clActiveCaption},
        {"clInactiveCaption", clInactiveCaption},
        {"clMenu", clMenu},
        {"clWindow", clWindow},
        {"clWindowFrame", clWindowFrame},
        {"clMenuText", clMenuText},
        {"clWindowText", clWindowText},
        {"clCaptionText", clCaptionText},
        {"clActiveBorder", clActiveBorder},
        {"clInactiveBorder", clInactiveBorder},
        {"clAppWorkSpace", clAppWorkSpace},
        {"clHighlight", clHighlight},
        {"clHighlightText", clHighlightText},
        {"clBtnFace", clBtnFace},
        {"clBtnShadow", clBtnShadow},
        {"clGrayText", clGrayText},
        {"clBtnText", clBtnText},
        {"clInactiveCaptionText", clInactiveCaptionText},
        {"clBtnHighlight", clBtnHighlight},
        {"cl3DDkShadow", cl3DDkShadow},
        {"cl3DLight", cl3DLight},
        {"clInfoText", clInfoText},
        {"clInfoBk", clInfoBk},
    };
    return names;
}

// ---- Paths ------------------------------------------------------------------------------------------------

TPropertyPath ResolvePropertyPath(TPersistent& instance, std::string_view path) {
    // Walks a dotted path such as Font.Color: every segment but the last must be an object
    // property, whose Part becomes the object for the next segment. The last segment is returned
    // with its name even when no property matches, leaving the error to the caller; an object with
    // no registered class info finds no property at all.
    TPersistent* object = &instance;
    for (;;) {
        const std::size_t dot = path.find('.');
        const std::string_view name = path.substr(0, dot);
        const TClassInfo* info = TClassRegistry::Instance().InfoOf(*object);
        const TPropertyInfo* property = info != nullptr ? info->FindProperty(name) : nullptr;
        if (dot == std::string_view::npos) return {object, property, std::string(name)};
        if (property == nullptr || property->Kind() != TPropertyInfo::pkObject)
            throw EPropertyError(Format("%s has no part %.*s", object->ClassName(), static_cast<int>(name.size()),
                                        name.data()));
        object = property->Part(*object);
        path.remove_prefix(dot + 1);
    }
}

// A missing property and an empty text both fail; the empty text is read as the property having no
// text form.
std::string PropertyText(TPersistent& instance, std::string_view path) {
    const TPropertyPath p = ResolvePropertyPath(instance, path);
    if (p.property == nullptr)
        throw EPropertyError(Format("%s has no property %s", p.object->ClassName(), p.name.c_str()));
    std::string text = p.property->Text(*p.object);
    if (text.empty()) throw EPropertyError(Format("%s has no text form", p.name.c_str()));
    return text;
}
