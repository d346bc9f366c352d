// The object model every other layer stands on: class names, exceptions, persistent objects with
// copies and stored-property hooks, memory streams, and components with owners, names, destruction
// notices and the loading states.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

// Every class can tell its name: for "Cannot assign a %s to a %s" and for the class registry.
#define TABLETS_CLASS(Name)                                                                                  \
public:                                                                                                      \
    static const char* StaticClassName() { return #Name; }                                                   \
    const char* ClassName() const override { return #Name; }                                                 \
                                                                                                             \
private:

class TObject {
public:
    virtual ~TObject() = default;
    static const char* StaticClassName() { return "TObject"; }
    virtual const char* ClassName() const { return "TObject"; }
};

using TNotifyEvent = std::function<void(TObject* sender)>;

// ---- Exceptions -------------------------------------------------------------------------------------------

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
    virtual const char* ClassName() const { return "Exception"; }
};

#define TABLETS_EXCEPTION(Name, Base)                                                                        \
    class Name : public Base {                                                                               \
    public:                                                                                                  \
        using Base::Base;                                                                                    \
        const char* ClassName() const override { return #Name; }                                             \
    }

// The text is "OS Error : " followed by the system's text for the failure.
class EOSError : public Exception {
public:
    explicit EOSError(const std::string& systemText) : Exception("OS Error : " + systemText) {}
    const char* ClassName() const override { return "EOSError"; }
};

TABLETS_EXCEPTION(EAssertionFailed, Exception);
TABLETS_EXCEPTION(EInvalidCast, Exception);
TABLETS_EXCEPTION(EConvertError, Exception);
TABLETS_EXCEPTION(EStreamError, Exception);
TABLETS_EXCEPTION(EReadError, EStreamError);
TABLETS_EXCEPTION(EWriteError, EStreamError);
TABLETS_EXCEPTION(EComponentError, Exception);
TABLETS_EXCEPTION(EListError, Exception);

// Raises EAssertionFailed with `message` when `condition` is false.
void Assert(bool condition, const char* message = "Assertion failure");

// printf-style formatting into a std::string.
#if defined(__MINGW32__)
// MinGW's runtime formats as C99 says; plain "printf" would check against the older system runtime's rules.
#define TABLETS_PRINTF_FORMAT(f, a) __attribute__((format(gnu_printf, f, a)))
#else
#define TABLETS_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#endif
std::string Format(const char* fmt, ...) TABLETS_PRINTF_FORMAT(1, 2);

// ---- Sets -------------------------------------------------------------------------------------------------

// A small set over an enumeration whose values are below 64.
template <typename E> class TSet {
    static_assert(std::is_enum_v<E>);

public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> items) {
        for (E e : items) bits_ |= Bit(e);
    }
    constexpr bool Contains(E e) const { return (bits_ & Bit(e)) != 0; }
    constexpr TSet& Include(E e) {
        bits_ |= Bit(e);
        return *this;
    }
    constexpr TSet& Exclude(E e) {
        bits_ &= ~Bit(e);
        return *this;
    }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr std::uint64_t Bits() const { return bits_; }
    static constexpr TSet FromBits(std::uint64_t bits) {
        TSet s;
        s.bits_ = bits;
        return s;
    }
    constexpr TSet operator+(TSet o) const { return FromBits(bits_ | o.bits_); }
    constexpr TSet operator-(TSet o) const { return FromBits(bits_ & ~o.bits_); }
    constexpr TSet operator*(TSet o) const { return FromBits(bits_ & o.bits_); }
    constexpr bool operator==(const TSet&) const = default;

private:
    static constexpr std::uint64_t Bit(E e) { return std::uint64_t{1} << static_cast<unsigned>(e); }
    std::uint64_t bits_ = 0;
};

// ---- Streams ----------------------------------------------------------------------------------------------

class TStream : public TObject {
    TABLETS_CLASS(TStream)
public:
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
    virtual std::int64_t Size() const = 0;
    virtual std::int64_t Position() const = 0;
    virtual void SetPosition(std::int64_t position) = 0;

    // Read exactly `count` bytes or raise EReadError "Stream read error".
    void ReadBuffer(void* buffer, std::size_t count);
    // Write exactly `count` bytes or raise EWriteError "Stream write error".
    void WriteBuffer(const void* buffer, std::size_t count);
};

class TMemoryStream : public TStream {
    TABLETS_CLASS(TMemoryStream)
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<std::uint8_t> bytes) : data_(std::move(bytes)) {}
    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::int64_t Size() const override { return static_cast<std::int64_t>(data_.size()); }
    std::int64_t Position() const override { return position_; }
    void SetPosition(std::int64_t position) override;
    const std::vector<std::uint8_t>& Bytes() const { return data_; }

private:
    std::vector<std::uint8_t> data_;
    std::int64_t position_ = 0;
};

