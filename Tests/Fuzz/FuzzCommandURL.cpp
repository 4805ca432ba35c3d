// libFuzzer target: the lumivale:// command grammar on arbitrary text. Checks that parsing never
// fails other than by giving no command, that a timer's minutes always lie in 1...1440, and that
// a command survives being written back as a canonical URL and read again.
#include "LumivaleController/Commands/LumivaleCommand.h"
#include "LumivaleController/Commands/URLComponents.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace lumivale;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

std::string canonicalURL(const LumivaleCommand& command) {
    if (const auto* timer = std::get_if<LumivaleCommand::Timer>(&command.value))
        return timer->minutes ? "lumivale://timer?minutes=" + std::to_string(*timer->minutes) : "lumivale://timer";
    if (const auto* setAuto = std::get_if<LumivaleCommand::SetAuto>(&command.value))
        return setAuto->on ? "lumivale://auto?state=on" : "lumivale://auto?state=off";
    if (std::holds_alternative<LumivaleCommand::On>(command.value)) return "lumivale://on";
    if (std::holds_alternative<LumivaleCommand::Off>(command.value)) return "lumivale://off";
    if (std::holds_alternative<LumivaleCommand::Toggle>(command.value)) return "lumivale://toggle";
    return "lumivale://auto";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)URLComponents::parse(text);
    const auto command = LumivaleCommand::fromURL(text);
    if (!command) return 0;
    if (const auto* timer = std::get_if<LumivaleCommand::Timer>(&command->value); timer && timer->minutes)
        check(*timer->minutes >= 1 && *timer->minutes <= 1440);
    check(LumivaleCommand::fromURL(canonicalURL(*command)) == command);
    return 0;
}
