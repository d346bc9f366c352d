// Window icons: the pictures of an icon file (.ico) as straight ARGB pixels, the form window systems take
// them in.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// One picture of an icon: Width x Height pixels, rows from the top, each 0xAARRGGBB with the alpha not
// multiplied in.
struct TIconImage {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint32_t> Pixels;
};

// Every picture of an icon file, in file order. Reads the 32-bit uncompressed pictures (what the logo's
// icon holds); raises Exception naming what it cannot read (a truncated file, a picture that lies outside
// it, another depth, a compressed picture).
std::vector<TIconImage> ReadIconImages(std::span<const std::uint8_t> bytes);
