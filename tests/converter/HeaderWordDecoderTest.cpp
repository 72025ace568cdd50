/*
 * Checks HeaderWordDecoder::DecodeRFC1522 on a table of header values, each run as a separately
 * named parameterized test, and then checks the cap on its output length. The table covers Q and B
 * words in either letter case, text kept around and between words, blanks between adjacent words
 * dropped, control bytes turned into blanks, and malformed words returned untouched.
 */
#include "converter/HeaderWordDecoder.h"

#include <gtest/gtest.h>

namespace {

struct DecodeCase {
    const char* Name;
    std::string Value;
    std::string Expected;
};

const DecodeCase Cases[] = {
    {"plain_value_unchanged", "Hello there", "Hello there"},
    {"q_hex_and_underscore", "=?iso-8859-1?Q?Caf=E9_au_lait?=", "Caf\xE9 au lait"},
    {"q_lower_case_letter_and_hex", "=?iso-8859-1?q?caf=e9?=", "caf\xE9"},
    {"b_word", "=?utf-8?B?U2Vjb25k?= try", "Second try"},
    {"b_lower_case_letter", "=?utf-8?b?w6k=?=", "\xC3\xA9"},
    {"text_around_word_kept", "Re: =?us-ascii?Q?hi?= (again)", "Re: hi (again)"},
    {"blank_between_words_vanishes", "=?us-ascii?Q?one?= =?us-ascii?Q?two?=", "onetwo"},
    {"text_between_words_kept", "=?us-ascii?Q?one?= and =?us-ascii?Q?two?=", "one and two"},
    {"each_word_decoded_alone", "=?a?Q?x=41?= mid =?b?B?WQ==?=", "xA mid Y"},
    {"control_bytes_become_blanks", "=?us-ascii?Q?a=0D=0Ab=09c=00d?=", "a  b c d"},
    {"start_without_end_unchanged", "=?iso-8859-1?Q?open", "=?iso-8859-1?Q?open"},
    {"unknown_encoding_unchanged", "=?iso-8859-1?X?abc?=", "=?iso-8859-1?X?abc?="},
    {"blank_inside_is_no_word", "=?us-ascii?Q?a b?=", "=?us-ascii?Q?a b?="},
    {"bad_hex_kept_literally", "=?us-ascii?Q?100=ZZ?=", "100=ZZ"},
    {"equals_at_end_kept", "=?us-ascii?Q?x=?=", "x="},
    {"empty_word",
     "a =?us-ascii?Q?"
     "?= b",
     "a  b"},
};

class HeaderWordDecoderTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(HeaderWordDecoderTest, Decodes)
{
    EXPECT_EQ(HeaderWordDecoder::DecodeRFC1522(GetParam().Value), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, HeaderWordDecoderTest, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(HeaderWordDecoder, ResultIsCutToItsCapacity)
{
    // The 1500-byte value holds no encoded word, so only the decoder's own cut can make the result
    // 999 bytes.
    EXPECT_EQ(HeaderWordDecoder::DecodeRFC1522(std::string(1500, 'x')).size(), 999u);
}

} // namespace
