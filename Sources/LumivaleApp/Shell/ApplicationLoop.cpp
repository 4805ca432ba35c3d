/*
 * Runs Qt's loop at least once, repeating it while the callback returns true; returns the last
 * status.
 */
#include "LumivaleApp/Shell/ApplicationLoop.h"

#include <QCoreApplication>

namespace lumivale::app {

int runApplicationLoop(const std::function<bool()>& quitUnderWay) {
    int status = QCoreApplication::exec();
    while (quitUnderWay && quitUnderWay()) status = QCoreApplication::exec();
    return status;
}

} // namespace lumivale::app
