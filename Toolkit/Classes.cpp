// The object model: exceptions, streams, persistent copies, raw stored properties, components.
#include "Toolkit/Classes.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

void Assert(bool condition, const char* message) {
    if (!condition) throw EAssertionFailed(message);
}

// Fills a string of the exact length in two passes. A first vsnprintf on a copy of the argument
// list only measures the text, since a va_list is used up once it is read. For example,
// Format("%d-%s", 7, "ab") measures n = 4 and allocates four characters. A negative n, from an
// encoding error, gives an empty string.
std::string Format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    // The size passed is text.size() + 1, so the terminating zero lands in the slot std::string
    // keeps past its last character and no visible byte is cut off.
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, fmt, args);
    va_end(args);
    return text;
}

// ---- Streams ----------------------------------------------------------------------------------------------

void TStream::ReadBuffer(void* buffer, std::size_t count) {
    // A zero count never calls Read, and a short read throws rather than returning a partial
    // count. WriteBuffer below follows the same rule.
    if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::size_t count) {
    if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
    // Copies at most what lies between the position and the end. With 10 bytes, position 8 and
    // count 5, n = 2, the position becomes 10 and 2 is returned, so ReadBuffer would throw for
    // that request.
    const auto available = static_cast<std::size_t>(std::max<std::int64_t>(0, Size() - position_));
    const std::size_t n = std::min(count, available);
    if (n != 0) std::memcpy(buffer, data_.data() + position_, n);
    position_ += static_cast<std::int64_t>(n);
    return n;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count) {
    // Writing past the end grows the buffer (new bytes zero-filled before the copy). With 4 bytes,
    // position 2 and count 5, the buffer grows to 7 and the position ends at 7.
    const auto end = static_cast<std::size_t>(position_) + count;
    if (end > data_.size()) data_.resize(end);
    if (count != 0) std::memcpy(data_.data() + position_, buffer, count);
    position_ = static_cast<std::int64_t>(end);
    return count;
}

// Out-of-range positions are clamped rather than refused: -3 becomes 0, and anything past the end
// becomes Size().
void TMemoryStream::SetPosition(std::int64_t position) { position_ = std::clamp<std::int64_t>(position, 0, Size()); }

// ---- Filers -----------------------------------------------------------------------------------------------

void TFiler::DefineBinaryProperty(const std::string& name, TStreamProc readData, TStreamProc writeData,
                                  bool hasData) {
    // Duplicate names are kept; Find returns the first one registered.
    properties_.push_back({name, std::move(readData), std::move(writeData), hasData});
}

const TFiler::TBinaryProperty* TFiler::Find(const std::string& name) const {
    for (const auto& p : properties_)
        if (p.name == name) return &p;
    return nullptr;
}

// Each call builds a fresh filer from the instance's DefineProperties, so the read and write
// callbacks reflect the instance's current state.
TFiler TFiler::Collect(TPersistent& instance) {
    TFiler filer;
    instance.DefineProperties(filer);
    return filer;
}

void TFiler::ReadRaw(TPersistent& instance, const std::string& name, const std::vector<std::uint8_t>& bytes) {
    TFiler filer = Collect(instance);
    const TBinaryProperty* p = filer.Find(name);
    // An unknown name, or a property with no reader, throws EReadError naming the property.
    if (p == nullptr || !p->read) throw EReadError(Format("Unknown raw property %s", name.c_str()));
    TMemoryStream stream(bytes);
    p->read(stream);
}

std::vector<std::uint8_t> TFiler::WriteRaw(TPersistent& instance, const std::string& name) {
    TFiler filer = Collect(instance);
    const TBinaryProperty* p = filer.Find(name);
    if (p == nullptr || !p->write) throw EWriteError(Format("Unknown raw property %s", name.c_str()));
    TMemoryStream stream;
    p->write(stream);
    return stream.Bytes();
}

// ---- Persistent objects -----------------------------------------------------------------------------------

void TPersistent::CopyFrom(const TPersistent& source) { source.CopyTo(*this); }

