#include "LumivaleController/L10n/StringCatalog.h"

#include <gtest/gtest.h>

namespace lumivale {
namespace {

TEST(StringCatalog, ReadsEntriesAsGettextDoes) {
    const auto catalog = StringCatalog::parse(R"po(# translator comment
msgid ""
msgstr ""
"Language: cs\n"
"Content-Type: text/plain; charset=UTF-8\n"

#. extracted comment
#: reference.cpp:1
msgid "plain"
msgstr "Text"

msgid "multi"
msgstr ""
"first "
"second\n"
"tab\there \"quoted\" back\\slash \101\x42"

#, fuzzy
msgid "fuzzy"
msgstr "Not yet right"

msgid "untranslated"
msgstr ""

msgctxt "menu"
msgid "open"
msgstr "Open in menu"

msgid "file"
msgid_plural "files"
msgstr[0] "soubor"
msgstr[1] "soubory"
msgstr[2] "souborů"

#~ msgid "gone"
#~ msgstr "Obsolete"
msgid "last"
msgstr "Without a blank line before it"
)po");
    EXPECT_EQ(catalog.language(), "cs");
    EXPECT_EQ(catalog.find("plain"), "Text");
    EXPECT_EQ(catalog.find("multi"), "first second\ntab\there \"quoted\" back\\slash AB");
    EXPECT_EQ(catalog.find("fuzzy"), std::nullopt);
    EXPECT_EQ(catalog.find("untranslated"), std::nullopt);
    EXPECT_EQ(catalog.find("open"), std::nullopt);
    EXPECT_EQ(catalog.find(std::string("menu\x04open")), "Open in menu");
    EXPECT_EQ(catalog.find("file"), "soubor");
    EXPECT_EQ(catalog.find("gone"), std::nullopt);
    EXPECT_EQ(catalog.find("last"), "Without a blank line before it");
    ASSERT_EQ(catalog.entries().size(), 5u);
    EXPECT_EQ(catalog.entries().front().key, "plain");
}

TEST(StringCatalog, AcceptsWindowsLineEndsAndAnEmptyFile) {
    EXPECT_EQ(StringCatalog::parse("msgid \"a\"\r\nmsgstr \"b\"\r\n").find("a"), "b");
    EXPECT_TRUE(StringCatalog::parse("").entries().empty());
}

TEST(StringCatalog, ReportsTheLineOfTheFirstFault) {
    struct Case {
        const char* text;
        std::size_t line;
    };
    const Case cases[] = {
        {"msgid \"a\"\nmsgstr \"b\"\n\nmsgid \"a\"\nmsgstr \"c\"\n", 4}, // duplicate key
        {"msgid \"a\"\nmsgstr \"b\"\n\nmsgid \"a\"\nmsgstr \"\"\n", 4},  // duplicate, untranslated
        {"msgid \"a\"\n\nmsgid \"b\"\nmsgstr \"c\"\n", 3},               // msgid without msgstr
        {"msgid \"a\"\n", 1},
        {"msgid \"a\nmsgstr \"b\"\n", 1},     // unterminated
        {"msgid \"a\" x\nmsgstr \"b\"\n", 1}, // text after the quote
        {"msgid \"a\"\nmsgstr \"\\q\"\n", 2}, // unknown escape
        {"msgid \"a\"\nmsgstr \"\\x\"\n", 2},
        {"msgid \"a\"\nmsgstr \"\\777\"\n", 2},
        {"\"orphan\"\n", 1},
        {"msgid \"a\"\nmsgstr \"b\"\nmsgstr \"c\"\n", 3},
        {"msgstr \"b\"\n", 1},
        {"msgid \"a\"\nmsgtxt \"b\"\n", 2},
        {"msgid \"a\"\nmsgstr \"\xC3\x28\"\n", 1},   // not UTF-8
        {"msgid \"a\"\nmsgstr \"\\303\\050\"\n", 1}, // not UTF-8 once unescaped
        {"msgid \"a\"\nmsgstr[0] \"b\"\n", 2},       // plural form without msgid_plural
        {"msgid \"\"\nmsgstr \"Language: en\\n\"\n\nmsgid \"\"\nmsgstr \"x\"\n", 4},
    };
    for (const auto& c : cases) {
        try {
            StringCatalog::parse(c.text);
            ADD_FAILURE() << "parsed: " << c.text;
        } catch (const StringCatalogError& error) {
            EXPECT_EQ(error.line(), c.line) << c.text << " → " << error.what();
        }
    }
}

} // namespace
} // namespace lumivale
