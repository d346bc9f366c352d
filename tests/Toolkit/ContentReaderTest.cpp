// The content reader over small test classes: values of every kind, owned parts, raw properties,
// collections, references bound after the tree, handlers and fields of the root, the loading states
// and notifications, and the errors that name where the content went wrong.
#include "Toolkit/ContentReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace {

// Journal shared by the test classes: setters, Loaded notifications and TNode destructors append
// to it; SetUp and each bad case clear it, and the tests filter it to check the order of these
// calls.
std::vector<std::string> events;

enum TMode { mdIdle, mdBusy, mdDone };
enum TOption { opFast, opQuiet, opSafe };
using TOptions = TSet<TOption>;
// Name tables for content identifiers: ModeNames and OptionNames list the only words content may
// use for Mode and for members of Options, and any other word is refused as an unknown value.
const TIdentTable ModeNames{{"mdIdle", mdIdle}, {"mdBusy", mdBusy}, {"mdDone", mdDone}};
const TIdentTable OptionNames{{"opFast", opFast}, {"opQuiet", opQuiet}, {"opSafe", opSafe}};
// Named constants for the integer Shade: content may write shLight and it stores 250, while an
// unlisted number such as 12 is still accepted and is given back as "12".
const TIdentTable ShadeNames{{"shDark", 10}, {"shLight", 250}};

using TMoveEvent = std::function<void(TObject* sender, int x, int y)>;

// An owned part with a raw property of four bytes and a part of its own.
class TInner : public TPersistent {
    TABLETS_CLASS(TInner)
public:
    // Filled only through the raw property "Data", whose reader copies exactly four bytes; a
    // shorter hex block fails with the stream's read error and a longer one is reported as bytes
    // left over, as the bad cases expect.
    float data = 0;
    int depth = 0;
    void DefineProperties(TFiler& filer) override {
        // The reader and writer lambdas both move exactly four bytes between the stream and the
        // float, so the raw block must hold four bytes.
        filer.DefineBinaryProperty(
            "Data", [this](TStream& s) { s.ReadBuffer(&data, 4); }, [this](TStream& s) { s.WriteBuffer(&data, 4); },
            true);
    }
};

class TSettings : public TPersistent {
    TABLETS_CLASS(TSettings)
public:
    // The Shade setter takes a std::uint8_t, which is why 256 in content is refused as out of
    // range while 250 and 12 fit.
    std::uint8_t shade = 0;
    TInner inner;
    std::vector<std::uint8_t> blob;
    void DefineProperties(TFiler& filer) override {
        // A read-only raw property: the writer is nullptr, and the reader takes whatever the
        // stream holds, however long.
        filer.DefineBinaryProperty(
            "Blob",
            [this](TStream& s) {
                // Sized to the whole stream so ReadBuffer fills the vector exactly; for graphic
                // TBitmap "pic.bmp" that is 17 bytes: one length byte, seven name bytes, a
                // four-byte length and the five file bytes.
                blob.resize(static_cast<std::size_t>(s.Size()));
                s.ReadBuffer(blob.data(), blob.size());
            },
            nullptr, true);
    }
};

class TEntry : public TPersistent {
    TABLETS_CLASS(TEntry)
public:
    // Collection item properties: Value is an integer and Weight a float, so "Weight = 2" reads
    // back as 2.0.
    int value = 0;
    double weight = 0;
};

class TNode;

// The root: handlers and fields.
class TRoot : public TComponent {
    TABLETS_CLASS(TRoot)
public:
    using TComponent::TComponent;
    // Registered as fields of the root: after reading, the reader points each at the component of
    // the same name, and content lacking a component for one of them is refused naming the field.
    TNode* First = nullptr;
    TNode* Second = nullptr;
    std::string pinged;
    // OnPing handler of the TNotifyEvent shape; it records the sender's name in pinged.
    void Pinged(TObject* sender);
    // Handler of the TMoveEvent shape; assigning it to OnPing is refused because its signature
    // does not fit.
    void Moved(TObject*, int x, int y) { pinged = Format("moved %d %d", x, y); }
    // Journals before calling the base, so the order test sees "loaded Root" ahead of the nodes'
    // entries.
    void Loaded() override {
        events.push_back("loaded Root");
        TComponent::Loaded();
    }
};