// ---- Persistent objects -----------------------------------------------------------------------------------

class TPersistent;

// The stored-property hooks: a persistent object defines its raw (binary) properties on a filer. The
// content reader and writer are filers; so is a test that wants to drive one hook by hand.
class TFiler {
public:
    using TStreamProc = std::function<void(TStream&)>;
    struct TBinaryProperty {
        std::string name;
        TStreamProc read;
        TStreamProc write;
        bool hasData = false;
    };

    virtual ~TFiler() = default;
    virtual void DefineBinaryProperty(const std::string& name, TStreamProc readData, TStreamProc writeData,
                                      bool hasData);
    const std::vector<TBinaryProperty>& BinaryProperties() const { return properties_; }
    const TBinaryProperty* Find(const std::string& name) const;

    // Collects the raw properties that `instance` defines.
    static TFiler Collect(TPersistent& instance);

    // Reads one raw property of `instance` from `bytes`, as the content reader does; raises EReadError
    // "Unknown raw property %s" if the instance defines no such property.
    static void ReadRaw(TPersistent& instance, const std::string& name, const std::vector<std::uint8_t>& bytes);
    // Writes one raw property of `instance` to bytes.
    static std::vector<std::uint8_t> WriteRaw(TPersistent& instance, const std::string& name);

private:
    std::vector<TBinaryProperty> properties_;
};

class TPersistent : public TObject {
    TABLETS_CLASS(TPersistent)
public:
    // Copies the values of `source` into this object. Classes override it for the sources they accept and
    // pass any other source on; the base asks the source to copy itself here (CopyTo) and fails with
    // "Cannot assign a %s to a %s" when neither side knows the other.
    virtual void CopyFrom(const TPersistent& source);
    // The owner for name paths of stored properties; none by default.
    virtual TPersistent* GetOwner() const { return nullptr; }
    // Defines the raw stored properties of the class.
    virtual void DefineProperties(TFiler&) {}

protected:
    virtual void CopyTo(TPersistent& dest) const;
    [[noreturn]] void AssignError(const TPersistent* source) const;
};

// ---- Components -------------------------------------------------------------------------------------------

enum TComponentStateFlag { csLoading, csReading, csWriting, csDestroying, csDesigning, csUpdating };
using TComponentState = TSet<TComponentStateFlag>;

enum TOperation { opInsert, opRemove };

class TComponent : public TPersistent {
    TABLETS_CLASS(TComponent)
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    TPersistent* GetOwner() const override { return owner_; }
    const std::string& Name() const { return name_; }
    virtual void SetName(const std::string& name);
    std::int32_t Tag() const { return tag_; }
    void SetTag(std::int32_t tag) { tag_ = tag; }

    // Owned components, in insertion order.
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const { return components_.at(static_cast<std::size_t>(index)); }
    TComponent* FindComponent(const std::string& name) const;
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);
    void DestroyComponents();

    const TComponentState& ComponentState() const { return state_; }
    bool IsLoading() const { return state_.Contains(csLoading); }
    bool IsReading() const { return state_.Contains(csReading); }
    bool IsDestroying() const { return state_.Contains(csDestroying); }
    bool IsDesigning() const { return state_.Contains(csDesigning); }

    // Loading states, set by the content reader (and by tests that play its part).
    void BeginLoading() { state_.Include(csLoading); }
    // Ends loading without the notification, for a load that is given up.
    void EndLoading() { state_.Exclude(csLoading); }
    void SetReading(bool reading) { reading ? state_.Include(csReading) : state_.Exclude(csReading); }
    // The loading-complete notification: clears csLoading; overrides do their end-of-loading work after
    // calling the base.
    virtual void Loaded();

    // Asks `component` to be told (through Notification with opRemove) when this one is destroyed, and the
    // other way round; RemoveFreeNotification undoes it.
    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);

protected:
    // Told when `component` is inserted into or removed from this owner, or (opRemove) when a component
    // this one asked to watch is destroyed. The base passes owner notices on to every owned component.
    virtual void Notification(TComponent* component, TOperation operation);
    // First step of destruction, while the object is still whole: sets csDestroying.
    virtual void Destroying();

private:
    void RemoveNotification(TComponent* component);

    TComponent* owner_ = nullptr;
    std::string name_;
    std::int32_t tag_ = 0;
    std::vector<TComponent*> components_;
    std::vector<TComponent*> freeNotifies_;
    TComponentState state_;
};
