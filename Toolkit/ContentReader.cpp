// The content reader: the text parser, then the loader that creates and sets up the components.
#include "Toolkit/ContentReader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <strings.h>

namespace {

// A number the reader has already checked to be one, in the whole range of a double; false when it is
// out of range. The web build's standard library reads no floating-point number with from_chars: there
// the C library's reader does, which reads the same in the C locale, the only one a page has.
bool ReadDouble(const char* first, const char* last, double& value) {
#if defined(__EMSCRIPTEN__)
    // The token is copied so that strtod sees a NUL-terminated string ending exactly where the
    // number ends.
    const std::string text(first, last);
    char* end = nullptr;
    // errno is reset so that an ERANGE seen afterwards can only come from this call.
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    // The number is accepted only when it is in range and strtod consumed every character the
    // parser handed over.
    return errno != ERANGE && end == text.c_str() + text.size();
#else
    // from_chars reports out-of-range values through ec, and ptr must reach `last` so that the
    // whole token is the number.
    const auto r = std::from_chars(first, last, value);
    return r.ec == std::errc() && r.ptr == last;
#endif
}

} // namespace

namespace {

// Content nests objects and collection items; deeper than this is not content but an attack on the stack.
constexpr int MaxDepth = 64;

// Keys the duplicate-property check, so paths that differ only in letter case count as one.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// ---- Parser -----------------------------------------------------------------------------------------------

class TParser {
public:
    // text_ is a view into source.text, so the source must outlive the parser.
    explicit TParser(const TContentSource& source) : source_(source), text_(source.text) {}

    // The text must be exactly one root object at depth 0, with only space and comments around it.
    TContentObject Parse() {
        SkipSpace();
        if (AtEnd()) Fail("the content is empty");
        TContentObject root = ParseObject(0);
        SkipSpace();
        if (!AtEnd()) Fail("text after the end of the root object");
        return root;
    }

private:
    // Fail reports the line the parser has reached. FailAt reports a given earlier line, so an
    // unclosed block is reported where it opened.
    [[noreturn]] void Fail(const std::string& reason) const { throw EContentError(source_.name, line_, "", "", reason); }
    [[noreturn]] void FailAt(int line, const std::string& reason) const {
        throw EContentError(source_.name, line, "", "", reason);
    }

    bool AtEnd() const { return pos_ >= text_.size(); }
    char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }

