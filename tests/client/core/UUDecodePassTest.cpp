// The uudecode pass on its own: data lines, begin lines and output names.
#include "client/core/UUDecodePass.h"

#include <climits>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// The first character gives the byte count as (c - 32) & 63: '&' gives 6, '!' gives 1, '`' gives
// 64 & 63 = 0, and '_' gives 63 with no groups behind it. For "\"86" the count is 2, with '8' =
// 24, '6' = 22 and a missing 0. Then 24<<2 | 22>>4 = 97 is 'a', and (22&15)<<4 = 96 is '`'.
TEST(UUDecodeLines, DataLinesDecodeAsTheFormatDefines)
{
    struct Row {
        const char* name;
        std::string line;
        std::string bytes;
    } rows[] = {
        {"ampersand-count-gives-six-bytes", "&86)C9&5F", "abcdef"},
        {"exclamation-count-writes-first-byte-of-group", "!80``", "a"},
        {"hash-count-writes-whole-group", "#86)C", "abc"},
        {"grave-accent-line-is-zero-bytes", "`", ""},
        {"blank-count-is-zero-bytes", " 86)C", ""},
        {"empty-line-is-zero-bytes", "", ""},
        {"characters-past-the-end-are-zero-values", "!8", "`"},
        {"stripped-trailing-blanks-read-as-blanks", "\"86", std::string("a`", 2)},
        {"characters-after-the-counted-groups-ignored", "!80``garbage", "a"},
        {"count-above-45-stays-within-the-line", "_", std::string(63, '\0')},
    };
    for (const auto& r : rows)
        EXPECT_EQ(UUDecodePass::DecodeDataLine(r.line), r.bytes) << r.name;
    // A blank and a grave accent are the same value inside a group.
    EXPECT_EQ(UUDecodePass::DecodeDataLine("#    "), UUDecodePass::DecodeDataLine("#````"));
}

// A begin line is a lowercase "begin", a blank, two to four octal digits, a blank and a name that
// is not blank. The name may hold blanks, while five digits, a 9 or a word in place of the mode
// reject the line.
TEST(UUDecodeLines, BeginLinesNeedTheBeginModeNameShape)
{
    struct Row {
        const char* name;
        const char* line;
        bool isBegin;
        const char* outputName;
    } rows[] = {
        {"three-digit-mode", "begin 644 file.txt", true, "file.txt"},
        {"four-digit-mode", "begin 0644 file.txt", true, "file.txt"},
        {"two-digit-mode", "begin 44 x", true, "x"},
        {"name-with-blank", "begin 600 a b", true, "a b"},
        {"prose-starting-with-begin", "beginning of the story", false, ""},
        {"prose-with-begin-word", "begin the work at 9 sharp", false, ""},
        {"base64-begin-line", "begin-base64 644 x", false, ""},
        {"no-name", "begin 644", false, ""},
        {"blank-name", "begin 644   ", false, ""},
        {"mode-not-octal", "begin 999 x", false, ""},
        {"mode-too-long", "begin 10644 x", false, ""},
        {"upper-case-begin", "BEGIN 644 x", false, ""},
    };
    for (const auto& r : rows) {
        std::string name;
        EXPECT_EQ(UUDecodePass::ParseBeginLine(r.line, &name), r.isBegin) << r.name;
        if (r.isBegin) {
            EXPECT_EQ(name, r.outputName) << r.name;
        }
    }
}

// Only the part after the last slash or backslash is kept, and control characters become '_'. The
// name is cut to twelve bytes: "a" and six two-byte letters make 13, and since the twelfth byte
// would split the sixth letter the cut backs off to 11. ".", ".." and an empty result give an
// empty string.
TEST(UUDecodeLines, OutputNamesArePlainNames)
{
    struct Row {
        const char* name;
        std::string given;
        std::string plain;
    } rows[] = {
        {"plain-name-kept", "report.doc", "report.doc"},
        {"parent-folders-dropped", "../../../.bashrc", ".bashrc"},
        {"absolute-path-dropped", "/etc/passwd", "passwd"},
        {"backslash-folders-dropped", "C:\\TEMP\\setup.exe", "setup.exe"},
        {"control-characters-replaced", "a\x1b[2J\tb\x7f", "a_[2J_b_"},
        {"escape-sequence-replaced", "a\x1b[31m.txt", "a_[31m.txt"},
        {"utf8-c1-control-replaced",
         "a\xc2\x9b"
         "31m.txt",
         "a_31m.txt"},
        {"lone-byte-read-as-c1-replaced",
         "a\x9d"
         "0;t.txt",
         "a_0;t.txt"},
        {"accents-and-cp1252-kept", "caf\xc3\xa9\x80.txt", "caf\xc3\xa9\x80.txt"},
        {"cut-to-twelve", "abcdefghijklmnopqrst", "abcdefghijkl"},
        {"cut-backs-off-to-character-boundary", "a\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9",
         "a\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"},
        {"dot-dot-unusable", "..", ""},
        {"dot-unusable", "sub/.", ""},
        {"folder-only-unusable", "sub/", ""},
        {"controls-only-replaced", "\x01\x02", "__"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(UUDecodePass::PlainOutputName(r.given), r.plain) << r.name;
}