class TNode : public TComponent {
    TABLETS_CLASS(TNode)
public:
    using TComponent::TComponent;
    // Records each destruction in the journal; the order test's filter ignores these entries.
    ~TNode() override { events.push_back("destroyed " + Name()); }

    int count = 0;
    float size = 0;
    bool flag = false;
    std::string caption;
    TMode mode = mdIdle;
    TOptions options;
    TSettings settings;
    TNode* buddy = nullptr;
    // Set only by the Placement callback registered for TNode: the root for top-level blocks, the
    // enclosing node otherwise.
    TComponent* parent = nullptr;
    TNotifyEvent onPing;
    TMoveEvent onMove;
    std::vector<std::unique_ptr<TEntry>> entries;
    // When set from content, Loaded throws after the base Loaded has run.
    bool failLoaded = false;
    // The component states seen by the last setter.
    TComponentState seenBySetter;

    // Captures ComponentState at the moment of the call, so the test can check that csLoading and
    // csReading are both set while content is read.
    void SetCount(int v) {
        count = v;
        seenBySetter = ComponentState();
        events.push_back(Format("%s.Count", Name().c_str()));
    }
    // Journals the target's name (or nil) and whether the node is still reading, which tells a
    // reference bound during reading (reading 1) from one bound after the tree (reading 0).
    void SetBuddy(TNode* v) {
        buddy = v;
        events.push_back(Format("%s.Buddy %s reading %d", Name().c_str(), v ? v->Name().c_str() : "nil",
                                IsReading() ? 1 : 0));
    }
    void SetOnPing(TNotifyEvent h) { onPing = std::move(h); }
    void SetOnMove(TMoveEvent h) { onMove = std::move(h); }
    void Loaded() override {
        events.push_back("loaded " + Name());
        TComponent::Loaded();
        // Throws only after the base Loaded ran; without a loadedFailure handler this fails the
        // whole load.
        if (failLoaded) throw Exception("cannot finish " + Name());
    }
};

// The static_cast takes any sender to be a TComponent; the test passes a TNode.
void TRoot::Pinged(TObject* sender) { pinged = static_cast<TComponent*>(sender)->Name(); }

// A component with the base placement: only at the top of the tree.
class TPlain : public TComponent {
    TABLETS_CLASS(TPlain)
public:
    using TComponent::TComponent;
};

// A component content cannot create.
class TFixed : public TComponent {
    TABLETS_CLASS(TFixed)
public:
    using TComponent::TComponent;
};

