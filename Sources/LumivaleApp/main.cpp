// lumivale-app: the tray application. Started by the desktop with a lumivale:// URL while an
// instance runs, it hands the URL over and ends.
#include "LumivaleApp/Shell/AppDelegate.h"
#include "LumivaleApp/Shell/ApplicationLoop.h"
#include "LumivaleApp/Shell/LaunchEnvironment.h"
#include "LumivaleApp/Shell/QtTranslations.h"
#include "LumivaleApp/URLIntake/InstanceClaim.h"
#include "LumivaleApp/Views/ReadableControlsStyle.h"
#include "LumivaleController/L10n/Localizer.h"
#include "LumivaleIntegrations/AppChannel.h"
#include "LumivaleXPC/LumivaleBuildConfig.h"
#include "Platform/SystemLog/Logger.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QSystemTrayIcon>

#include <unistd.h>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    using namespace lumivale;
    using namespace lumivale::app;
    const Logger log(LumivaleBuildConfig::bundleID(), "application");
    try {
        auto arguments = LaunchArguments::parse(argc, argv);
        // The environment is read once, here: every part gets the user's folders, the language and
        // what it needs of the session from what was read now.
        auto environment = LaunchEnvironment::ofThisProcess();
        // Decided before Qt starts, so that handing over a URL needs no display.
        auto claim = InstanceClaim::claim(arguments, AppChannel::channelFolder(environment.folders), ::getpid());
        if (claim.outcome == InstanceClaim::Outcome::forwarded) return 0;
        if (claim.outcome == InstanceClaim::Outcome::failed) {
            log.error("{}", claim.problem);
            std::fprintf(stderr, "lumivale-app: %s\n", claim.problem.c_str());
            return 1;
        }
        if (!claim.problem.empty()) log.error("Running without the command channel: {}", claim.problem);

        QApplication application(argc, argv);
        // The desktop's style, with the edges of check boxes, fields and buttons that it draws too
        // faint drawn again so that they read.
        useReadableControlsStyle();
        const auto qtTexts = installQtTranslations(Localizer::languageCode(environment.language.preferredLanguages),
                                                   QLibraryInfo::path(QLibraryInfo::TranslationsPath));
        QApplication::setApplicationName(QString::fromStdString(LumivaleBuildConfig::appName()));
        QApplication::setDesktopFileName(QString::fromStdString(LumivaleBuildConfig::bundleID()));
        // The application lives in the tray; closing the popover window never ends it.
        QApplication::setQuitOnLastWindowClosed(false);

        const bool useTray = QSystemTrayIcon::isSystemTrayAvailable();
        if (!useTray) log.notice("No system tray on this desktop: the status window opens instead");
        AppDelegate delegate({.arguments = std::move(arguments),
                              .url = std::move(claim.url),
                              .channel = std::move(claim.channel),
                              .useTray = useTray,
                              .environment = std::move(environment)});
        delegate.applicationDidFinishLaunching();
        return runApplicationLoop([&delegate] { return delegate.quit().underWay(); });
    } catch (const std::exception& error) {
        log.fault("Lumivale cannot start: {}", error.what());
        std::fprintf(stderr, "lumivale-app: %s\n", error.what());
        return 1;
    }
}
