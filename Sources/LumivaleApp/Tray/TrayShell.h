// The application's place on the desktop: a tray icon (StatusNotifierItem or the XEmbed tray, as
// Qt finds) that opens the popover next to it. Without any tray the popover opens as an ordinary
// window at launch and the application keeps running until it is told to quit.
#pragma once

#include "LumivaleApp/Tray/PopoverPanel.h"
#include "LumivaleApp/Tray/TrayPresentation.h"

#include <QObject>

#include <optional>

class QMenu;
class QSystemTrayIcon;

namespace lumivale::app {

class TrayShell final : public QObject {
    Q_OBJECT

public:
    // `useTray` false forces the window form (tests, and desktops without a tray).
    // The popover's content is made by `makePopoverContent` when the popover first opens.
    TrayShell(PopoverPanel::ContentFactory makePopoverContent, bool useTray, QString quitText,
              QObject* parent = nullptr);
    ~TrayShell() override;

    bool hasTray() const { return tray_ != nullptr; }
    PopoverPanel& popover() { return *panel_; }

    // Redraws the icon and tooltip only when the presentation changed.
    void present(const TrayPresentation& presentation);
    const std::optional<TrayPresentation>& presented() const { return presented_; }

    // The tray's icon or, without a tray, the popover window.
    void showPopover();
    void togglePopover();

signals:
    void quitRequested();

private:
    PopoverPanel* panel_;
    QSystemTrayIcon* tray_ = nullptr;
    QMenu* menu_ = nullptr;
    std::optional<TrayPresentation> presented_;
};

} // namespace lumivale::app