// Registers every test class once per process; the static flag guards against the repeated calls
// from each fixture's SetUp.
void RegisterTestClasses() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterBaseClasses();
    RegisterClass<TInner, TPersistent>();
    // TSettings is a part class: its properties are reached through a node's Settings path, and a
    // block of this class is refused as not creatable.
    RegisterClass<TSettings, TPersistent>()
        .Integer("Shade", [](const TSettings& s) { return s.shade; },
                 [](TSettings& s, std::uint8_t v) { s.shade = v; }, &ShadeNames)
        .Object("Inner", [](TSettings& s) -> TInner& { return s.inner; });
    RegisterClass<TEntry, TPersistent>()
        .Integer("Value", [](const TEntry& e) { return e.value; }, [](TEntry& e, int v) { e.value = v; })
        .Float("Weight", [](const TEntry& e) { return e.weight; }, [](TEntry& e, double v) { e.weight = v; });
    // The root publishes its handlers by name for OnPing and OnMove, and its two fields for
    // binding after reading.
    RegisterClass<TRoot, TComponent>()
        .Method("Pinged", &TRoot::Pinged)
        .Method("Moved", &TRoot::Moved)
        .Field("First", &TRoot::First)
        .Field("Second", &TRoot::Second);
    // The factory lambda is what lets content create nodes, each owned by the component it is
    // given.
    RegisterClass<TNode, TComponent>([](TComponent* owner) { return new TNode(owner); })
        .Integer("Count", [](const TNode& n) { return n.count; }, &TNode::SetCount)
        .Float("Size", [](const TNode& n) { return n.size; }, [](TNode& n, float v) { n.size = v; })
        .Boolean("Flag", [](const TNode& n) { return n.flag; }, [](TNode& n, bool v) { n.flag = v; })
        .String("Caption", [](const TNode& n) { return n.caption; },
                [](TNode& n, std::string v) { n.caption = std::move(v); })
        .Enumeration("Mode", [](const TNode& n) { return n.mode; }, [](TNode& n, TMode v) { n.mode = v; },
                     ModeNames)
        .Set("Options", [](const TNode& n) { return n.options; }, [](TNode& n, TOptions v) { n.options = v; },
             OptionNames)
        .Object("Settings", [](TNode& n) -> TSettings& { return n.settings; })
        .Reference("Buddy", [](const TNode& n) { return n.buddy; }, &TNode::SetBuddy)
        .Event("OnPing", &TNode::SetOnPing)
        .Event("OnMove", &TNode::SetOnMove)
        .Collection(
            "Entries", [](TNode& n) { n.entries.clear(); },
            [](TNode& n) -> TPersistent& { return *n.entries.emplace_back(std::make_unique<TEntry>()); })
        .Boolean("FailLoaded", [](const TNode& n) { return n.failLoaded; },
                 [](TNode& n, bool v) { n.failLoaded = v; })
        // Nodes stand at the top or inside another node.
        .Placement([](TComponent& child, TComponent& parent, TComponent& root) {
            // Accepts the root or any TNode as the parent and refuses every other; it then records
            // the parent, so First gets the root and Inner gets First.
            if (&parent != &root && dynamic_cast<TNode*>(&parent) == nullptr)
                throw EPropertyError("a node stands only inside a node");
            static_cast<TNode&>(child).parent = &parent;
        });
    RegisterClass<TFixed, TComponent>();
    RegisterClass<TPlain, TComponent>([](TComponent* owner) { return new TPlain(owner); });
}

// Embedded files by name; Source's lookup answers only for these, so any other name yields
// std::nullopt, reported as "no embedded file".
std::map<std::string, std::vector<std::uint8_t>> files{{"pic.bmp", {'B', 'M', 1, 2, 3}}};

TContentSource Source(std::string_view text) {
    return {"test.tablets", text, [](const std::string& name) -> std::optional<std::span<const std::uint8_t>> {
                auto it = files.find(name);
                if (it == files.end()) return std::nullopt;
                // The span points into the vector held by the global map, which outlives every
                // read.
                return std::span<const std::uint8_t>(it->second);
            }};
}

class ContentReader : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTestClasses();
        events.clear();
    }
    // Looks the name up among the root's components and yields nullptr when it is absent or not a
    // TNode; nested nodes such as Inner are found too, since the root owns them all.
    TNode* Node(const char* name) { return dynamic_cast<TNode*>(root.FindComponent(name)); }
    TRoot root{nullptr};
};

