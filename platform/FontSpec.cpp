#include "platform/FontSpec.h"

#include <cmath>

namespace {
// a * b / c rounded to nearest, halves away from zero; 0 when c is 0.
int MulDiv(int a, int b, int c) { return c == 0 ? 0 : static_cast<int>(std::lround(double(a) * b / c)); }
} // namespace

int FontSpec::Size() const { return -MulDiv(height_, 72, ppi_); }

void FontSpec::SetSize(int points) { height_ = -MulDiv(points, ppi_, 72); }
