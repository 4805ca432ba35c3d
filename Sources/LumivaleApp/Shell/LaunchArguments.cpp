#include "LumivaleApp/Shell/LaunchArguments.h"

#include <QCommandLineParser>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cctype>

namespace lumivale::app {

namespace {

bool hasLumivaleScheme(std::string_view text) {
    constexpr std::string_view scheme = "lumivale:";
    if (text.size() < scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != scheme[i]) return false;
    return true;
}

constexpr std::array<std::string_view, 4> windowOptions{showOnboardingOption, previewMenuOption, showSettingsOption,
                                                        showHistoryOption};

QString nameOf(std::string_view option) {
    option.remove_prefix(option.find_first_not_of('-'));
    return QString::fromUtf8(option.data(), static_cast<qsizetype>(option.size()));
}

} // namespace

LaunchArguments LaunchArguments::parse(int argc, const char* const* argv) {
    LaunchArguments arguments;
    QStringList list;
    for (int i = 0; i < argc; ++i) {
        if (argv[i] == nullptr) continue;
        arguments.all.emplace_back(argv[i]);
        list.append(QString::fromLocal8Bit(argv[i]));
    }
    if (list.isEmpty()) return arguments;

    // "-LumivaleShowHistory" is one option, not the letters L, u, m...; Qt's own options (-platform,
    // -style) are unknown to this parser and pass, as does anything else the desktop adds.
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const auto option : windowOptions) parser.addOption(QCommandLineOption(nameOf(option)));
    parser.addOption(QCommandLineOption(nameOf(simulatedMachineOption), {}, "folder"));
    parser.parse(list);

    for (const auto option : windowOptions)
        if (parser.isSet(nameOf(option))) arguments.options.emplace_back(option);
    // Without its value (the last argument) the option is not given; the last one given wins.
    if (const auto folders = parser.values(nameOf(simulatedMachineOption)); !folders.isEmpty())
        arguments.simulatedMachine = folders.last().toLocal8Bit().toStdString();
    // The first URL wins; the desktop passes one per start.
    for (const auto& operand : parser.positionalArguments()) {
        auto text = operand.toLocal8Bit().toStdString();
        if (!hasLumivaleScheme(text)) continue;
        arguments.url = std::move(text);
        break;
    }
    return arguments;
}

bool LaunchArguments::has(std::string_view option) const {
    return std::find(options.begin(), options.end(), option) != options.end();
}

} // namespace lumivale::app
