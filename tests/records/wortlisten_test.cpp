// The built-in word lists of the display-name filter: their form, sizes and
// scripts, and that the filter with them blocks what they list and lets the
// harmless words and ordinary names through.
#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/uscript.h>
#include <unicode/unistr.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "records/namensfilter/badwords.h"
#include "records/namensfilter/wortlisten.h"

namespace quorvel {
namespace {

std::vector<UChar32> zeichen(const std::string& s) {
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
  std::vector<UChar32> out;
  for (int32_t i = 0; i < u.length(); i += U16_LENGTH(u.char32At(i))) out.push_back(u.char32At(i));
  return out;
}

struct Liste {
  const char* name;
  const std::vector<std::string>& eintraege;
  std::size_t anzahl, kuerzest, laengst;
};

std::vector<Liste> listen() {
  return {{"SCHWER", wortlisten::SCHWER(), 240, 4, 15},
          {"MILD", wortlisten::MILD(), 94, 3, 8},
          {"FUELLER", wortlisten::FUELLER(), 95, 2, 7},
          {"HARMLOS", wortlisten::HARMLOS(), 206, 4, 17},
          {"FREMDSCHRIFT", wortlisten::FREMDSCHRIFT(), 106, 1, 7}};
}

TEST(Wortlisten, SizesLengthsAndFormOfEveryEntry) {
  std::map<std::string, std::string> wo;
  for (const auto& l : listen()) {
    EXPECT_EQ(l.eintraege.size(), l.anzahl) << l.name;
    const bool latein = std::string(l.name) != "FREMDSCHRIFT";
    for (const auto& w : l.eintraege) {
      const auto z = zeichen(w);
      EXPECT_GE(z.size(), l.kuerzest) << l.name << " " << w;
      EXPECT_LE(z.size(), l.laengst) << l.name << " " << w;
      if (latein) {
        EXPECT_EQ(w.find_first_not_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << l.name << " " << w;
      }
      // Neither twice in one list nor in two lists.
      const auto [it, neu] = wo.emplace(w, l.name);
      EXPECT_TRUE(neu) << w << " in " << it->second << " and " << l.name;
    }
  }
}

TEST(Wortlisten, TheForeignScriptListByScriptInNfcAndLowerCase) {
  UErrorCode fehler = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(fehler);
  ASSERT_TRUE(U_SUCCESS(fehler));
  // Runs of scripts in list order; Han, Hiragana and Katakana count as one.
  std::vector<std::pair<std::string, int>> laeufe;
  bool sara_am = false;
  for (const auto& w : wortlisten::FREMDSCHRIFT()) {
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(w);
    EXPECT_TRUE(nfc->isNormalized(u, fehler)) << w;
    icu::UnicodeString klein = u;
    klein.toLower();
    EXPECT_EQ(klein, u) << w;
    std::set<std::string> schriften;
    for (const UChar32 c : zeichen(w)) {
      UErrorCode f = U_ZERO_ERROR;
      const UScriptCode s = uscript_getScript(c, &f);
      if (s == USCRIPT_COMMON || s == USCRIPT_INHERITED) continue;
      std::string name = uscript_getShortName(s);
      if (name == "Hani" || name == "Hira" || name == "Kana") name = "Jpan";
      schriften.insert(name);
      sara_am = sara_am || c == 0x0E33;
    }
    ASSERT_EQ(schriften.size(), 1u) << w;
    const std::string s = *schriften.begin();
    if (laeufe.empty() || laeufe.back().first != s) laeufe.emplace_back(s, 0);
    ++laeufe.back().second;
  }
  const std::vector<std::pair<std::string, int>> erwartet = {{"Cyrl", 31}, {"Grek", 10}, {"Arab", 5},
                                                            {"Deva", 8},  {"Thai", 6},  {"Jpan", 13},
                                                            {"Hang", 11}, {"Jpan", 16}, {"Latn", 6}};
  EXPECT_EQ(laeufe, erwartet);
  EXPECT_TRUE(sara_am);
}

TEST(Wortlisten, HarmlessWordsContainListedOnesAndTheTwoWholeWordMildOnes) {
  int enthalten = 0;
  for (const auto& h : wortlisten::HARMLOS()) {
    bool drin = false;
    for (const auto* l : {&wortlisten::SCHWER(), &wortlisten::MILD()}) {
      for (const auto& w : *l) drin = drin || h.find(w) != std::string::npos;
    }
    enthalten += drin;
  }
  EXPECT_GE(enthalten, 188);
  const auto& nur = wortlisten::MILD_NUR_WORT();
  ASSERT_EQ(nur.size(), 2u);
  std::set<std::size_t> laengen;
  for (const auto& w : nur) {
    EXPECT_NE(std::find(wortlisten::MILD().begin(), wortlisten::MILD().end(), w), wortlisten::MILD().end()) << w;
    laengen.insert(w.size());
  }
  EXPECT_EQ(laengen, (std::set<std::size_t>{3, 4}));
}

TEST(Wortlisten, TheFilterBlocksListedWordsAndPassesHarmlessOnes) {
  badwords::setze_listen(badwords::standard_listen());
  for (const auto& w : wortlisten::SCHWER()) {
    EXPECT_FALSE(badwords::is_allowed(w)) << w;
    EXPECT_FALSE(badwords::is_allowed("xx" + w + "yy")) << w;  // heavy words block inside a name too
  }
  for (const auto& w : wortlisten::MILD()) EXPECT_FALSE(badwords::is_allowed(w)) << w;
  for (const auto& w : wortlisten::HARMLOS()) EXPECT_TRUE(badwords::is_allowed(w)) << w;
  for (const auto& w : wortlisten::FREMDSCHRIFT()) EXPECT_FALSE(badwords::is_allowed(w)) << w;
  for (const char* name : {"Anna", "Benno", "Martin", "Jürgen", "Sophie", "Lukas", "Mateo", "Chloé", "Aiko",
                           "Priya", "Mehmet", "Nguyen", "Olga", "Kowalski", "Lindqvist", "Dictator", "Schreiber"}) {
    EXPECT_EQ(badwords::pruefe_name(name), "") << name;
  }
}

}  // namespace
}  // namespace quorvel
