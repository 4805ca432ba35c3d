#include "LumivaleCLI/JSONValueEnd.h"

namespace lumivale::cli {

std::optional<std::size_t> JSONValueEnd::feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size() && state_ != State::ended && state_ != State::unbounded; ++i) {
        const char c = bytes[i];
        switch (state_) {
        case State::beforeValue:
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') break;
            state_ = (c == '{' || c == '[') ? State::inValue : State::unbounded;
            depth_ = 1;
            break;
        case State::inValue:
            if (c == '"') {
                state_ = State::inString;
            } else if (c == '{' || c == '[') {
                ++depth_;
            } else if ((c == '}' || c == ']') && --depth_ == 0) {
                state_ = State::ended;
                end_ = fed_ + i + 1;
            }
            break;
        case State::inString:
            if (c == '\\') state_ = State::afterBackslash;
            else if (c == '"') state_ = State::inValue;
            break;
        case State::afterBackslash:
            state_ = State::inString;
            break;
        case State::unbounded:
        case State::ended:
            break;
        }
    }
    fed_ += bytes.size();
    if (state_ == State::ended) return end_;
    return std::nullopt;
}

} // namespace lumivale::cli
