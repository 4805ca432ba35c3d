// The widgets the application shows, each built over the models: the popover's content and the
// contents of the settings, onboarding and history windows. A function that returns null has no
// view yet; the window manager then opens nothing.
#pragma once

#include "LumivaleApp/Shell/AppModels.h"
#include "LumivaleApp/Windows/SettingsRouter.h"

#include <QWidget>

#include <functional>

namespace lumivale::app::AppViews {

// The popover's content (also shown by the menu preview window).
QWidget* menuContent(AppModels& models);
QWidget* settings(AppModels& models, SettingsRouter& router);
// The helper tab of the settings window.
QWidget* helperSettings(AppModels& models);
// `done` closes the onboarding window.
QWidget* onboarding(AppModels& models, std::function<void()> done);
QWidget* history(AppModels& models);

} // namespace lumivale::app::AppViews
