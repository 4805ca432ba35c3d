#include "LumivaleAppKit/Migration/DefaultsDomainStore.h"

#include "Platform/UserDefaults/DefaultsFolder.h"

namespace lumivale {

namespace {

std::shared_ptr<defaults::UserDefaults> suite(const std::optional<std::filesystem::path>& configHome,
                                              const defaults::AtomicWriter& writer, std::string_view name) {
    if (!configHome || !defaults::isPlainFileName(name)) return nullptr;
    return defaults::DefaultsFolder(*configHome / std::string(name), writer).suite(name);
}

} // namespace

FolderDomainStore::FolderDomainStore(std::optional<std::filesystem::path> configHome, defaults::AtomicWriter writer)
    : configHome_(std::move(configHome)), writer_(std::move(writer)) {}

std::optional<json::Value> FolderDomainStore::persistentDomain(std::string_view name) const {
    const auto domain = suite(configHome_, writer_, name);
    if (!domain) return std::nullopt;
    return domain->dictionary();
}

void FolderDomainStore::setPersistentDomain(const json::Value& domain, std::string_view name) {
    const auto target = suite(configHome_, writer_, name);
    if (!target) throw defaults::UserDefaultsError("Cannot write the preferences domain " + std::string(name));
    target->setDictionary(domain);
}

} // namespace lumivale
