// The built-in content: the main form's stored tree (MainForm.tablets) and the pictures it names
// (app/pictures/), embedded into the program when it is built.
#pragma once

#include "Toolkit/ContentReader.h"

#include <cstdint>
#include <span>

struct TEmbeddedFile {
    const char* name;
    std::span<const std::uint8_t> bytes;
};

// Every embedded file, by its base name.
std::span<const TEmbeddedFile> EmbeddedFiles();
// One of them, or nothing.
std::optional<std::span<const std::uint8_t>> EmbeddedFile(std::string_view name);

// The main form's content, with the embedded pictures as the files it may name.
TContentSource BuiltInContent();