// Exercises each kind of value once; Buddy = Second names a component stored later, and Buddy =
// first differs in case from First, and both still bind.
constexpr const char* WholeContent = R"(# every kind of value
Root1 : TRoot {
    Tag = 7
    First : TNode {
        Count = 3
        Size = -1.5e-1
        Flag = True
        Caption = "say \"hi\"\n"
        Mode = mdBusy
        Options = [opFast, opSafe]
        Settings.Shade = shLight
        Settings.Inner.Data = hex { 0000 803F }   # 1.0
        Settings.Blob = graphic TBitmap "pic.bmp"
        Buddy = Second                            # stored later: bound after the tree
        OnPing = Pinged
        OnMove = Moved
        Entries = collection {
            item { Value = 1 Weight = 2 }
            item {
                Value = -4
            }
        }
        Inner : TNode {
            Count = 5
            Buddy = first                         # names are matched without regard to case
        }
    }
    Second : TNode {
        Left = 832   # design-time placement
        Top = 8
        Buddy = nil
        Entries = collection { }
        Settings.Shade = 12
    }
}
)";

TEST_F(ContentReader, ReadsEveryKindOfValueAndBindsAfterTheTree) {
    ReadContent(root, Source(WholeContent));

    EXPECT_EQ("Root1", root.Name());
    EXPECT_EQ(7, root.Tag());
    // Every component is owned by the root in stream order, so Inner, read inside First, comes
    // between First and Second.
    ASSERT_EQ(3, root.ComponentCount());
    EXPECT_EQ("First", root.Components(0)->Name());
    EXPECT_EQ("Inner", root.Components(1)->Name());
    EXPECT_EQ("Second", root.Components(2)->Name());
    TNode* first = Node("First");
    TNode* inner = Node("Inner");
    TNode* second = Node("Second");
    EXPECT_EQ(first, root.First);
    EXPECT_EQ(second, root.Second);

    EXPECT_EQ(3, first->count);
    // -1.5e-1 is read as a float and matches -0.15 within float precision.
    EXPECT_FLOAT_EQ(-0.15f, first->size);
    EXPECT_TRUE(first->flag);
    EXPECT_EQ("say \"hi\"\n", first->caption);
    EXPECT_EQ(mdBusy, first->mode);
    EXPECT_EQ((TOptions{opFast, opSafe}), first->options);
    EXPECT_EQ(250, first->settings.shade);
    EXPECT_EQ(1.0f, first->settings.inner.data);
    // A graphic is stored as its class name and its length-prefixed data.
    EXPECT_EQ((std::vector<std::uint8_t>{7, 'T', 'B', 'i', 't', 'm', 'a', 'p', 5, 0, 0, 0, 'B', 'M', 1, 2, 3}),
              first->settings.blob);
    ASSERT_EQ(2u, first->entries.size());
    EXPECT_EQ(1, first->entries[0]->value);
    EXPECT_EQ(2.0, first->entries[0]->weight);
    EXPECT_EQ(-4, first->entries[1]->value);
    // 12 has no name in ShadeNames, yet it is accepted as a plain number.
    EXPECT_EQ(12, second->settings.shade);
    EXPECT_TRUE(second->entries.empty());

    // Placement: the root for top-level blocks, the enclosing node otherwise.
    EXPECT_EQ(&root, first->parent);
    EXPECT_EQ(first, inner->parent);

    // A reference to a component stored later is bound; nil clears at once.
    EXPECT_EQ(second, first->buddy);
    EXPECT_EQ(first, inner->buddy);
    EXPECT_EQ(nullptr, second->buddy);

    // Handlers are the root's methods, each with its own signature.
    ASSERT_TRUE(first->onPing);
    first->onPing(first);
    EXPECT_EQ("First", root.pinged);
    first->onMove(first, 3, 4);
    EXPECT_EQ("moved 3 4", root.pinged);

    // Setters ran while loading and reading; references were bound after reading ended, then every
    // component was told loading is complete, the root first, in stream order.
    EXPECT_TRUE(first->seenBySetter.Contains(csLoading));
    EXPECT_TRUE(first->seenBySetter.Contains(csReading));
    // Keeps the Count, Buddy and loaded entries, so destruction entries and the rest of the
    // journal do not disturb the order check.
    std::vector<std::string> seen;
    for (const auto& e : events)
        if (e.find("Count") != std::string::npos || e.find("Buddy") != std::string::npos ||
            e.rfind("loaded", 0) == 0)
            seen.push_back(e);
    // Second.Buddy = nil is set while Second is read, which is after First and Inner were read.
    EXPECT_EQ((std::vector<std::string>{"First.Count", "Inner.Count", "Second.Buddy nil reading 1",
                                        "First.Buddy Second reading 0", "Inner.Buddy First reading 0",
                                        "loaded Root", "loaded First", "loaded Inner", "loaded Second"}),
              seen);
    // Once ReadContent returns, no component is left in csLoading or csReading.
    for (int i = 0; i < root.ComponentCount(); ++i) {
        EXPECT_FALSE(root.Components(i)->IsLoading());
        EXPECT_FALSE(root.Components(i)->IsReading());
    }
    EXPECT_FALSE(root.IsLoading());

    // The tables answer with the text content would state.
    EXPECT_EQ("mdBusy", PropertyText(*first, "Mode"));
    EXPECT_EQ("[opFast, opSafe]", PropertyText(*first, "Options"));
    EXPECT_EQ("shLight", PropertyText(*first, "settings.shade"));
    EXPECT_EQ("12", PropertyText(*second, "Settings.Shade"));
    EXPECT_EQ("\"say \\\"hi\\\"\\n\"", PropertyText(*first, "Caption"));
    EXPECT_EQ("-0.150000006", PropertyText(*first, "Size"));
    EXPECT_EQ("True", PropertyText(*first, "Flag"));
    EXPECT_EQ("Second", PropertyText(*first, "Buddy"));
    EXPECT_EQ("nil", PropertyText(*second, "Buddy"));
    // An unknown last segment and an unknown part both raise EPropertyError.
    EXPECT_THROW(PropertyText(*first, "Settings.Nothing"), EPropertyError);
    EXPECT_THROW(PropertyText(*first, "Nothing.Shade"), EPropertyError);
}

