// The JPEG codec in the browser build: there is no JPEG library to link there (the page's own decoder
// answers only asynchronously, which a synchronous picture load cannot wait for), so JPEG data fails to
// load with a reason that says so, as corrupt data does on the other systems. The program's own pictures
// are bitmaps.
#include "Toolkit/JPEGCodec.h"

bool DecodeJPEG(std::span<const std::uint8_t>, TDecodedJPEG&, std::string& failure) {
    failure = "JPEG pictures cannot be decoded in the browser build";
    return false;
}

bool EncodeJPEG(const TBitmap&, int, std::vector<std::uint8_t>&, std::string& failure) {
    failure = "JPEG pictures cannot be encoded in the browser build";
    return false;
}
