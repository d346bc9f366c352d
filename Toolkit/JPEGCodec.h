// The JPEG codec under TJPEGImage: libjpeg on Linux (Toolkit/Posix/), the Windows Imaging Component on
// Windows (Toolkit/Win32/). Both fail the same way on bad data (false and a reason), never by crashing,
// and both bound what a file that lies about its size can cost.
#pragma once

#include "Toolkit/Pictures.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Decoded rows, top first, three bytes a pixel in the order B, G, R, with no padding.
struct TDecodedJPEG {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::vector<std::uint8_t> Pixels;
};

// False with the reason in `failure` on corrupt, truncated or oversized data (a warning about damaged data
// counts as a failure: the picture would show garbage).
bool DecodeJPEG(std::span<const std::uint8_t> bytes, TDecodedJPEG& decoded, std::string& failure);
// Compresses a non-empty pf24bit or pf32bit bitmap at `quality` (1 .. 100); false with the reason.
bool EncodeJPEG(const TBitmap& bitmap, int quality, std::vector<std::uint8_t>& file, std::string& failure);
