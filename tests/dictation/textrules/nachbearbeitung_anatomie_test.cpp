#include "dictation/textrules/nachbearbeitung_anatomie.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "dictation/textrules/muster.h"

namespace quorvel::nachbearbeitung {
namespace {

using textrules::u32;
using Offsets = std::vector<std::size_t>;

TEST(SentenceAnatomy, StartsNarrowAndWide) {
  struct Case {
    const char* text;
    bool anfang;
    Offsets narrow;
    Offsets wide;
  };
  const Case cases[] = {
      {"  Hallo. Welt", true, {2, 9}, {2, 9}},
      {"  Hallo. Welt", false, {9}, {9}},
      {"", true, {0}, {0}},
      {"   ", true, {3}, {3}},
      {"Gut. \u201ENeu", true, {0, 6}, {0, 6}},
      {"\u201ENeu", true, {0}, {0}},
      {"ja... gut", true, {0, 3, 4, 6}, {0, 3, 4, 6}},
      {"eins\nzwei", false, {5}, {5}},
      {", volevo", true, {0}, {2}},
      {",\nvolevo", true, {0, 2}, {1, 2}},
      {"好。我", false, {}, {2}},
      {"\u0645\u061F \u0628", false, {}, {3}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(_satzanfaenge(u32(c.text), c.anfang), c.narrow) << c.text;
    EXPECT_EQ(_satzanfaenge_weit(u32(c.text), c.anfang), c.wide) << c.text;
  }
}

TEST(SentenceAnatomy, Ends) {
  EXPECT_EQ(_satzende(U"ohne Ende", 0), 9u);
  EXPECT_EQ(_satzende(U"a. b", 0), 1u);
  EXPECT_EQ(_satzende(U"a. b", 2), 4u);
  EXPECT_EQ(_satzende_ab({}, 0, 7), 7u);
  EXPECT_EQ(_satzende_ab({3, 9}, 3, 12), 3u);
  EXPECT_EQ(_satzende_ab({3, 9}, 4, 12), 9u);
  EXPECT_EQ(_satzende_ab({3, 9}, 10, 12), 12u);
  EXPECT_EQ(_satzschluesse(U"a. b? c\n"), (Offsets{1, 4, 7}));
  EXPECT_EQ(_satzende_weit(U"Das ist z.B. gut. Ende", 0), 11u);
  EXPECT_EQ(_satzende_weit(U"d.h.x", 0), 5u);
  EXPECT_EQ(_satzende_weit(U".a", 0), 0u);
}

TEST(ProtectedWords, FromEveryPartOfTheDictionary) {
  EXPECT_TRUE(_geschuetzte_woerter(nullptr).empty());
  const nlohmann::ordered_json leer = nlohmann::ordered_json::object();
  EXPECT_TRUE(_geschuetzte_woerter(&leer).empty());
  const auto dict = nlohmann::ordered_json::parse(
      R"({"terms": ["E-Mail", "Vizo Weiss", 42], "replacements": {"cloud code": "Claude Code"},
          "blockwords": ["Mist"]})");
  const Geschuetzt g = _geschuetzte_woerter(&dict);
  for (const auto* w : {"e", "mail", "e-mail", "vizo", "weiss", "42", "cloud", "code", "claude",
                        "mist"}) {
    EXPECT_EQ(g.count(u32(w)), 1u) << w;
  }
  const auto kaputt = nlohmann::ordered_json::parse(R"({"replacements": ["a", "b"]})");
  EXPECT_TRUE(_geschuetzte_woerter(&kaputt).empty());
}

TEST(OwnTerms, QualifyingTermsAndMemo) {
  const auto map = _eigene_begriffe({U"McLeod", U" GmbH ", U"ab", U"Max Muster", U"haus", U"A1b"});
  EXPECT_EQ(*map, (Begriffe{{U"mcleod", U"McLeod"}, {U"gmbh", U"GmbH"}, {U"a1b", U"A1b"}}));
  EXPECT_EQ(*_eigene_begriffe({U"IOS", U"iOS"}), (Begriffe{{U"ios", U"iOS"}}));
  const std::vector<std::u32string> erste{U"Erste1"};
  const auto a = _eigene_begriffe(erste);
  EXPECT_EQ(_eigene_begriffe(erste), a);
  for (int i = 0; i < 8; ++i) _eigene_begriffe({U"Term" + textrules::u32(std::to_string(i))});
  EXPECT_NE(_eigene_begriffe(erste), a);
}

}  // namespace
}  // namespace quorvel::nachbearbeitung
