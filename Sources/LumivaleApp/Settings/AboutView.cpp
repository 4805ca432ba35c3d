#include "LumivaleApp/Settings/AboutView.h"
#include "LumivaleApp/Views/TextStyle.h"

#include "LumivaleApp/Settings/SettingsForm.h"
#include "LumivaleApp/Views/SymbolIcons.h"
#include "LumivaleController/L10n/Localizer.h"

#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

namespace lumivale::app {

std::string aboutVersionLine(const BuildInfo& info, const Localizer& text) {
    return text.format("about.version", info.shortVersionOrDefault(), info.buildNumberOrDefault());
}

AboutView::AboutView(const Localizer& text, const BuildInfo& info, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addStretch(1);

    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon(SymbolIcons::resourcePath("lumivale")).pixmap(96, 96));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);

    auto* name = new QLabel(QStringLiteral("Lumivale"), this); // the product name is not translated
    scaleFont(name, 2.0, QFont::Bold);
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);

    auto* version = captionLabel(QString::fromStdString(aboutVersionLine(info, text)), NamedColor::secondary, this);
    version->setFont(font());
    version->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    version->setAlignment(Qt::AlignCenter);
    layout->addWidget(version);

    const auto paragraph = [layout](QLabel* label, int width) {
        makeParagraph(label, width);
        layout->addWidget(label, 0, Qt::AlignHCenter);
    };
    paragraph(new QLabel(l10n(text, "about.tagline"), this), 400);
    paragraph(captionLabel(l10n(text, "about.safety"), NamedColor::secondary, this), 420);
    layout->addStretch(1);
}

} // namespace lumivale::app
