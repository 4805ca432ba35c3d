// The least a Qt 6 tray application does: an icon in the tray, a 5 s timer whose tick does a
// little work, and a popup with a few labels that opens on SIGUSR1 (the way the tray's popover
// opens on a request). The application benchmark runs it beside lumivale-app in the same run, so
// both figures meet the same machine load.
//   minimal-tray --read-processes   its tick also lists the processes and reads each one's
//                                   executable link and short name, the least that finding the
//                                   watched programs every 5 s takes: the anchor of like work
#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int signalPipe[2] = {-1, -1};

void relay(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// Every process's executable and short name, the plain way; gives how many names were read.
std::uint64_t readProcesses() {
    std::uint64_t names = 0;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return 0;
    while (const dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
        const std::string folder = std::string("/proc/") + entry->d_name;
        char buffer[4096];
        [[maybe_unused]] const ssize_t link = ::readlink((folder + "/exe").c_str(), buffer, sizeof buffer);
        const int comm = ::open((folder + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
        if (comm < 0) continue;
        if (::read(comm, buffer, 256) > 0) ++names;
        ::close(comm);
    }
    ::closedir(proc);
    return names;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::darkGreen);
    QSystemTrayIcon tray{QIcon(pixmap)};
    tray.show();

    const bool readsProcesses = argc > 1 && std::strcmp(argv[1], "--read-processes") == 0;
    std::uint64_t ticks = 0;
    QTimer tick;
    tick.setInterval(5000);
    QObject::connect(&tick, &QTimer::timeout,
                     [&ticks, readsProcesses] { ticks += readsProcesses ? readProcesses() : 1; });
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
