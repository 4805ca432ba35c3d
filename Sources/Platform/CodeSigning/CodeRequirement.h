// A parsed code-signing requirement: the small part of the signed-code requirement language that
// this product writes (identifier clauses, the generic anchor, certificate fields, "and", "or" and
// parentheses). Parsing is strict, so a requirement we cannot evaluate is refused up front instead
// of silently accepting or rejecting every peer.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lumivale::codesign {

// The requirement text is not in the supported language. The message names the offending place.
class CodeRequirementError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One clause of a requirement.
struct RequirementClause {
    enum class Kind {
        identifier,             // identifier "<signing identifier>"
        anchorGeneric,          // anchor apple generic
        certificateFieldExists, // certificate <slot>[<key>] exists
        certificateFieldEquals, // certificate <slot>[<key>] = "<value>"
    };
    Kind kind;
    std::string certificate; // "leaf", "root" or a chain position such as "1"
    std::string key;         // "field.<OID>" or "subject.<name>"
    std::string value;       // the identifier or the compared value

    friend bool operator==(const RequirementClause&, const RequirementClause&) = default;
};

// A clause, or all / any of several sub-expressions.
struct RequirementExpression {
    enum class Kind { clause, all, any };
    Kind kind = Kind::clause;
    RequirementClause clause{};
    std::vector<RequirementExpression> operands;

    friend bool operator==(const RequirementExpression&, const RequirementExpression&) = default;
};

class CodeRequirement {
public:
    // Throws CodeRequirementError on text outside the supported language.
    static CodeRequirement parse(std::string_view text);

    const std::string& text() const { return text_; }
    const RequirementExpression& expression() const { return expression_; }

private:
    CodeRequirement(std::string text, RequirementExpression expression)
        : text_(std::move(text)), expression_(std::move(expression)) {}

    std::string text_;
    RequirementExpression expression_;
};

} // namespace lumivale::codesign
