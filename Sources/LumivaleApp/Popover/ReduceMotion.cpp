/*
 * Decides whether to hold back animation from two sources: Qt's effect switch first, then the GTK
 * settings file, which is read only if Qt leaves effects on. A file that cannot be read counts as
 * no request.
 */
#include "LumivaleApp/Popover/ReduceMotion.h"

#include "Platform/FileSystem/FileSystem.h"

#include <QApplication>

#include <string>

namespace lumivale::app {

bool gtkSettingsDisableAnimations(std::string_view settingsText) {
    bool inSettings = false, disabled = false;
    std::size_t start = 0;
    // The last line needs no newline: its end is the text's size, so the next start lies one past
    // it and ends the loop.
    while (start <= settingsText.size()) {
        auto end = settingsText.find('\n', start);
        if (end == std::string_view::npos) end = settingsText.size();
        std::string line;
        for (const char c : settingsText.substr(start, end - start))
            if (c != ' ' && c != '\t' && c != '\r') line += c;
        if (!line.empty() && line.front() == '[') {
            inSettings = line == "[Settings]";
        } else if (inSettings && line.rfind("gtk-enable-animations=", 0) == 0) {
            const auto value = line.substr(std::string_view("gtk-enable-animations=").size());
            // A later entry overrides an earlier one, so false followed by true gives false here.
            disabled = value == "false" || value == "0" || value == "FALSE" || value == "False";
        }
        start = end + 1;
    }
    return disabled;
}

bool systemReducesMotion(const std::filesystem::path& configHome) {
    if (!QApplication::isEffectEnabled(Qt::UI_General)) return true;
    const auto path = configHome / "gtk-3.0/settings.ini";
    // The user's file, read as the popover opens: a FIFO or a device at the path must not stall it.
    constexpr std::size_t maximumSize = 1024 * 1024;
    const auto settings = linuxFileSystem().readRegularFile(path, maximumSize);
    return settings.ok() && gtkSettingsDisableAnimations(settings.value().bytes);
}

} // namespace lumivale::app
