// Renders the tray icon in every status and the popover into PNG files, for the README and for a
// look at how they come out:
//   lumivale-render-screenshots <folder> [<tray captures folder>]
//   lumivale-render-screenshots --tray light|dark <capture.png>
// The second form shows every status's icon in the running system tray, as drawn for a light or a
// dark panel, and saves what the tray shows; the first form puts such captures (tray-light.png,
// tray-dark.png) above the icon at each size and its tooltip.
#include "LumivaleApp/Tray/TrayIconRenderer.h"
#include "LumivaleApp/Views/ReadableControlsStyle.h"
#include "LumivaleApp/Views/StatusStyle.h"
#include "LumivaleController/L10n/LanguagePreferences.h"
#include "LumivaleController/L10n/Localizer.h"
#include "PopoverScreenshots.h"
#include "SettingsScreenshots.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFont>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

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

TrayIconStyle styleFor(bool dark) {
    return TrayIconStyle::of({std::nullopt, dark ? ColorScheme::preferDark : ColorScheme::preferLight, Qt::white});
}

MenuBarLabel presentationOf(const Shown& state) {
    return MenuBarLabel::make(StatusStyle::of(state.kind, state.reason), state.kind, state.title, state.remaining,
                              true);
}

bool waitFor(const std::function<bool()>& condition, int ms) {
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// Every status's icon in the running tray, and what the tray shows of them.
int captureTray(const std::vector<Shown>& states, bool dark, const QString& file) {
    if (!waitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 5000)) {
        std::fprintf(stderr, "no system tray\n");
        return 1;
    }
    std::vector<std::unique_ptr<QSystemTrayIcon>> icons;
    for (const auto& state : states) {
        auto icon = std::make_unique<QSystemTrayIcon>();
        icon->setIcon(trayIcon(presentationOf(state), styleFor(dark)));
        icon->show();
        icons.push_back(std::move(icon));
    }
    const auto placed = [&icons] {
        return std::all_of(icons.begin(), icons.end(), [](const auto& icon) { return icon->geometry().isValid(); });
    };
    if (!waitFor(placed, 5000)) {
        std::fprintf(stderr, "the tray did not take the icons\n");
        return 1;
    }
    waitFor([] { return false; }, 800); // the tray lays them out and draws them
    QRect area;
    for (const auto& icon : icons) area = area.united(icon->geometry());
    area.adjust(-3, -1, 3, 1);
    const QPixmap shot =
        QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    return shot.save(file) ? 0 : 1;
}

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
        const auto presentation = presentationOf(state);
        for (int panel = 0; panel < 2; ++panel) {
            const bool dark = panel == 1;
            painter.fillRect(panel * panelWidth, top, panelWidth, rowHeight,
                             dark ? darkPanelReference : lightPanelReference);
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
                         Qt::AlignVCenter | Qt::TextWordWrap, QString::fromStdString(presentation.tooltip()));
    }
    return strip;
}

// The captures from real trays above the strip, each enlarged three times so that a pixel shows.
QImage withCaptures(const QImage& strip, const QDir& captures) {
    std::vector<QImage> shots;
    for (const char* name : {"tray-light.png", "tray-dark.png"}) {
        QImage shot(captures.filePath(QString::fromLatin1(name)));
        if (!shot.isNull())
            shots.push_back(shot.scaled(shot.size() * 3, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    }
    if (shots.empty()) return strip;
    int height = strip.height() + 40, width = strip.width();
    for (const auto& shot : shots) {
        height += shot.height() + 10;
        width = std::max(width, shot.width() + 20);
    }
    QImage combined(width, height, QImage::Format_ARGB32_Premultiplied);
    combined.fill(Qt::white);
    QPainter painter(&combined);
    painter.setPen(Qt::black);
    painter.drawText(QRect(10, 0, width - 20, 30), Qt::AlignVCenter,
                     QStringLiteral("In an XEmbed tray (trayer), light and dark panel, three times enlarged:"));
    int top = 30;
    for (const auto& shot : shots) {
        painter.drawImage(10, top, shot);
        top += shot.height() + 10;
    }
    painter.drawImage(0, top + 10, strip);
    return combined;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    useReadableControlsStyle(); // the controls as the application draws them
    const std::vector<Shown> states{
        {"idle", "Idle", StatusKind::idle, std::nullopt, std::nullopt},
        {"armed", "Waiting", StatusKind::armed, std::nullopt, std::nullopt},
        {"holding", "Keeping awake", StatusKind::holding, std::nullopt, 3900},
        {"holding-short", "Keeping awake", StatusKind::holding, std::nullopt, 59},
        {"holding-manual", "Keeping awake", StatusKind::holding, std::nullopt, std::nullopt},
        {"helper-missing", "Helper missing", StatusKind::helperMissing, std::nullopt, std::nullopt},
        {"stopped", "Stopped for safety", StatusKind::ended, SessionEndReason::batteryFloor(7), std::nullopt},
    };
    if (argc == 4 && QByteArray(argv[1]) == "--tray")
        return captureTray(states, QByteArray(argv[2]) == "dark", QString::fromLocal8Bit(argv[3]));
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> [<tray captures folder>] | --tray light|dark <file>\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const QImage strip = trayStrip(states);
    bool ok = (argc > 2 ? withCaptures(strip, QDir(QString::fromLocal8Bit(argv[2]))) : strip)
                  .save(folder.filePath("tray-icons.png"));

    // The texts in the language of the renderer's environment, read once.
    const Localizer text(LanguagePreferences::fromEnvironment());
    ok = renderPopoverScreenshots(folder, text) && ok;
    ok = renderSettingsScreenshots(folder, text) && ok;
    return ok ? 0 : 1;
}
