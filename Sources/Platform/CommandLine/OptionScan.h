// The options of a command line, read with the C library's getopt_long: long options as "--name
// value" or "--name=value" (or a unique abbreviation of the name), short ones as "-x". Every program
// of ours reads its arguments through this; the application's Qt command-line parser aside.
//
// getopt_long keeps its state in globals of the C library; a scan resets them when it starts, so
// scans may follow one another, but two must never run at once (main threads only).
#pragma once

#include <getopt.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lumivale {

class OptionScan {
public:
    enum class Order {
        optionsFirst, // the first operand (or "--") ends the options: what follows is a command's
        mixed,        // options and operands in any order; every operand is collected
    };

    struct Option {
        int id;                           // the `val` of the option's entry
        std::optional<std::string> value; // for an option that takes one
    };
    struct Problem {
        enum class Kind { unknownOption, missingValue };
        Kind kind;
        int id;               // for a missing value: the option that needs it
        std::string argument; // the argument being read (optionsFirst only: it may move in mixed order)
    };
    struct End {};

    // `arguments[0]` stands where the program name would (a verb, or the program itself); scanning
    // starts after it. `options` ends with an all-zero entry; `shortOptions` as in getopt ("h").
    OptionScan(const std::vector<std::string>& arguments, std::span<const option> options, Order order,
               std::string_view shortOptions = {});
    OptionScan(const OptionScan&) = delete;
    OptionScan& operator=(const OptionScan&) = delete;

    std::variant<Option, Problem, End> next();
    // Once next() gave End: the operands, in order (optionsFirst: every argument after the options).
    std::vector<std::string> operands() const;

private:
    std::vector<std::string> storage_;
    std::vector<char*> argv_;
    std::span<const option> options_;
    std::string optionLetters_;
};

} // namespace lumivale
