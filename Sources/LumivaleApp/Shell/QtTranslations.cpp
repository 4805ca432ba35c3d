#include "LumivaleApp/Shell/QtTranslations.h"

#include <QCoreApplication>

namespace lumivale::app {

std::unique_ptr<QTranslator> installQtTranslations(std::string_view languageCode, const QString& folder) {
    if (languageCode.empty() || languageCode == "en") return nullptr;
    auto translator = std::make_unique<QTranslator>();
    // qtbase holds the texts of Qt's widgets; the language code names the file exactly (no locale
    // fallbacks: the application speaks one of its own languages).
    const QString file =
        QStringLiteral("qtbase_") + QString::fromUtf8(languageCode.data(), qsizetype(languageCode.size()));
    if (!translator->load(file, folder) || !QCoreApplication::installTranslator(translator.get())) return nullptr;
    return translator;
}

} // namespace lumivale::app