// Each broken content: where the reader must say it went wrong, and a word of why.
struct TBadContent {
    const char* what;
    const char* body; // the inside of the root block
    int line;         // counted from the root's line (1)
    const char* component;
    const char* property;
    const char* reason;
};

const TBadContent BadContents[] = {
    {"unknown class", "A : TNode { }\nB : TNothing { }", 3, "B", "", "unknown class TNothing"},
    {"class content cannot create", "A : TFixed { }", 2, "A", "", "not a component content can create"},
    {"part-only class", "A : TSettings { }", 2, "A", "", "not a component content can create"},
    {"unknown property", "A : TNode {\n  Count = 1\n  Colour = 2 }", 4, "A", "Colour", "has no property Colour"},
    {"unknown part", "A : TNode { Setting.Shade = 1 }", 2, "A", "Setting.Shade", "has no part Setting"},
    {"value for a part", "A : TNode { Settings = 1 }", 2, "A", "Settings", "owned part"},
    {"unknown enumeration name", "A : TNode { Mode = mdAsleep }", 2, "A", "Mode", "unknown value mdAsleep"},
    {"unknown set member", "A : TNode { Options = [opFast, opSlow] }", 2, "A", "Options", "unknown value opSlow"},
    {"unknown named constant", "A : TNode { Settings.Shade = shGrey }", 2, "A", "Settings.Shade",
     "unknown value shGrey"},
    {"integer out of range", "A : TNode { Settings.Shade = 256 }", 2, "A", "Settings.Shade", "out of range"},
    {"integer beyond 64 bits", "A : TNode { Count = 99999999999999999999 }", 2, "", "", "out of range"},
    {"number where a string goes", "A : TNode { Caption = 12 }", 2, "A", "Caption", "expected a string"},
    {"string where a number goes", "A : TNode { Size = \"1\" }", 2, "A", "Size", "expected a number"},
    {"float where an integer goes", "A : TNode { Count = 1.5 }", 2, "A", "Count", "expected an integer"},
    {"not a boolean", "A : TNode { Flag = Yes }", 2, "A", "Flag", "True or False"},
    {"unknown reference", "A : TNode { Buddy = Nobody }", 2, "A", "Buddy", "no component named Nobody"},
    {"reference of the wrong class", "A : TNode { Buddy = Root1 }", 2, "A", "Buddy", "is a TRoot, not a TNode"},
    {"unknown method", "A : TNode { OnPing = Pong }", 2, "A", "OnPing", "has no method Pong"},
    {"method of another signature", "A : TNode { OnPing = Moved }", 2, "A", "OnPing", "does not fit"},
    {"raw block too short", "A : TNode { Settings.Inner.Data = hex { 0000 } }", 2, "A", "Settings.Inner.Data",
     "Stream read error"},
    {"raw block too long", "A : TNode { Settings.Inner.Data = hex { 00000000 00 } }", 2, "A",
     "Settings.Inner.Data", "1 bytes more"},
    {"raw property given a number", "A : TNode { Settings.Inner.Data = 1 }", 2, "A", "Settings.Inner.Data",
     "expected binary data"},
    {"odd hex digits", "A : TNode {\n Settings.Inner.Data = hex { 000 }\n}", 3, "", "", "odd number"},
    {"bad hex digit", "A : TNode { Settings.Inner.Data = hex { 0G } }", 2, "", "", "not a hexadecimal digit"},
    {"missing embedded file", "A : TNode { Settings.Blob = graphic TBitmap \"gone.bmp\" }", 2, "", "",
     "no embedded file"},
    {"collection item with an unknown property", "A : TNode { Entries = collection {\n item { Value = 1 }\n item { Valu = 2 } } }",
     4, "A", "Entries[1].Valu", "has no property Valu"},
    {"collection given a plain value", "A : TNode { Entries = 3 }", 2, "A", "Entries", "expected a collection"},
    {"not an item", "A : TNode { Entries = collection { thing { } } }", 2, "", "", "expected 'item'"},
    {"property set twice", "A : TNode {\n Count = 1\n count = 2 }", 4, "A", "count", "set twice"},
    {"duplicate component name", "A : TNode { }\na : TNode { }", 3, "a", "", "exists already"},
    {"component named as the root", "Root1 : TNode { }", 2, "Root1", "", "exists already"},
    {"placement refused", "A : TNode {\n B : TPlain { } }", 3, "B", "", "a TPlain cannot stand inside A"},
    {"value after a nested block", "A : TNode { B : TNode { }\n Count = 1 }", 3, "", "", "come before"},
    {"unclosed string", "A : TNode { Caption = \"abc\n }", 2, "", "", "not closed"},
    {"unknown escape", "A : TNode { Caption = \"a\\tb\" }", 2, "", "", "unknown escape"},
    {"missing equals", "A : TNode { Count 1 }", 2, "", "", "expected '='"},
    {"missing value", "A : TNode { Count = }", 2, "", "", "expected a value"},
    {"unclosed block", "A : TNode {\n Count = 1\n", 1, "", "", "block of Root1 is not closed"},
    {"junk after a number", "A : TNode { Count = 12ab }", 2, "", "", "after a number"},
    {"minus alone", "A : TNode { Count = - }", 2, "", "", "digits after '-'"},
    {"stray byte", "A : TNode { Count = \x01 }", 2, "", "", "byte 0x01"},
};

