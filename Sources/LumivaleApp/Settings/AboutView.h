// The About tab: the application's icon, name, version and build, and what it does.
#pragma once

#include "LumivaleApp/Views/BuildInfo.h"

#include <QWidget>

#include <string>

namespace lumivale {
class Localizer;
} // namespace lumivale

namespace lumivale::app {

// "Version 1.2 (dev)" in the application's language.
std::string aboutVersionLine(const BuildInfo& info, const Localizer& text);

class AboutView final : public QWidget {
    Q_OBJECT

public:
    explicit AboutView(const Localizer& text, const BuildInfo& info = BuildInfo::current(), QWidget* parent = nullptr);
};

} // namespace lumivale::app
