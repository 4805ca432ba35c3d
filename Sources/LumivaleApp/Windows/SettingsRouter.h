// The settings window's tabs in order, and which one is selected. The selection lasts for the life
// of the process; it is not stored.
#pragma once

#include <QObject>

#include <optional>
#include <string_view>

namespace lumivale::app {

enum class SettingsTab { general, safety, automatic, helper, about };

// The tab named by its stored text ("general", "safety", "auto", "helper", "about"); absent otherwise.
std::optional<SettingsTab> settingsTabNamed(std::string_view name);

class SettingsRouter final : public QObject {
    Q_OBJECT

public:
    SettingsTab tab() const { return tab_; }
    // Observers hear of a real change only.
    void setTab(SettingsTab tab);

signals:
    void tabChanged(lumivale::app::SettingsTab tab);

private:
    SettingsTab tab_ = SettingsTab::general;
};

} // namespace lumivale::app
