#include "LumivaleController/L10n/LanguagePreferences.h"

#include <cstdlib>

namespace lumivale {

namespace {

std::string firstSet(const std::function<const char*(const char*)>& variable,
                     std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const char* value = variable(name);
        if (value && *value) return value;
    }
    return {};
}

bool isPOSIXLocale(std::string_view name) {
    return name.empty() || name == "C" || name == "POSIX" || name.starts_with("C.");
}

} // namespace

std::string localeIdentifier(std::string_view localeName) {
    if (isPOSIXLocale(localeName)) return {};
    const auto end = localeName.find_first_of(".@");
    return std::string(localeName.substr(0, end));
}

std::string localeLanguage(std::string_view localeName) {
    const auto identifier = localeIdentifier(localeName);
    std::string language = identifier.substr(0, identifier.find_first_of("_-"));
    for (auto& c : language)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return language;
}

LanguagePreferences LanguagePreferences::fromEnvironment() {
    return fromEnvironment([](const char* name) { return std::getenv(name); });
}

LanguagePreferences LanguagePreferences::fromEnvironment(const std::function<const char*(const char*)>& variable) {
    LanguagePreferences preferences;
    const auto messages = firstSet(variable, {"LC_ALL", "LC_MESSAGES", "LANG"});
    if (!isPOSIXLocale(messages)) {
        const auto languages = firstSet(variable, {"LANGUAGE"});
        std::string_view list = languages;
        while (!list.empty()) {
            const auto colon = list.find(':');
            if (colon != 0) preferences.preferredLanguages.emplace_back(list.substr(0, colon));
            if (colon == std::string_view::npos) break;
            list.remove_prefix(colon + 1);
        }
    }
    if (!messages.empty()) preferences.preferredLanguages.push_back(messages);
    preferences.messagesLocale = messages;
    preferences.currentLocale = firstSet(variable, {"LC_ALL", "LC_TIME", "LANG"});
    return preferences;
}

} // namespace lumivale
