// Finds where the first JSON object or array of a stream ends, from its brackets and strings alone,
// so that a reader can stop waiting as soon as the value has arrived even when the writer keeps the
// stream open. Whether the value is valid JSON is left to the parser. An input that starts with
// anything else (a number, a literal, garbage) has no end that can be seen before end of file.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace lumivale::cli {

class JSONValueEnd {
public:
    // Takes the next bytes of the stream. Once the value's closing bracket has been seen, the length
    // of the stream up to and including it, counted from the first byte ever fed.
    std::optional<std::size_t> feed(std::string_view bytes);

private:
    enum class State { beforeValue, inValue, inString, afterBackslash, unbounded, ended };

    State state_ = State::beforeValue;
    std::size_t depth_ = 0; // a counter, not recursion: any nesting is fine here
    std::size_t fed_ = 0;
    std::size_t end_ = 0;
};

} // namespace lumivale::cli
