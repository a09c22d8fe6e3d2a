#include "dictation/textrules/dictionary_csv.h"

#include <gtest/gtest.h>

namespace quorvel::dictionary::csv {
namespace {

using Felder = std::vector<std::string>;

std::vector<Leser::Satz> alle(std::string_view text) {
  std::vector<Leser::Satz> out;
  Leser leser(text);
  while (auto s = leser.naechster()) out.push_back(*s);
  return out;
}

TEST(DictionaryCsv, WritesQuotingOnlyWhereNeededAndEndsWithCrLf) {
  EXPECT_EQ(zeile({"term", "a", ""}), "term,a,\r\n");
  EXPECT_EQ(zeile({"replacement", "x", "1, 2"}), "replacement,x,\"1, 2\"\r\n");
  EXPECT_EQ(zeile({"term", "sag \"hi\"", ""}), "term,\"sag \"\"hi\"\"\",\r\n");
  EXPECT_EQ(zeile({"term", "a\r\nb", ""}), "term,\"a\r\nb\",\r\n");
}

TEST(DictionaryCsv, ReadsRecordsAndRecoversFromBrokenOnes) {
  const auto s = alle("a,b\r\n\n\"x\r\ny\",\"q\"\"\"\nkaputt\"x,1\nnach\"z\" ,2\nok, c \r\nletzte");
  ASSERT_EQ(s.size(), 7U);
  EXPECT_EQ(s[0].felder, (Felder{"a", "b"}));
  EXPECT_TRUE(s[1].lesbar);
  EXPECT_TRUE(s[1].felder.empty());  // an empty line
  EXPECT_EQ(s[2].felder, (Felder{"x\r\ny", "q\""}));
  EXPECT_FALSE(s[3].lesbar);  // a quote inside an unquoted field
  EXPECT_FALSE(s[4].lesbar);  // text after a closing quote
  EXPECT_EQ(s[5].felder, (Felder{"ok", " c "}));
  EXPECT_EQ(s[6].felder, (Felder{"letzte"}));
}

TEST(DictionaryCsv, UnclosedQuoteAtTheEndIsOneUnreadableRecord) {
  const auto s = alle("a,1\n\"offen,\nmehr\n");
  ASSERT_EQ(s.size(), 2U);
  EXPECT_FALSE(s[1].lesbar);
  EXPECT_FALSE(alle("x\ry\n")[0].lesbar);  // a bare CR outside quotes
}

TEST(DictionaryCsv, DecodesInTheFixedOrder) {
  struct Case {
    std::string roh;
    std::string text;
  };
  const Case cases[] = {
      {"\xEF\xBB\xBFtype,\xC3\xA4", "type,ä"},
      {std::string("\xFF\xFEt\0\xE4\0", 6), "tä"},
      {std::string("\xFE\xFF\0t\0\xE4\xD8\x3D\xDE\x00", 10), "tä😀"},
      {"Gr\xFC\xDF" "e \x80", "Grüße €"},
      {"a\x81\xFC", "a\uFFFD\uFFFD"},  // 0x81 is undefined in Windows-1252
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(dekodieren(c.roh), c.text) << c.text;
}

}  // namespace
}  // namespace quorvel::dictionary::csv
