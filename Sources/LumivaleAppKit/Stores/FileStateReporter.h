// Publishes the application's state report in state.json for the command-line tool. The file's
// location is computed afresh on every call; it is replaced atomically with mode 0600, without a sync
// to the disk (the report is worth nothing after a crash of the machine). Never fails:
// a write that cannot be done is dropped and logged (once per kind of failure, since it happens on
// every tick).
#pragma once

#include "LumivaleAppKit/Stores/WriteFailureLog.h"
#include "LumivaleController/Ports/StateReporter.h"
#include "LumivaleIntegrations/AppStateReport.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace lumivale {

class FileStateReporter final : public StateReporter {
public:
    // `location` gives the state file at each publication (AppStateFile::location of the user's folders).
    explicit FileStateReporter(std::function<std::filesystem::path()> location,
                               std::shared_ptr<LogSink> logSink = nullptr);

    void publish(const AppStateReport& report) override;

private:
    std::function<std::filesystem::path()> location_;
    WriteFailureLog failures_;
};

} // namespace lumivale
