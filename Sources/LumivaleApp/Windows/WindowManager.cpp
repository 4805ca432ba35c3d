#include "LumivaleApp/Windows/WindowManager.h"
#include "LumivaleApp/Views/ReturnPressesButtons.h"
#include "LumivaleApp/Views/SymbolIcons.h"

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

namespace {

// Keeps a window of fixed size at least as large as its content needs: the content may grow (the
// popover in the preview window gains rows), and a fixed window would cut it.
class FixedSizeKeeper final : public QObject {
public:
    static constexpr const char* name = "lumivale-fixed-size";

    FixedSizeKeeper(QWidget* window, QSize size) : QObject(window), window_(window), size_(size) {
        setObjectName(name);
        window->installEventFilter(this);
        apply();
    }
    void setSize(QSize size) {
        size_ = size;
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::LayoutRequest) {
            window_->layout()->activate();
            apply();
        }
        return false;
    }

private:
    void apply() { window_->setFixedSize(size_.expandedTo(window_->layout()->totalMinimumSize())); }

    QWidget* window_;
    QSize size_;
};

} // namespace

void WindowManager::install(QWidget* window, QWidget* content, QSize size, Qt::Alignment alignment) {
    auto* layout = static_cast<QVBoxLayout*>(window->layout());
    while (auto* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    layout->addWidget(content, 0, alignment);
    if (auto* keeper = window->findChild<QObject*>(FixedSizeKeeper::name, Qt::FindDirectChildrenOnly))
        static_cast<FixedSizeKeeper*>(keeper)->setSize(size);
    else window->resize(size);
}

QWidget* WindowManager::make(const std::string& key, QWidget* content, QSize size, bool resizable,
                             Qt::Alignment alignment) {
    auto window = std::make_unique<QWidget>(nullptr, Qt::Window);
    // Closing hides the window; it stays here and is shown again on the next request.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    // The window's own icon, for the title bar and the switcher: xfwm4 reads no other, and KWin finds
    // no desktop entry named after the window's class; both showed a generic symbol.
    window->setWindowIcon(QIcon(SymbolIcons::resourcePath("lumivale")));
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    install(window.get(), content, size, alignment);
    pressButtonsOnReturn(*window);
    if (!resizable) new FixedSizeKeeper(window.get(), size);
    if (const auto* screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
    auto* raw = window.get();
    windows_[key] = std::move(window);
    return raw;
}

void WindowManager::bringToFront(QWidget* window, const QString& title) {
    window->setWindowTitle(title);
    // A window's activation hands the focus to its first control when nothing in it holds it, with no
    // focus ring until a key moves the focus: the first Tab went on to the second control, or stayed
    // unseen on the only one. The window holds the focus itself instead, and the first Tab lands on
    // the first control and shows it.
    if (window->focusWidget() == nullptr) window->setFocus(Qt::OtherFocusReason);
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
        // The popover keeps its own size in the window instead of being stretched over it.
        preview = make("menuPreview", content, {340, 520}, false, Qt::AlignTop | Qt::AlignHCenter);
    }
    bringToFront(preview, QStringLiteral("Lumivale"));
}

} // namespace lumivale::app