// Reads each broken body into a fresh root and checks the error's place, its reason and its
// message prefix, then that the failed read left no components, no fields, no loading state and no
// Loaded calls.
TEST_F(ContentReader, BrokenContentNamesWhereAndLeavesNothingBehind) {
    for (const TBadContent& bad : BadContents) {
        SCOPED_TRACE(bad.what);
        events.clear();
        TRoot fresh(nullptr);
        const std::string text = std::string("Root1 : TRoot {\n") + bad.body + "\n}\n";
        try {
            ReadContent(fresh, Source(text));
            ADD_FAILURE() << "no error";
        } catch (const EContentError& e) {
            EXPECT_EQ(bad.line, e.Line()) << e.what();
            EXPECT_EQ(bad.component, e.ComponentName()) << e.what();
            EXPECT_EQ(bad.property, e.PropertyName()) << e.what();
            EXPECT_NE(std::string::npos, std::string(e.what()).find(bad.reason)) << e.what();
            // find returns 0 only when the message starts with the file name and line.
            EXPECT_EQ(0u, std::string(e.what()).find(Format("test.tablets line %d: ", bad.line))) << e.what();
        }
        // Nothing the reader created is left, nothing was told loading completed, and the root is out
        // of its loading states.
        EXPECT_EQ(0, fresh.ComponentCount());
        EXPECT_EQ(nullptr, fresh.First);
        EXPECT_FALSE(fresh.IsLoading());
        EXPECT_FALSE(fresh.IsReading());
        for (const auto& e : events) EXPECT_NE(0u, e.rfind("loaded", 0)) << e;
    }
}

