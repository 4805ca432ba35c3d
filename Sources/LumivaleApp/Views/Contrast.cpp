#include "LumivaleApp/Views/Contrast.h"

#include <algorithm>
#include <cmath>

namespace lumivale::app {

namespace {

double luminance(const QColor& color) {
    const auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

int mixed(int from, int to, double share) { return int(std::lround(from + (to - from) * share)); }

QColor mix(const QColor& from, const QColor& to, double share) {
    return QColor(mixed(from.red(), to.red(), share), mixed(from.green(), to.green(), share),
                  mixed(from.blue(), to.blue(), share));
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor composite(const QColor& top, double opacity, const QColor& bottom) {
    return mix(bottom.toRgb(), top.toRgb(), std::clamp(opacity, 0.0, 1.0));
}

QColor shadeReaching(const QColor& color, const QColor& towards, const QColor& background, double ratio) {
    // The contrast need not grow steadily on the way (a colour on the far side of the background
    // passes through it), so the way is walked rather than bisected; 128 steps move no channel by
    // more than two units.
    constexpr int steps = 128;
    const QColor from = color.toRgb(), to = towards.toRgb();
    for (int step = 0; step <= steps; ++step) {
        const QColor shade = mix(from, to, double(step) / steps);
        if (contrastRatio(shade, background) >= ratio) return shade;
    }
    return to;
}

} // namespace lumivale::app
