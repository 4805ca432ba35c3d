#include "LumivaleApp/Tray/PanelSample.h"

#include <algorithm>
#include <vector>

namespace lumivale::app {

QRect panelSampleArea(const QRect& icon, const QRect& screen) {
    // Wider rings reach past the panel's edge on trays that fit the panel to the icon.
    return icon.adjusted(-1, -1, 1, 1) & screen;
}

std::optional<QColor> panelColourOf(const QImage& pixels, const QRect& icon) {
    const QRect inner = icon.adjusted(1, 1, -1, -1);
    const QImage image = pixels.convertToFormat(QImage::Format_RGB32);
    std::vector<QRgb> frame;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!inner.contains(x, y)) frame.push_back(image.pixel(x, y));
    if (frame.empty()) return std::nullopt;
    const auto median = frame.begin() + std::ptrdiff_t(frame.size() / 2);
    std::nth_element(frame.begin(), median, frame.end(),
                     [](QRgb a, QRgb b) { return QColor(a).lightnessF() < QColor(b).lightnessF(); });
    return QColor(*median);
}

} // namespace lumivale::app
