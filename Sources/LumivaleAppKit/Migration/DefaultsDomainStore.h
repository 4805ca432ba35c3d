// Whole preferences domains, read and written at once, so that the migration from the predecessor
// can run against a test double. On Linux each domain lives in its product's folder of the user's
// configuration folder: <config home>/<domain>/<domain>.json.
#pragma once

#include "Platform/JSONCoding/JSONRecord.h"
#include "Platform/UserDefaults/FileUserDefaults.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace lumivale {

class DefaultsDomainStore {
public:
    virtual ~DefaultsDomainStore() = default;
    // The domain's keys and values as a JSON object; absent when it cannot be had.
    virtual std::optional<json::Value> persistentDomain(std::string_view name) const = 0;
    // Replaces the domain. Throws defaults::UserDefaultsError.
    virtual void setPersistentDomain(const json::Value& domain, std::string_view name) = 0;
};

class FolderDomainStore final : public DefaultsDomainStore {
public:
    // An absent configHome (unknown) makes every domain absent and every write fail. An empty
    // writer is the file layer's atomic replacement.
    explicit FolderDomainStore(std::optional<std::filesystem::path> configHome, defaults::AtomicWriter writer = {});

    std::optional<json::Value> persistentDomain(std::string_view name) const override;
    void setPersistentDomain(const json::Value& domain, std::string_view name) override;

private:
    std::optional<std::filesystem::path> configHome_;
    defaults::AtomicWriter writer_;
};

} // namespace lumivale
