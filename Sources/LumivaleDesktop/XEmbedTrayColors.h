// The colours an XEmbed system tray publishes for its icons (_NET_SYSTEM_TRAY_COLORS on the tray
// manager's window: foreground, error, warning and success as 16-bit RGB triples), read on a
// connection of its own and followed while the property changes or another tray takes over (its
// MANAGER message on the root window). Trays that publish nothing leave the colour absent.
#pragma once

#include <QColor>
#include <QObject>

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QSocketNotifier;

namespace lumivale {

class XEmbedTrayColors final : public QObject {
    Q_OBJECT

public:
    using Changed = std::function<void(std::optional<QColor> foreground)>;

    // `display` null: $DISPLAY. Without an X server it stays absent and does nothing.
    explicit XEmbedTrayColors(Changed changed, const char* display = nullptr);
    ~XEmbedTrayColors() override;
    XEmbedTrayColors(const XEmbedTrayColors&) = delete;
    XEmbedTrayColors& operator=(const XEmbedTrayColors&) = delete;

    bool isConnected() const { return connection_ != nullptr; }
    std::optional<QColor> foreground() const { return foreground_; }
    // `trayChanged` runs when another tray takes over or the tray goes, whether or not its colours
    // differ.
    void onTrayChanged(std::function<void()> trayChanged) { trayChanged_ = std::move(trayChanged); }

    // The foreground of a _NET_SYSTEM_TRAY_COLORS value; absent unless it holds at least its three
    // first numbers.
    static std::optional<QColor> foregroundOf(const std::vector<std::uint32_t>& colors);

private:
    void findManager();
    void readColors();
    void drain();
    void set(std::optional<QColor> foreground);

    Changed changed_;
    std::function<void()> trayChanged_;
    xcb_connection_t* connection_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    xcb_window_t manager_ = XCB_NONE;
    xcb_atom_t selection_ = XCB_NONE;
    xcb_atom_t managerMessage_ = XCB_NONE;
    xcb_atom_t colors_ = XCB_NONE;
    std::optional<QColor> foreground_;
};

} // namespace lumivale
