// Qt's own texts (the standard context menus of text fields, the buttons of standard dialogs) in
// the language the application speaks, from Qt's translations where the system has them installed
// (Debian's qt6-translations-l10n puts qtbase_<language>.qm into Qt's translations folder). Qt's
// texts are English to begin with: English loads nothing, and neither does a language whose file
// is not there.
#pragma once

#include <QString>
#include <QTranslator>

#include <memory>
#include <string_view>

namespace lumivale::app {

// The translator installed into the application, which it leaves when destroyed; null where none
// was loaded.
std::unique_ptr<QTranslator> installQtTranslations(std::string_view languageCode, const QString& folder);

} // namespace lumivale::app