TEST_F(ContentReader, ContentForAnotherRootOrWithoutAFieldsComponentIsRefused) {
    // The top block names TNode while the root is a TRoot, so the read is refused.
    EXPECT_THROW(ReadContent(root, Source("Root1 : TNode { }")), EContentError);
    try {
        // Only First is given, so the root's field Second finds no component and the read fails
        // naming that field.
        ReadContent(root, Source("Root1 : TRoot {\n First : TNode { }\n}"));
        FAIL();
    } catch (const EContentError& e) {
        // The root's field Second has no component to hold.
        EXPECT_EQ("Second", e.PropertyName());
        EXPECT_NE(std::string::npos, std::string(e.what()).find("no component Second"));
    }
    // The refused read leaves First unbound and no component behind.
    EXPECT_EQ(0, root.ComponentCount());
    EXPECT_EQ(nullptr, root.First);
}

// One hundred nested nodes inside the root, and the 101 closing braces balance all 101 blocks, so
// only the depth can cause the refusal.
TEST_F(ContentReader, NestingDeeperThanContentNeedsIsRefused) {
    std::string text = "Root1 : TRoot {\n";
    for (int i = 0; i < 100; ++i) text += Format("N%d : TNode {\n", i);
    for (int i = 0; i < 101; ++i) text += "}\n";
    EXPECT_THROW(ReadContent(root, Source(text)), EContentError);
    EXPECT_EQ(0, root.ComponentCount());
}

// Without options the exception from First's Loaded fails the read and every component is removed;
// with a loadedFailure handler it is passed to the handler and the read completes.
TEST_F(ContentReader, AFailedLoadingNotificationFailsTheLoadUnlessAHandlerTakesIt) {
    const char* text = "Root1 : TRoot {\n First : TNode { FailLoaded = True }\n Second : TNode { }\n}";
    EXPECT_THROW(ReadContent(root, Source(text)), Exception);
    EXPECT_EQ(0, root.ComponentCount());
    EXPECT_EQ(nullptr, root.First);

    TRoot other(nullptr);
    std::vector<std::string> reported;
    TContentOptions options;
    // The handler receives the failure as an exception_ptr; rethrowing it is how it gets at the
    // Exception's message.
    options.loadedFailure = [&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const Exception& x) {
            reported.push_back(x.Message());
        }
    };
    events.clear();
    ReadContent(other, Source(text), options);
    EXPECT_EQ((std::vector<std::string>{"cannot finish First"}), reported);
    // Both nodes remain once the handler has taken the failure.
    EXPECT_EQ(2, other.ComponentCount());
    // The others were still told.
    EXPECT_NE(events.end(), std::find(events.begin(), events.end(), "loaded Second"));
}

} // namespace
