// Qt's own texts follow the application's language where Qt's translations are installed
// (qt6-translations-l10n, which .ci/install-dependencies installs).
#include "LumivaleApp/Shell/QtTranslations.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>

#include <gtest/gtest.h>

#include <memory>

namespace lumivale::app {
namespace {

// The texts of a text field's context menu, as Qt makes it.
QStringList fieldMenuTexts() {
    QLineEdit field;
    const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList texts;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator()) texts << action->text().section(u'\t', 0, 0); // without the shortcut
    return texts;
}

TEST(QtTranslations, QtsOwnTextsSpeakTheApplicationsLanguageWhereInstalled) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    ASSERT_TRUE(QFileInfo::exists(folder + QStringLiteral("/qtbase_cs.qm")))
        << "qt6-translations-l10n is not installed";
    const QStringList english = fieldMenuTexts();
    ASSERT_TRUE(english.contains(QStringLiteral("Select All"))) << english.join(u'|').toStdString();
    {
        const auto czech = installQtTranslations("cs", folder);
        ASSERT_NE(czech, nullptr);
        const QStringList texts = fieldMenuTexts();
        EXPECT_TRUE(texts.contains(QStringLiteral("Vybrat vše"))) << texts.join(u'|').toStdString();
    }
    EXPECT_EQ(fieldMenuTexts(), english) << "the translator leaves the application with its owner";

    EXPECT_EQ(installQtTranslations("en", folder), nullptr) << "Qt's texts are English already";
    EXPECT_EQ(installQtTranslations("cs", QStringLiteral("/nonexistent")), nullptr);
    EXPECT_EQ(fieldMenuTexts(), english);
}

} // namespace
} // namespace lumivale::app
