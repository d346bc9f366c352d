// The built-in content, looked up among the embedded files.
#include "app/Content.h"

// Scans the embedded files in order and returns the first whose name equals `name` exactly;
// nothing when none does.
std::optional<std::span<const std::uint8_t>> EmbeddedFile(std::string_view name) {
    for (const TEmbeddedFile& f : EmbeddedFiles())
        if (name == f.name) return f.bytes;
    return std::nullopt;
}

TContentSource BuiltInContent() {
    const auto text = EmbeddedFile("MainForm.tablets");
    Assert(text.has_value(), "The built-in content is missing");
    // The text views the embedded bytes without copying them, and names it refers to resolve
    // through the same embedded lookup.
    return {"MainForm.tablets",
            std::string_view(reinterpret_cast<const char*>(text->data()), text->size()),
            [](const std::string& name) { return EmbeddedFile(name); }};
}
