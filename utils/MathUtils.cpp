#include "utils/MathUtils.h"

#include <cmath>

namespace Utils {

double RoundTo(double x, int decimals) {
    const double scale = std::pow(10.0, decimals);
    const double y = x * scale;
    // Beyond the double range the value has no digits left to round; dividing infinity back would lose it.
    if (!std::isfinite(y))
        return x + 0.0;
    const double whole = y - std::floor(y) < 0.5 ? std::floor(y) : std::ceil(y);
    return whole / scale + 0.0;
}

double Round(double x) {
    return RoundTo(x, 0);
}

double TruncateTo(double x, int decimals) {
    const double scale = std::pow(10.0, decimals);
    const double y = x * scale;
    if (!std::isfinite(y))
        return x + 0.0;
    return std::floor(y) / scale + 0.0;
}

} // namespace Utils
