// The least a Qt 6 tray application does: an icon in the tray, a 5 s timer whose tick does a
// little work, and a popup with a few labels that opens on SIGUSR1 (the way the tray's popover
// opens on a request). The application benchmark runs it beside lumivale-app in the same run, so
// both figures meet the same machine load.
#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

namespace {

int signalPipe[2] = {-1, -1};

void relay(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::darkGreen);
    QSystemTrayIcon tray{QIcon(pixmap)};
    tray.show();

    std::uint64_t ticks = 0;
    QTimer tick;
    tick.setInterval(5000);
    QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start();

    // The popup is built when it first opens, like the application's popover.
    QWidget* popup = nullptr;
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return 1;
    struct sigaction action {};
    action.sa_handler = relay;
    ::sigaction(SIGUSR1, &action, nullptr);
    QSocketNotifier opener(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&opener, &QSocketNotifier::activated, [&popup] {
        char bytes[16];
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        if (!popup) {
            popup = new QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint);
            popup->setWindowTitle(QStringLiteral("Minimal popup"));
            auto* layout = new QVBoxLayout(popup);
            for (const char* text : {"Keep awake", "Auto mode", "Settings", "Quit"})
                layout->addWidget(new QLabel(QString::fromUtf8(text), popup));
        }
        popup->adjustSize();
        popup->move(1000, 30);
        popup->show();
    });
    return QApplication::exec();
}
