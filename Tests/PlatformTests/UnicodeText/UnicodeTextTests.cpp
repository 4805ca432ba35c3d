#include "Platform/UnicodeText/UnicodeText.h"

#include <gtest/gtest.h>

namespace lumivale::unicode {
namespace {

TEST(UnicodeText, CountsUserPerceivedCharacters) {
    EXPECT_EQ(characterCount(""), 0u);
    EXPECT_EQ(characterCount("abc"), 3u);
    EXPECT_EQ(characterCount("e\xcc\x81"), 1u);                        // e + combining acute
    EXPECT_EQ(characterCount("\r\n"), 1u);                             // CR-LF is one character
    EXPECT_EQ(characterCount("\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd"), 1u); // thumbs up + skin tone
    const auto parts = characters("ae\xcc\x81\r\nz");
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[1], "e\xcc\x81");
    EXPECT_EQ(parts[2], "\r\n");
}

TEST(UnicodeText, FullLowercasing) {
    EXPECT_EQ(lowercased("Claude DOCKER"), "claude docker");
    EXPECT_EQ(lowercased("\xc3\x89T\xc3\x89"), "\xc3\xa9t\xc3\xa9"); // ÉTÉ
    EXPECT_EQ(lowercased("\xc4\xb0"), "i\xcc\x87");                  // İ becomes i + combining dot
}

TEST(UnicodeText, CanonicalEquivalence) {
    EXPECT_TRUE(canonicallyEquivalent("\xc3\xa9", "e\xcc\x81")); // precomposed and decomposed é
    EXPECT_FALSE(canonicallyEquivalent("e", "\xc3\xa9"));
    EXPECT_FALSE(canonicallyEquivalent("\xef\xac\x81", "fi")); // compatibility is not canonical
    EXPECT_TRUE(canonicallyEquivalent("\xe2\x84\xaa", "K"));   // the Kelvin sign decomposes to K
    // Ill-formed texts are equal to their own bytes only: read as U+FFFD they would all be one text.
    EXPECT_FALSE(canonicallyEquivalent("x\xff", "x\xfe"));
    EXPECT_FALSE(canonicallyEquivalent("\xff", "\xef\xbf\xbd"));
    EXPECT_TRUE(canonicallyEquivalent("x\xff", "x\xff"));
    EXPECT_NE(canonicalKey("x\xff"), canonicalKey("x\xfe"));
    EXPECT_EQ(canonicalKey("cafe\xcc\x81"), canonicalKey("caf\xc3\xa9"));

    EXPECT_EQ(lowercasedKey("CAFE\xcc\x81"), lowercasedKey("Caf\xc3\xa9"));
    EXPECT_EQ(lowercasedKey("\xe2\x84\xaa"
                            "ube"),
              lowercasedKey("KUBE")); // Kelvin sign
    EXPECT_EQ(lowercasedKey("Docker"), "docker");
    EXPECT_NE(lowercasedKey("x\xff"), lowercasedKey("x\xfe"));
}

TEST(UnicodeText, TrimsHorizontalWhitespaceOnly) {
    EXPECT_EQ(trimmingHorizontalWhitespace("  Claude "), "Claude");
    EXPECT_EQ(trimmingHorizontalWhitespace("\tDocker\xe2\x80\x83"), "Docker"); // tab and em space
    EXPECT_EQ(trimmingHorizontalWhitespace("cargo\n"), "cargo\n");
    EXPECT_EQ(trimmingHorizontalWhitespace(" \t "), "");
}

TEST(UnicodeText, ScalarsCategoriesAndValidity) {
    EXPECT_TRUE(isValidUTF8("caf\xc3\xa9"));
    EXPECT_FALSE(isValidUTF8("caf\xc3"));
    EXPECT_FALSE(isValidUTF8("\xed\xa0\x80")); // an encoded surrogate
    EXPECT_EQ(scalars("a\xff"), (std::vector<char32_t>{U'a', U'\uFFFD'}));
    EXPECT_TRUE(isControl(U'\n'));
    EXPECT_TRUE(isControl(U'\u0085'));
    EXPECT_FALSE(isControl(U'\u200B'));
    EXPECT_TRUE(isLineOrParagraphSeparator(U'\u2028'));
    EXPECT_TRUE(isLineOrParagraphSeparator(U'\u2029'));
    EXPECT_TRUE(isSpaceSeparator(U'\u00A0'));
    EXPECT_EQ(utf8(U'\u00e9'), "\xc3\xa9");
}

} // namespace
} // namespace lumivale::unicode