// CopyFrom hands the work to the source's CopyTo, so the source class decides what it can copy
// into. This default refuses with a message such as "Cannot assign a TFoo to a TBar", source first
// and target second.
void TPersistent::CopyTo(TPersistent& dest) const { dest.AssignError(this); }

void TPersistent::AssignError(const TPersistent* source) const {
    const char* sourceName = source != nullptr ? source->ClassName() : "nil";
    throw EConvertError(Format("Cannot assign a %s to a %s", sourceName, ClassName()));
}

// ---- Components -------------------------------------------------------------------------------------------

TComponent::TComponent(TComponent* owner) {
    if (owner != nullptr) owner->InsertComponent(this);
}

TComponent::~TComponent() {
    // csDestroying is set before anyone is notified. Each watcher is popped first and then drops
    // this component from its own list, so the loop ends once the list is empty.
    Destroying();
    // Tell everyone who watches this component, then forget whom this one watched.
    while (!freeNotifies_.empty()) {
        TComponent* other = freeNotifies_.back();
        freeNotifies_.pop_back();
        other->RemoveNotification(this);
        other->Notification(this, opRemove);
    }
    // Owned components go first, then this component leaves its owner.
    DestroyComponents();
    if (owner_ != nullptr) owner_->RemoveComponent(this);
}

void TComponent::SetName(const std::string& name) { name_ = name; }

TComponent* TComponent::FindComponent(const std::string& name) const {
    // An empty name never matches; otherwise the first owned component whose name matches,
    // ignoring case, is returned.
    if (name.empty()) return nullptr;
    for (TComponent* c : components_)
        if (strcasecmp(c->name_.c_str(), name.c_str()) == 0) return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
    // Moving a component to a new owner removes it from the old one first, so the old owner
    // receives opRemove.
    if (component->owner_ != nullptr) component->owner_->RemoveComponent(component);
    components_.push_back(component);
    component->owner_ = this;
    // The owner notifies itself, and Notification passes the notice on to every owned component,
    // including the new one.
    Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
    auto it = std::find(components_.begin(), components_.end(), component);
    if (it == components_.end()) return;
    // The notice comes while the component is still listed.
    Notification(component, opRemove);
    // The notification may have changed the list; look again.
    it = std::find(components_.begin(), components_.end(), component);
    if (it != components_.end()) components_.erase(it);
    component->owner_ = nullptr;
}

void TComponent::DestroyComponents() {
    // Last owned first, so later components (which may refer to earlier ones) go before them.
    while (!components_.empty()) {
        TComponent* c = components_.back();
        // RemoveComponent clears owner_ before delete, so the destructor does not try to leave
        // this owner a second time.
        RemoveComponent(c);
        delete c;
    }
}

void TComponent::Loaded() { state_.Exclude(csLoading); }

void TComponent::FreeNotification(TComponent* component) {
    // The link is kept on both sides, without duplicates, so whichever component is destroyed
    // first tells the other. Null and self are ignored.
    if (component == nullptr || component == this) return;
    if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end())
        freeNotifies_.push_back(component);
    if (std::find(component->freeNotifies_.begin(), component->freeNotifies_.end(), this) ==
        component->freeNotifies_.end())
        component->freeNotifies_.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
    if (component == nullptr) return;
    RemoveNotification(component);
    component->RemoveNotification(this);
}

void TComponent::RemoveNotification(TComponent* component) {
    freeNotifies_.erase(std::remove(freeNotifies_.begin(), freeNotifies_.end(), component), freeNotifies_.end());
}

void TComponent::Notification(TComponent* component, TOperation operation) {
    // Dropping the removed component from this one's watch list keeps freeNotifies_ from holding a
    // pointer to it. The size is re-read on each pass because a notice may change components_.
    if (operation == opRemove && component != nullptr) RemoveNotification(component);
    // An owner passes notices on to what it owns, so a sibling that refers to the removed component
    // can clear its reference.
    for (std::size_t i = 0; i < components_.size(); ++i) components_[i]->Notification(component, operation);
}

void TComponent::Destroying() { state_.Include(csDestroying); }
