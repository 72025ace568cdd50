#pragma once
// Where one link was drawn in the text viewer, on its paint box. A point hits
// the area when Left <= x <= Right and Top <= y <= Bottom.

#include <string>

struct TSVLinkArea {
    std::string Text;
    int Left = 0, Right = 0, Top = 0, Bottom = 0;

    bool Contains(int x, int y) const { return Left <= x && x <= Right && Top <= y && y <= Bottom; }
};
