// The content reader: a root component's stored tree, in the project's own text format, turned into
// components with their stored values.
//
// The format, one object block per component, children nested in their parent's block:
//
//   # a comment runs to the end of the line
//   Form1 : TForm1 {
//       Caption = "Form1"                      # strings in double quotes, \" \\ \n escapes
//       Left = 183                             # integers; numbers such as -1.5e-08
//       BorderStyle = bsNone                   # value names, True/False, component and method names
//       Font.Style = [fsBold]                  # sets; paths run through owned parts
//       Position.Coordinates = hex { 0000C03F 00000040 0000003F 0000803F }   # raw (binary) properties
//       Material.Texture.Image.Picture.Data = graphic TBitmap "tablet1.bmp"  # an embedded file
//       Stars = collection { item { RA = 10 } item { RA = 1 } }
//       Button1 : TButton {
//           OnClick = Button1Click
//       }
//   }
//
// Within a block, stored values come first, in the order they are set, then the nested blocks. A
// graphic value is the stored form of a picture: the class name's length and the class name, then the
// graphic's data, a 4-byte little-endian length followed by the named file's bytes.
//
// Loading: every component is created in stream order, owned by the root and placed under the
// component its block is nested in; it is loading (csLoading) from then on and reading (csReading)
// while its block is read. References are bound after the whole tree is read, then the root's fields,
// then every component gets its loading-complete notification (the root first). Any error names the
// component, the property and the line, and leaves nothing the reader created behind.
#pragma once

#include "Toolkit/Streaming.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A reading failure, with where it happened.
class EContentError : public EReadError {
public:
    EContentError(const std::string& source, int line, const std::string& component, const std::string& property,
                  const std::string& reason);
    const char* ClassName() const override { return "EContentError"; }
    int Line() const { return line_; }
    const std::string& ComponentName() const { return component_; }
    const std::string& PropertyName() const { return property_; }
    const std::string& Reason() const { return reason_; }

private:
    int line_;
    std::string component_;
    std::string property_;
    std::string reason_;
};

// One block of the content, as parsed.
struct TContentObject {
    int line = 0;
    std::string name;
    std::string className;
    std::vector<TContentAssignment> properties;
    std::vector<TContentObject> children;
};

// The files content may name (pictures), by name; nothing for a name it does not know.
using TContentFileLookup = std::function<std::optional<std::span<const std::uint8_t>>(const std::string& name)>;

struct TContentSource {
    // For messages: "Form1.tablets".
    std::string name;
    std::string_view text;
    TContentFileLookup files;
};

struct TContentOptions {
    // When set, a failing loading-complete notification is handed here and the others still run
    // (a form reports it and comes up without that component's window). Unset, it fails the load.
    std::function<void(std::exception_ptr)> loadedFailure;
};

// Parses the text; raises EContentError on malformed text. Creates nothing.
TContentObject ParseContent(const TContentSource& source);

// Reads `source` into `root`, whose class must be the one the content names.
void ReadContent(TComponent& root, const TContentSource& source, const TContentOptions& options = {});
