#include "Platform/CodeSigning/CodeRequirement.h"

#include <cctype>
#include <optional>

namespace lumivale::codesign {

namespace {

struct Token {
    enum class Kind { word, string, open, close, openBracket, closeBracket, equals, end };
    Kind kind;
    std::string text;
    std::size_t offset;
};

bool isWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-'; }

std::vector<Token> tokenize(std::string_view text) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            ++i;
            continue;
        }
        const std::size_t start = i;
        auto single = [&](Token::Kind kind) {
            tokens.push_back({kind, std::string(1, c), start});
            ++i;
        };
        switch (c) {
        case '(':
            single(Token::Kind::open);
            continue;
        case ')':
            single(Token::Kind::close);
            continue;
        case '[':
            single(Token::Kind::openBracket);
            continue;
        case ']':
            single(Token::Kind::closeBracket);
            continue;
        case '=':
            single(Token::Kind::equals);
            continue;
        case '"': {
            const std::size_t close = text.find('"', i + 1);
            if (close == std::string_view::npos)
                throw CodeRequirementError("Unterminated string at offset " + std::to_string(start));
            const std::string_view content = text.substr(i + 1, close - i - 1);
            // Escapes are not part of what we write; refusing them keeps matching exact.
            if (content.find('\\') != std::string_view::npos)
                throw CodeRequirementError("Escape sequences are not supported at offset " + std::to_string(start));
            tokens.push_back({Token::Kind::string, std::string(content), start});
            i = close + 1;
            continue;
        }
        default:
            break;
        }
        if (!isWordCharacter(c))
            throw CodeRequirementError("Unexpected character '" + std::string(1, c) + "' at offset " +
                                       std::to_string(start));
        while (i < text.size() && isWordCharacter(text[i])) ++i;
        tokens.push_back({Token::Kind::word, std::string(text.substr(start, i - start)), start});
    }
    tokens.push_back({Token::Kind::end, "", text.size()});
    return tokens;
}

class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

    RequirementExpression parseAll() {
        RequirementExpression expression = parseOr();
        if (peek().kind != Token::Kind::end) fail("Unexpected '" + peek().text + "'");
        return expression;
    }

private:
    const Token& peek() const { return tokens_[position_]; }
    Token next() { return tokens_[position_ < tokens_.size() - 1 ? position_++ : position_]; }

    [[noreturn]] void fail(const std::string& what) const {
        throw CodeRequirementError(what + " at offset " + std::to_string(peek().offset));
    }

    bool acceptWord(std::string_view word) {
        if (peek().kind == Token::Kind::word && peek().text == word) {
            ++position_;
            return true;
        }
        return false;
    }

    void expectWord(std::string_view word) {
        if (!acceptWord(word)) fail("Expected '" + std::string(word) + "'");
    }

    Token expect(Token::Kind kind, std::string_view what) {
        if (peek().kind != kind) fail("Expected " + std::string(what));
        return next();
    }

    std::string value() {
        if (peek().kind != Token::Kind::string && peek().kind != Token::Kind::word) fail("Expected a value");
        return next().text;
    }

    static RequirementExpression combine(RequirementExpression::Kind kind, std::vector<RequirementExpression> parts) {
        if (parts.size() == 1) return std::move(parts.front());
        RequirementExpression expression;
        expression.kind = kind;
        expression.operands = std::move(parts);
        return expression;
    }

    RequirementExpression parseOr() {
        std::vector<RequirementExpression> parts{parseAnd()};
        while (acceptWord("or")) parts.push_back(parseAnd());
        return combine(RequirementExpression::Kind::any, std::move(parts));
    }

    RequirementExpression parseAnd() {
        std::vector<RequirementExpression> parts{parsePrimary()};
        while (acceptWord("and")) parts.push_back(parsePrimary());
        return combine(RequirementExpression::Kind::all, std::move(parts));
    }

    RequirementExpression parsePrimary() {
        if (peek().kind == Token::Kind::open) {
            next();
            RequirementExpression inner = parseOr();
            expect(Token::Kind::close, "')'");
            return inner;
        }
        RequirementExpression expression;
        if (acceptWord("identifier")) {
            expression.clause = {RequirementClause::Kind::identifier, "", "", value()};
            return expression;
        }
        if (acceptWord("anchor")) {
            expectWord("apple");
            expectWord("generic");
            expression.clause = {RequirementClause::Kind::anchorGeneric, "", "", ""};
            return expression;
        }
        if (acceptWord("certificate")) {
            const std::string certificate = expect(Token::Kind::word, "a certificate position").text;
            expect(Token::Kind::openBracket, "'['");
            const std::string key = expect(Token::Kind::word, "a certificate field").text;
            expect(Token::Kind::closeBracket, "']'");
            if (acceptWord("exists")) {
                expression.clause = {RequirementClause::Kind::certificateFieldExists, certificate, key, ""};
                return expression;
            }
            expect(Token::Kind::equals, "'exists' or '='");
            expression.clause = {RequirementClause::Kind::certificateFieldEquals, certificate, key, value()};
            return expression;
        }
        if (peek().kind == Token::Kind::end) fail("Unexpected end of requirement");
        fail("Unsupported clause '" + peek().text + "'");
    }

    std::vector<Token> tokens_;
    std::size_t position_ = 0;
};

} // namespace

CodeRequirement CodeRequirement::parse(std::string_view text) {
    RequirementExpression expression = Parser(tokenize(text)).parseAll();
    return CodeRequirement(std::string(text), std::move(expression));
}

} // namespace lumivale::codesign
