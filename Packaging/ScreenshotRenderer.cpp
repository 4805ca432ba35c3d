// Renders the tray icon in every status and the popover into PNG files, for the README and for a
// look at how they come out: lumivale-render-screenshots <folder>.
#include "LumivaleApp/Tray/TrayIconRenderer.h"
#include "LumivaleApp/Views/StatusStyle.h"
#include "PopoverScreenshots.h"
#include "SettingsScreenshots.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QPainter>

#include <cstdio>

namespace {

using namespace lumivale;
using namespace lumivale::app;

struct Shown {
    const char* file;
    const char* title;
    StatusKind kind;
    std::optional<SessionEndReason> reason;
    std::optional<double> remaining;
};

// One row per status: the icon at tray sizes on a light and on a dark panel, and the tooltip.
QImage trayStrip(const std::vector<Shown>& states) {
    const int sizes[] = {16, 22, 32, 48};
    const int rowHeight = 64, panelWidth = 180, textWidth = 360;
    QImage strip(2 * panelWidth + textWidth, rowHeight * int(states.size()), QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::white);
    QPainter painter(&strip);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (std::size_t row = 0; row < states.size(); ++row) {
        const auto& state = states[row];
        const int top = int(row) * rowHeight;
        const auto presentation = TrayPresentation::make(StatusStyle::of(state.kind, state.reason), state.kind,
                                                         state.title, state.remaining, true);
        for (int panel = 0; panel < 2; ++panel) {
            const bool dark = panel == 1;
            painter.fillRect(panel * panelWidth, top, panelWidth, rowHeight,
                             dark ? QColor(0x2b, 0x2b, 0x2b) : QColor(0xee, 0xee, 0xee));
            int x = panel * panelWidth + 10;
            for (const int size : sizes) {
                painter.drawImage(
                    x, top + (rowHeight - size) / 2,
                    renderTrayIcon(
                        presentation, size,
                        TrayIconStyle::of(
                            {std::nullopt, dark ? ColorScheme::preferDark : ColorScheme::preferLight, Qt::white})));
                x += size + 10;
            }
        }
        painter.setPen(Qt::black);
        painter.drawText(QRect(2 * panelWidth + 10, top, textWidth - 20, rowHeight),
                         Qt::AlignVCenter | Qt::TextWordWrap, QString::fromStdString(presentation.tooltip));
    }
    return strip;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const std::vector<Shown> states{
        {"idle", "Idle", StatusKind::idle, std::nullopt, std::nullopt},
        {"armed", "Waiting", StatusKind::armed, std::nullopt, std::nullopt},
        {"holding", "Keeping awake", StatusKind::holding, std::nullopt, 3900},
        {"holding-short", "Keeping awake", StatusKind::holding, std::nullopt, 59},
        {"holding-manual", "Keeping awake", StatusKind::holding, std::nullopt, std::nullopt},
        {"helper-missing", "Helper missing", StatusKind::helperMissing, std::nullopt, std::nullopt},
        {"stopped", "Stopped for safety", StatusKind::ended, SessionEndReason::batteryFloor(7), std::nullopt},
    };
    bool ok = trayStrip(states).save(folder.filePath("tray-icons.png"));

    ok = renderPopoverScreenshots(folder) && ok;
    ok = renderSettingsScreenshots(folder) && ok;
    return ok ? 0 : 1;
}
