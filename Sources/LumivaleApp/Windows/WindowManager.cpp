#include "LumivaleApp/Windows/WindowManager.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace lumivale::app {

WindowManager::WindowManager(Contents contents) : contents_(std::move(contents)) {}

WindowManager::~WindowManager() = default;

QWidget* WindowManager::window(const std::string& key) const {
    const auto found = windows_.find(key);
    return found == windows_.end() ? nullptr : found->second.get();
}

void WindowManager::install(QWidget* window, QWidget* content, QSize size) {
    auto* layout = static_cast<QVBoxLayout*>(window->layout());
    while (auto* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    layout->addWidget(content);
    window->resize(size);
}

QWidget* WindowManager::make(const std::string& key, QWidget* content, QSize size, bool resizable) {
    auto window = std::make_unique<QWidget>(nullptr, Qt::Window);
    // Closing hides the window; it stays here and is shown again on the next request.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    install(window.get(), content, size);
    if (!resizable) window->setFixedSize(size);
    if (const auto* screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
    auto* raw = window.get();
    windows_[key] = std::move(window);
    return raw;
}

void WindowManager::bringToFront(QWidget* window, const QString& title) {
    window->setWindowTitle(title);
    window->show();
    window->raise();
    window->activateWindow();
}

void WindowManager::showSettings(std::optional<SettingsTab> tab) {
    // The tab changes before the window is looked up, so an open settings window switches to it.
    if (tab) router_.setTab(*tab);
    QWidget* settings = window("settings");
    if (!settings) {
        QWidget* content = contents_.settings ? contents_.settings(router_) : nullptr;
        if (!content) return;
        settings = make("settings", content, {560, 520}, false);
    }
    bringToFront(settings, contents_.text ? contents_.text("settings.title") : QString());
}

void WindowManager::showOnboarding() {
    // The onboarding starts over at its first step on every request.
    QWidget* content = contents_.onboarding ? contents_.onboarding([this] {
        if (QWidget* onboarding = window("onboarding")) onboarding->close();
    })
                                            : nullptr;
    if (!content) return;
    QWidget* onboarding = window("onboarding");
    if (onboarding) install(onboarding, content, {560, 620});
    else onboarding = make("onboarding", content, {560, 620}, false);
    bringToFront(onboarding, contents_.text ? contents_.text("onboarding.windowTitle") : QString());
}

void WindowManager::showHistory() {
    QWidget* history = window("history");
    if (!history) {
        QWidget* content = contents_.history ? contents_.history() : nullptr;
        if (!content) return;
        history = make("history", content, {900, 440}, true);
    }
    bringToFront(history, contents_.text ? contents_.text("history.title") : QString());
}

void WindowManager::showMenuPreview() {
    QWidget* preview = window("menuPreview");
    if (!preview) {
        QWidget* content = contents_.menuPreview ? contents_.menuPreview() : nullptr;
        if (!content) return;
        preview = make("menuPreview", content, {340, 520}, false);
    }
    bringToFront(preview, QStringLiteral("Lumivale"));
}

} // namespace lumivale::app
