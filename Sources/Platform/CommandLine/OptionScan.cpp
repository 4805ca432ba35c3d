#include "Platform/CommandLine/OptionScan.h"

namespace lumivale {

OptionScan::OptionScan(const std::vector<std::string>& arguments, std::span<const option> options, Order order,
                       std::string_view shortOptions)
    : storage_(arguments), options_(options) {
    if (storage_.empty()) storage_.emplace_back();
    for (auto& argument : storage_) argv_.push_back(argument.data());
    argv_.push_back(nullptr);
    // "+": stop at the first operand; ":": report a missing value apart from an unknown option.
    optionLetters_ = std::string(order == Order::optionsFirst ? "+:" : ":") + std::string(shortOptions);
    ::optind = 0; // glibc starts afresh, forgetting any earlier scan
    ::opterr = 0; // problems are ours to word
}

std::variant<OptionScan::Option, OptionScan::Problem, OptionScan::End> OptionScan::next() {
    const int argc = static_cast<int>(storage_.size());
    const int at = ::optind == 0 ? 1 : ::optind;
    const std::string argument =
        at < argc && argv_[static_cast<std::size_t>(at)] ? argv_[static_cast<std::size_t>(at)] : "";
    const int found = ::getopt_long(argc, argv_.data(), optionLetters_.c_str(), options_.data(), nullptr);
    if (found == -1) return End{};
    if (found == '?') return Problem{Problem::Kind::unknownOption, ::optopt, argument};
    if (found == ':') return Problem{Problem::Kind::missingValue, ::optopt, argument};
    return Option{found, ::optarg ? std::optional<std::string>(::optarg) : std::nullopt};
}

std::vector<std::string> OptionScan::operands() const {
    std::vector<std::string> operands;
    for (std::size_t i = static_cast<std::size_t>(::optind == 0 ? 1 : ::optind); i + 1 < argv_.size(); ++i)
        operands.emplace_back(argv_[i]);
    return operands;
}

} // namespace lumivale
