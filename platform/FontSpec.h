#pragma once
// A font as the settings describe it: everything the font text stores.
// Height and Size are two views of one measure, tied by PixelsPerInch.

#include <cstdint>
#include <string>

class FontSpec {
public:
    std::int32_t Color = 0; // 0x00BBGGRR; negative values are system colours
    std::string Name = "Sans Serif";
    int Pitch = 0; // 0 default, 1 variable, 2 fixed
    bool Bold = false, Italic = false, Underline = false, StrikeOut = false;

    int Height() const { return height_; }
    // Negative heights are character heights in pixels, positive ones cell heights.
    void SetHeight(int h) { height_ = h; }
    int PixelsPerInch() const { return ppi_; }
    // Changes the unit only; Height keeps its number.
    void SetPixelsPerInch(int ppi) { ppi_ = ppi; }
    // Size in points, derived from Height.
    int Size() const;
    void SetSize(int points);

    bool operator==(const FontSpec&) const = default;

private:
    int height_ = -13;
    int ppi_ = 96;
};
