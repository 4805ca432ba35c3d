// The application's windows besides the popover: settings, onboarding, history and a preview of
// the popover content, each made on first request, kept when the user closes it and brought to the
// front again later. The contents come from a provider; a provider that can no longer build a
// content (its models are gone, during teardown) makes the request do nothing.
#pragma once

#include "LumivaleApp/Windows/SettingsRouter.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace lumivale::app {

class WindowManager {
public:
    struct Contents {
        // Each returns a new content widget, or null when the models it needs are gone.
        std::function<QWidget*(SettingsRouter&)> settings;
        std::function<QWidget*(std::function<void()> done)> onboarding;
        std::function<QWidget*()> history;
        std::function<QWidget*()> menuPreview;
        // The window titles, looked up at every show.
        std::function<QString(const char* key)> text;
    };

    explicit WindowManager(Contents contents);
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    void showSettings(std::optional<SettingsTab> tab = std::nullopt);
    void showOnboarding();
    void showHistory();
    void showMenuPreview();

    SettingsRouter& settingsRouter() { return router_; }
    // The window stored under "settings", "onboarding", "history" or "menuPreview", if made.
    QWidget* window(const std::string& key) const;

private:
    QWidget* make(const std::string& key, QWidget* content, QSize size, bool resizable, Qt::Alignment alignment = {});
    void install(QWidget* window, QWidget* content, QSize size, Qt::Alignment alignment = {});
    void bringToFront(QWidget* window, const QString& title);

    Contents contents_;
    SettingsRouter router_;
    std::map<std::string, std::unique_ptr<QWidget>> windows_;
};

} // namespace lumivale::app
