#include "LumivaleAppKit/Stores/FileStateReporter.h"

#include "LumivaleAppKit/Stores/StoreFile.h"
#include "LumivaleAppKit/Stores/StoreLogging.h"
#include "LumivaleIntegrations/AppStateReportCoding.h"

namespace lumivale {

FileStateReporter::FileStateReporter(std::function<std::filesystem::path()> location, std::shared_ptr<LogSink> logSink)
    : location_(std::move(location)), failures_(storesLogger(std::move(logSink))) {}

void FileStateReporter::publish(const AppStateReport& report) {
    const auto path = location_();
    std::string bytes;
    try {
        bytes = json::writePretty(toJSON(report));
    } catch (const json::EncodingError& error) {
        failures_.record(std::string("Failed to encode the state report: ") + error.what(), path.string());
        return;
    }
    // Rewritten every minute and at each change, and removed at quit: after a crash of the machine
    // no application is running, so the report is worth nothing then and is not synced to the disk.
    failures_.record(StoreFile::writeTransient(path, bytes), path.string());
}

} // namespace lumivale
