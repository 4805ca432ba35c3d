// Parse and print throughput of the order-preserving JSON value on a 1 MiB agent settings file,
// beside nlohmann-json (plain and insertion-ordered) on the same bytes.
#include "LumivaleIntegrations/JSONValue.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

// A settings file shaped like the agents' own: permission lists, environment, many hook events
// with groups and handlers, non-ASCII text and escapes, pretty-printed; just over 1 MiB.
const std::string& settingsFile() {
    static const std::string text = [] {
        std::string out = "{\n  \"model\": \"opus\",\n  \"permissions\": {\n    \"allow\": [\n";
        for (int i = 0; i < 2000; ++i)
            out += "      \"Bash(tool-" + std::to_string(i) + " --flag:*)\"" + (i < 1999 ? ",\n" : "\n");
        out += "    ]\n  },\n  \"env\": {\n";
        for (int i = 0; i < 500; ++i)
            out += "    \"VAR_" + std::to_string(i) + "\": \"caf\\u00e9 \\\"quoted\\\" \xE2\x9C\x93 " +
                   std::to_string(i * 7) + "\"" + (i < 499 ? ",\n" : "\n");
        out += "  },\n  \"hooks\": {\n";
        // Events are added until the file reaches 1 MiB.
        constexpr std::size_t target = 1024 * 1024;
        for (int event = 0; out.size() < target; ++event) {
            if (event > 0) out += ",\n";
            out += "    \"Event" + std::to_string(event) + "\": [\n";
            for (int group = 0; group < 3; ++group) {
                out +=
                    "      {\n        \"matcher\": \"Tool" + std::to_string(group) + "|Edit\",\n        \"hooks\": [\n";
                for (int handler = 0; handler < 2; ++handler)
                    out += "          {\n            \"type\": \"command\",\n            \"command\": "
                           "\"/usr/local/bin/tool-" +
                           std::to_string(handler) + " hook --event " + std::to_string(event) +
                           "\",\n            \"timeout\": " + std::to_string(10 + handler) +
                           ".50,\n            \"enabled\": " + (handler ? "true" : "false") + "\n          }" +
                           (handler < 1 ? ",\n" : "\n");
                out += "        ]\n      }" + std::string(group < 2 ? ",\n" : "\n");
            }
            out += "    ]";
        }
        out += "\n  }\n}\n";
        return out;
    }();
    return text;
}

void reportBytes(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
    state.counters["file_bytes"] = static_cast<double>(bytes);
}

// Each value type is measured the same way: parse the file, or print the parsed file indented.
template <class Value> void parse(benchmark::State& state) {
    const auto& text = settingsFile();
    for (auto _ : state) benchmark::DoNotOptimize(Value::parse(text));
    reportBytes(state, text.size());
}

std::string pretty(const lumivale::JSONValue& value) { return value.prettyPrinted(); }
template <class Nlohmann> std::string pretty(const Nlohmann& value) { return value.dump(2); }

template <class Value> void print(benchmark::State& state) {
    const auto value = Value::parse(settingsFile());
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto text = pretty(value);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    reportBytes(state, bytes);
}

BENCHMARK(parse<lumivale::JSONValue>)->Name("JSONValueParse")->Unit(benchmark::kMillisecond);
BENCHMARK(parse<nlohmann::json>)->Name("NlohmannParse")->Unit(benchmark::kMillisecond);
BENCHMARK(parse<nlohmann::ordered_json>)->Name("NlohmannOrderedParse")->Unit(benchmark::kMillisecond);
BENCHMARK(print<lumivale::JSONValue>)->Name("JSONValuePrint")->Unit(benchmark::kMillisecond);
BENCHMARK(print<nlohmann::json>)->Name("NlohmannPrint")->Unit(benchmark::kMillisecond);
BENCHMARK(print<nlohmann::ordered_json>)->Name("NlohmannOrderedPrint")->Unit(benchmark::kMillisecond);

} // namespace