    // Only '\n' advances the line count, so a CRLF ending counts once. A '#' starts a comment that
    // runs to the end of its line; the newline is left for the next pass so that it is still
    // counted.
    void SkipSpace() {
        while (!AtEnd()) {
            const char c = text_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++pos_;
            } else if (c == '#') {
                while (!AtEnd() && text_[pos_] != '\n') ++pos_;
            } else {
                break;
            }
        }
    }

    static bool IdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
    static bool IdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

    std::string Describe() const {
        if (AtEnd()) return "the end of the text";
        const char c = Peek();
        // A printable character is shown quoted, and any other byte in hex, e.g. "byte 0x7F".
        if (std::isprint(static_cast<unsigned char>(c))) return Format("'%c'", c);
        return Format("byte 0x%02X", static_cast<unsigned char>(c));
    }

    // Space and comments before the expected character are skipped; whatever follows it is left
    // for the next reader.
    void Expect(char c) {
        SkipSpace();
        if (Peek() != c) Fail(Format("expected '%c' but found %s", c, Describe().c_str()));
        ++pos_;
    }

    // An identifier starts with a letter or '_' and goes on with letters, digits and '_'. Space
    // and comments before it are skipped.
    std::string Identifier(const char* what) {
        SkipSpace();
        if (!IdentStart(Peek())) Fail(Format("expected %s but found %s", what, Describe().c_str()));
        const std::size_t start = pos_;
        while (!AtEnd() && IdentChar(text_[pos_])) ++pos_;
        return std::string(text_.substr(start, pos_ - start));
    }

    TContentObject ParseObject(int depth) {
        // The root is depth 0, so objects down to depth 64 are accepted and the next level fails.
        if (depth > MaxDepth) Fail("objects nested too deeply");
        TContentObject object;
        SkipSpace();
        // The object's line is taken after the skip, so it is the line of its name; FailAt uses it
        // for an unclosed block.
        object.line = line_;
        object.name = Identifier("a component name");
        Expect(':');
        object.className = Identifier("a class name");
        Expect('{');
        for (;;) {
            SkipSpace();
            if (AtEnd()) FailAt(object.line, Format("the block of %s is not closed", object.name.c_str()));
            if (Peek() == '}') {
                ++pos_;
                return object;
            }
            // A name followed by ':' opens a nested object; anything else is a stored value.
            const std::size_t mark = pos_;
            // This is a lookahead. It reads one name and the space after it to see whether ':'
            // follows, then restores both the position and the line count, so the chosen parser
            // starts again at the name.
            const int markLine = line_;
            Identifier("a property or component name");
            SkipSpace();
            const bool nested = Peek() == ':';
            pos_ = mark;
            line_ = markLine;
            if (nested) {
                object.children.push_back(ParseObject(depth + 1));
            } else {
                // Once a nested object has been read, any further stored value in the same block
                // is rejected.
                if (!object.children.empty())
                    Fail("stored values come before the nested objects of a block");
                // The assignment gets the object's own depth, and any collection inside it counts
                // one level deeper.
                object.properties.push_back(ParseAssignment(depth));
            }
        }
    }

    TContentAssignment ParseAssignment(int depth) {
        TContentAssignment a;
        SkipSpace();
        a.line = line_;
        a.path = Identifier("a property name");
        // The '.' must follow the name directly: "Font .Size" ends the path at "Font" and then
        // fails where '=' is expected. Identifier skips space, so "Font. Size" is still read as
        // "Font.Size".
        while (Peek() == '.') {
            ++pos_;
            a.path += '.';
            a.path += Identifier("a property name after '.'");
        }
        Expect('=');
        a.value = ParseValue(depth);
        return a;
    }

    TContentValue ParseValue(int depth) {
        SkipSpace();
        TContentValue v;
        v.line = line_;
        const char c = Peek();
        if (c == '"') {
            v.kind = TContentValue::vkString;
            v.text = QuotedString();
        } else if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
            // A leading '-' or digit always goes to Number, which fails when no digit follows the
            // '-'.
            Number(v);
        } else if (c == '[') {
            ++pos_;
            v.kind = TContentValue::vkSet;
            SkipSpace();
            // "[]" is the empty set. Otherwise names are separated by commas, and a trailing comma
            // fails because a name must follow each ','.
            if (Peek() == ']') {
                ++pos_;
            } else {
                for (;;) {
                    v.setItems.push_back(Identifier("a value name in the set"));
                    SkipSpace();
                    if (Peek() == ']') {
                        ++pos_;
                        break;
                    }
                    Expect(',');
                }
            }
        } else if (IdentStart(c)) {
            const std::string word = Identifier("a value");
            SkipSpace();
            // "hex" starts a binary block only when '{' follows; otherwise it is an ordinary
            // identifier value. "graphic" and "collection" always start their own forms.
            if (word == "hex" && Peek() == '{') {
                v.kind = TContentValue::vkBinary;
                HexBlock(v.bytes);
            } else if (word == "graphic") {
                v.kind = TContentValue::vkBinary;
                Graphic(v.bytes);
            } else if (word == "collection") {
                v.kind = TContentValue::vkCollection;
                Collection(v.items, depth);
            } else {
                // Any other word is kept as text for the property's reader to interpret, e.g. an
                // enumeration value or a component name.
                v.kind = TContentValue::vkIdentifier;
                v.text = word;
            }
        } else {
            Fail(Format("expected a value but found %s", Describe().c_str()));
        }
        return v;
    }

    std::string QuotedString() {
        ++pos_; // the opening quote
        std::string s;
        for (;;) {
            // The check comes before each character, so a string may not run past its line and a
            // newline inside the quotes fails.
            if (AtEnd() || Peek() == '\n') Fail("the string is not closed on its line");
            const char c = text_[pos_++];
            if (c == '"') return s;
            if (c != '\\') {
                s += c;
                continue;
            }
            if (AtEnd()) Fail("the string is not closed on its line");
            const char e = text_[pos_++];
            if (e == 'n')
                s += '\n';
            else if (e == '"' || e == '\\')
                s += e;
            else
                Fail(Format("unknown escape \\%c in a string", e));
        }
    }

    void Number(TContentValue& v) {
        const std::size_t start = pos_;
        if (Peek() == '-') ++pos_;
        auto digits = [&] {
            const std::size_t from = pos_;
            while (!AtEnd() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
            return pos_ > from;
        };
        // The accepted form is an optional '-', digits, an optional '.' with digits, and an
        // optional exponent with sign, e.g. "-1.5e+3". "1." and "1e" fail. Without a '.' or an
        // exponent the token is read as an integer.
        if (!digits()) Fail("expected digits after '-'");
        bool isFloat = false;
        if (Peek() == '.') {
            ++pos_;
            isFloat = true;
            if (!digits()) Fail("expected digits after the decimal point");
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++pos_;
            isFloat = true;
            if (Peek() == '-' || Peek() == '+') ++pos_;
            if (!digits()) Fail("expected digits in the exponent");
        }
        // A letter, digit or '_' directly after the number fails, so "12px" is not read as 12
        // followed by a name.
        if (IdentChar(Peek())) Fail(Format("unexpected %s after a number", Describe().c_str()));
        const char* first = text_.data() + start;
        const char* last = text_.data() + pos_;
        if (isFloat) {
            v.kind = TContentValue::vkFloat;
            if (!ReadDouble(first, last, v.number)) Fail("the number is out of range");
        } else {
            v.kind = TContentValue::vkInteger;
            const auto r = std::from_chars(first, last, v.integer);
            if (r.ec != std::errc() || r.ptr != last) Fail("the integer is out of range");
        }
    }

    static int HexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    void HexBlock(std::vector<std::uint8_t>& bytes) {
        Expect('{');
        int high = -1;
        for (;;) {
            // Space and comments may appear anywhere between digits, even inside a pair: "hex { 0A
            // f f }" yields 0x0A and 0xFF. `high` holds the first digit of a pair until the second
            // arrives.
            SkipSpace();
            if (AtEnd()) Fail("the hex block is not closed");
            const char c = text_[pos_++];
            if (c == '}') break;
            const int d = HexDigit(c);
            if (d < 0) Fail(Format("'%c' is not a hexadecimal digit", c));
            if (high < 0) {
                high = d;
            } else {
                bytes.push_back(static_cast<std::uint8_t>(high << 4 | d));
                high = -1;
            }
        }
        if (high >= 0) Fail("the hex block has an odd number of digits");
    }

    // The bytes are one length byte, the class name, the file size as four bytes lowest first,
    // then the file. A 300-byte file stores its size as 2C 01 00 00.
    void Graphic(std::vector<std::uint8_t>& bytes) {
        const std::string className = Identifier("a graphic class name");
        SkipSpace();
        if (Peek() != '"') Fail(Format("expected a file name in quotes but found %s", Describe().c_str()));
        const std::string file = QuotedString();
        // Without a files callback no embedded file can be found, and the value fails as an
        // unknown name would.
        const std::optional<std::span<const std::uint8_t>> data =
            source_.files ? source_.files(file) : std::nullopt;
        if (!data) Fail(Format("no embedded file \"%s\"", file.c_str()));
        // These limits keep the name length within one byte and the size within four.
        if (className.size() > 255) Fail("the graphic class name is too long");
        if (data->size() > 0xFFFFFFFFu) Fail(Format("the file \"%s\" is too large", file.c_str()));
        bytes.reserve(1 + className.size() + 4 + data->size());
        bytes.push_back(static_cast<std::uint8_t>(className.size()));
        bytes.insert(bytes.end(), className.begin(), className.end());
        const auto size = static_cast<std::uint32_t>(data->size());
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
        bytes.insert(bytes.end(), data->begin(), data->end());
    }

    void Collection(std::vector<TContentItem>& items, int depth) {
        // The collection counts as one level deeper than the object that holds it.
        if (depth + 1 > MaxDepth) Fail("collections nested too deeply");
        Expect('{');
        for (;;) {
            SkipSpace();
            // At the end of the text Peek gives '\0', and Identifier then fails with "expected
            // 'item' or '}' but found the end of the text".
            if (Peek() == '}') {
                ++pos_;
                return;
            }
            TContentItem item;
            item.line = line_;
            const std::string word = Identifier("'item' or '}'");
            // An item block holds only assignments; a nested object there fails when the name is
            // followed by ':' instead of '='.
            if (word != "item") FailAt(item.line, Format("expected 'item' but found %s", word.c_str()));
            Expect('{');
            for (;;) {
                SkipSpace();
                if (AtEnd()) FailAt(item.line, "the item is not closed");
                if (Peek() == '}') {
                    ++pos_;
                    break;
                }
                // Item assignments are parsed one level deeper, so a collection inside an item
                // goes deeper again.
                item.assignments.push_back(ParseAssignment(depth + 1));
            }
            items.push_back(std::move(item));
        }
    }

    const TContentSource& source_;
    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

// ---- Loader -----------------------------------------------------------------------------------------------

class TLoader final : public TReadContext {
public:
    TLoader(TComponent& root, const TContentSource& source, const TContentOptions& options)
        : TReadContext(root), source_(source), options_(options) {}

    void Load(const TContentObject& tree) {
        TComponent& root = Root();
        const TClassInfo* info = TClassRegistry::Instance().InfoOf(root);
        // The content's class name must equal the root's ClassName exactly, letter case included,
        // and the root's class must be registered. Otherwise the root is not touched.
        if (tree.className != root.ClassName() || info == nullptr)
            throw EContentError(source_.name, tree.line, tree.name, "",
                                Format("the content is for a %s, not a %s", tree.className.c_str(),
                                       root.ClassName()));
        // csLoading stays set through all reading and binding. Only Loaded, through NotifyLoaded,
        // or Discard clears it.
        root.BeginLoading();
        root.SetReading(true);
        try {
            root.SetName(tree.name);
            ApplyAll(root, tree.properties, tree.name, "");
            // Every child is created before any reference is bound, so a value may name a
            // component that appears later in the text.
            for (const TContentObject& child : tree.children) ReadComponent(child, root, 1);
            root.SetReading(false);
            // References are bound once all components exist, and the fields after them. Both come
            // before any Loaded call, so each Loaded sees a complete tree.
            BindReferences();
            BindFields(*info, tree);
        } catch (...) {
            Discard(info);
            throw;
        }
        // NotifyLoaded sits outside the try because it handles its own failures according to the
        // options.
        NotifyLoaded(info);
    }

    // Property readers call this when a value names a component. The current location is kept with
    // the binder so a failure at binding time points at the assignment that named the target.
    void AddFixup(const std::string& name, std::function<void(TComponent*)> bind) override {
        fixups_.push_back({current_.line, current_.component, current_.property, name, std::move(bind)});
    }

private:
    struct TWhere {
        int line = 0;
        std::string component;
        std::string property;
    };
    struct TFixup {
        int line;
        std::string component;
        std::string property;
        std::string target;
        std::function<void(TComponent*)> bind;
    };

    [[noreturn]] void Fail(const std::string& reason) const {
        throw EContentError(source_.name, current_.line, current_.component, current_.property, reason);
    }

    void ReadComponent(const TContentObject& node, TComponent& parent, int depth) {
        TComponent& root = Root();
        // The location is set before the class lookup, so an unknown class is reported at the
        // node's line and name.
        current_ = {node.line, node.name, ""};
        const TClassInfo* info = TClassRegistry::Instance().Find(node.className);
        if (info == nullptr) Fail(Format("unknown class %s", node.className.c_str()));
        if (!info->Creatable()) Fail(Format("a %s is not a component content can create", node.className.c_str()));
        // Every component is owned by the root whatever its nesting, so names must be unique
        // across the whole root. The root's own name is compared without regard to letter case.
        if (root.FindComponent(node.name) != nullptr || strcasecmp(root.Name().c_str(), node.name.c_str()) == 0)
            Fail(Format("a component named %s exists already", node.name.c_str()));
        TComponent* component = nullptr;
        try {
            // The owner is always the root; PlaceUnder then puts the component beneath `parent`,
            // following the nesting in the text.
            component = info->Create(&root);
            if (component == nullptr) Fail(Format("a %s could not be created", node.className.c_str()));
            // The component is recorded right after creation, so a failure in SetName or
            // PlaceUnder still lets Discard destroy it.
            created_.push_back(component);
            component->BeginLoading();
            component->SetName(node.name);
            info->PlaceUnder(*component, parent, root);
        } catch (const EContentError&) {
            throw;
        } catch (const std::exception& e) {
            // Any other exception becomes an EContentError at this component's line. An
            // EContentError passes through unchanged and keeps its own location.
            Fail(e.what());
        }
        // csReading is set only while this component's own values and children are read.
        component->SetReading(true);
        ApplyAll(*component, node.properties, node.name, "");
        for (const TContentObject& child : node.children) ReadComponent(child, *component, depth + 1);
        component->SetReading(false);
    }

    // Sets the stored values of `object` (a component, or a collection item of one) in stream order.
    void ApplyAll(TPersistent& object, const std::vector<TContentAssignment>& assignments,
                  const std::string& component, const std::string& prefix) {
        // Paths are stored in lower case, so "Caption" followed by "caption" fails as a second
        // setting.
        std::set<std::string> seen;
        for (const TContentAssignment& a : assignments) {
            current_ = {a.line, component, prefix + a.path};
            // Each value is set once: a second setting would at best be dead text, and a collection
            // refilled twice would orphan what the first filling left to bind.
            if (!seen.insert(Lower(a.path)).second) Fail("the property is set twice");
            try {
                Apply(object, a, component, prefix);
            } catch (const EContentError&) {
                throw;
            } catch (const std::exception& e) {
                // The location is reset because a collection's items overwrite current_ with their
                // own paths; a failure raised after them belongs to this assignment.
                current_ = {a.line, component, prefix + a.path};
                Fail(e.what());
            }
        }
    }

    void Apply(TPersistent& object, const TContentAssignment& a, const std::string& component,
               const std::string& prefix) {
        // A path whose last part names no published property is read as a raw property of the
        // object the path leads to.
        const TPropertyPath p = ResolvePropertyPath(object, a.path);
        if (p.property == nullptr) {
            ReadRaw(*p.object, p.name, a.value);
            return;
        }
        if (p.property->Kind() != TPropertyInfo::pkCollection) {
            p.property->Read(*p.object, a.value, *this);
            return;
        }
        if (a.value.kind != TContentValue::vkCollection)
            throw EPropertyError(Format("expected a collection, not %s", a.value.KindName()));
        // The collection is cleared and refilled with one new item per stored item. Each item's
        // paths get a prefix, so a bad Caption in the second item of Items is reported as
        // "Items[1].Caption".
        p.property->ClearItems(*p.object);
        int index = 0;
        for (const TContentItem& item : a.value.items) {
            TPersistent* added = p.property->AddItem(*p.object);
            ApplyAll(*added, item.assignments, component, Format("%s%s[%d].", prefix.c_str(), a.path.c_str(), index++));
        }
    }

    static void ReadRaw(TPersistent& object, const std::string& name, const TContentValue& value) {
        // Raw property names match without regard to letter case, and when several match, the last
        // one found is used.
        TFiler filer = TFiler::Collect(object);
        const TFiler::TBinaryProperty* raw = nullptr;
        for (const auto& p : filer.BinaryProperties())
            if (strcasecmp(p.name.c_str(), name.c_str()) == 0) raw = &p;
        if (raw == nullptr || !raw->read)
            throw EPropertyError(Format("%s has no property %s", object.ClassName(), name.c_str()));
        if (value.kind != TContentValue::vkBinary)
            throw EPropertyError(Format("expected binary data, not %s", value.KindName()));
        // The reader gets the bytes through a memory stream and must take all of them: ten bytes
        // of which it reads eight fail with "2 bytes more than the property holds".
        TMemoryStream stream(value.bytes);
        raw->read(stream);
        if (stream.Position() != stream.Size())
            throw EPropertyError(Format("%lld bytes more than the property holds",
                                        static_cast<long long>(stream.Size() - stream.Position())));
    }

    void BindReferences() {
        TComponent& root = Root();
        // Fixups are bound in the order they were recorded. The root itself can be the target, by
        // its name with letter case ignored.
        for (const TFixup& f : fixups_) {
            current_ = {f.line, f.component, f.property};
            TComponent* target = strcasecmp(root.Name().c_str(), f.target.c_str()) == 0 ? &root
                                                                                         : root.FindComponent(f.target);
            if (target == nullptr) Fail(Format("no component named %s", f.target.c_str()));
            try {
                // A binder's failure is reported at the location recorded with the fixup.
                f.bind(target);
            } catch (const std::exception& e) {
                Fail(e.what());
            }
        }
    }

    void BindFields(const TClassInfo& info, const TContentObject& tree) {
        TComponent& root = Root();
        // Every field of the root's class must find a component of its name; one missing component
        // fails the whole load.
        for (const TFieldInfo* field : info.AllFields()) {
            current_ = {tree.line, tree.name, field->name};
            TComponent* component = root.FindComponent(field->name);
            if (component == nullptr) Fail(Format("the content has no component %s", field->name.c_str()));
            try {
                field->bind(root, component);
            } catch (const std::exception& e) {
                Fail(e.what());
            }
        }
    }

    void NotifyLoaded(const TClassInfo* info) {
        // The root comes first, then the created components in creation order, which puts each
        // parent before its children.
        std::vector<TComponent*> loaded{&Root()};
        loaded.insert(loaded.end(), created_.begin(), created_.end());
        for (TComponent* c : loaded) {
            try {
                c->Loaded();
            } catch (...) {
                // With a loadedFailure handler the failure is handed over and the remaining
                // components still get their notice. Without one, the whole load is undone and the
                // exception goes on.
                if (options_.loadedFailure) {
                    options_.loadedFailure(std::current_exception());
                    continue;
                }
                Discard(info);
                throw;
            }
        }
    }

    // Undoes the load: the root's fields forget their components and everything the reader created is
    // destroyed, the last created first (children before their parents).
    void Discard(const TClassInfo* info) {
        TComponent& root = Root();
        // Fields are cleared first, so the root keeps no pointer to a component that is about to
        // be destroyed.
        if (info != nullptr)
            for (const TFieldInfo* field : info->AllFields()) field->bind(root, nullptr);
        for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
            bool alive = false;
            // A created component is deleted only while it is still among the root's owned
            // components, so one that has already left that list is not deleted a second time.
            for (int i = 0; i < root.ComponentCount() && !alive; ++i) alive = root.Components(i) == *it;
            if (alive) delete *it;
        }
        created_.clear();
        root.SetReading(false);
        // EndLoading is used rather than Loaded, so a discarded load ends without the
        // loading-complete notification.
        root.EndLoading();
    }

    const TContentSource& source_;
    const TContentOptions& options_;
    TWhere current_;
    std::vector<TComponent*> created_;
    std::vector<TFixup> fixups_;
};

std::string ErrorText(const std::string& source, int line, const std::string& component, const std::string& property,
                      const std::string& reason) {
    std::string text = Format("%s line %d: ", source.c_str(), line);
    if (!component.empty()) text += component + (property.empty() ? ": " : "." + property + ": ");
    return text + reason;
}

} // namespace

// The parts are kept separately next to the whole message, so callers can read the line,
// component, property and reason on their own.
EContentError::EContentError(const std::string& source, int line, const std::string& component,
                             const std::string& property, const std::string& reason)
    : EReadError(ErrorText(source, line, component, property, reason)), line_(line), component_(component),
      property_(property), reason_(reason) {}

TContentObject ParseContent(const TContentSource& source) { return TParser(source).Parse(); }

void ReadContent(TComponent& root, const TContentSource& source, const TContentOptions& options) {
    // The whole text is parsed before the loader touches the root, so a syntax error leaves the
    // root as it was.
    const TContentObject tree = ParseContent(source);
    TLoader(root, source, options).Load(tree);
}
