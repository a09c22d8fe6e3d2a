// The main bridge's small list rules, by their cases.
#include <gtest/gtest.h>

#include "app/fenster/listenregeln.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "core/aussehen.h"

namespace quorvel::fenster::listenregeln {
namespace {

TEST(Listenregeln, AnUnsetValueTakesTheDefaultAndASetOneStays) {
  const Json karte{{"null", nullptr}, {"falsch", false}, {"null_zahl", 0}, {"leer", ""}, {"liste", Json::array()},
                   {"karte", Json::object()}, {"wahr", true}, {"zahl", 0.5}, {"text", " "}};
  for (const char* key : {"fehlt", "null", "falsch", "null_zahl", "leer", "liste", "karte"})
    EXPECT_EQ(gesetzt_oder(karte, key, 7), Json(7)) << key;
  for (const char* key : {"wahr", "zahl", "text"}) EXPECT_EQ(gesetzt_oder(karte, key, 7), karte[key]) << key;
  EXPECT_EQ(gesetzt_oder(Json::array(), "x", 7), Json(7));
}

TEST(Listenregeln, TheWeekSumReadsEachDayAsAWholeNumber) {
  const auto tag = [](Json w) { return Json{{"w", std::move(w)}}; };
  struct Fall {
    const char* name;
    Json reihe;
    std::optional<long long> summe;
  };
  const Fall faelle[] = {
      {"unset days count as 0", {{"tage", {tag(100), tag(nullptr), tag(250)}}}, 350},
      {"no days", {{"tage", Json::array()}}, 0},
      {"no series", Json::object(), 0},
      {"a missing w", {{"tage", {Json::object(), tag(5)}}}, 5},
      {"texts, fractions and truth values", {{"tage", {tag(" 40 "), tag(2.9), tag(true)}}}, 43},
      {"a text that is no number", {{"tage", {tag(5), tag("viele")}}}, std::nullopt},
      {"a day that is no map", {{"tage", {tag(5), 3}}}, std::nullopt},
      {"days that are no list", {{"tage", "montag"}}, std::nullopt},
  };
  for (const Fall& f : faelle) EXPECT_EQ(wochensumme(f.reihe), f.summe) << f.name;
}

TEST(Listenregeln, TheSettingsReadBackCompareValuesAndTruthOnlyWithTruth) {
  const Json gespeichert{{"an", true},     {"eins", 1.0}, {"name", "x"}, {"liste", {1, 2}},
                         {"karte", {{"a", 1}, {"b", 2}}}, {"nichts", nullptr}};
  struct Fall {
    const char* name;
    Json patch;
    bool gespeichert;
  };
  const Fall faelle[] = {
      {"an empty patch", Json::object(), true},
      {"1 reads back as 1.0", {{"eins", 1}}, true},
      {"same texts, lists and truth values", {{"name", "x"}, {"liste", {1, 2}}, {"an", true}}, true},
      {"a map in another key order", {{"karte", {{"b", 2}, {"a", 1}}}}, true},
      {"a missing key set to null", {{"fehlt", nullptr}, {"nichts", nullptr}}, true},
      {"a missing key", {{"fehlt", 1}}, false},
      {"true is not 1", {{"eins", true}}, false},
      {"1 is not true", {{"an", 1}}, false},
      {"another list order", {{"liste", {2, 1}}}, false},
      {"the first pair fails", {{"name", "y"}, {"eins", 1}}, false},
  };
  for (const Fall& f : faelle) EXPECT_EQ(einstellungen_rueckgelesen(f.patch, gespeichert), f.gespeichert) << f.name;
  EXPECT_FALSE(einstellungen_rueckgelesen(Json::object(), Json::array())) << "a stored file that is no map";
  EXPECT_FALSE(einstellungen_rueckgelesen(Json::object(), nullptr));
}

TEST(Listenregeln, TheDictationLookupTakesTheFirstEqualTimeStamp) {
  const auto e = [](Json ts, const char* text) {
    Json j{{"text", text}};
    if (!ts.is_null()) j["ts"] = std::move(ts);
    return j;
  };
  struct Fall {
    const char* name;
    std::vector<Json> eintraege;
    double ts;
    std::optional<std::size_t> index;
  };
  const Fall faelle[] = {
      {"the newer of two", {e(17.5, "neu"), e(17.5, "alt")}, 17.5, 0},
      {"a stamp as a decimal text", {e(3.0, "a"), e(" 17.5 ", "b")}, 17.5, 1},
      {"no such stamp", {e(3.0, "a")}, 17.5, std::nullopt},
      {"a missing stamp reads as 0", {e(nullptr, "ohne")}, 0.0, 0},
      {"exactly equal only", {e(17.49, "a")}, 17.5, std::nullopt},
      {"an unreadable stamp before the match", {e("gestern", "a"), e(17.5, "b")}, 17.5, std::nullopt},
      {"a list stamp is unreadable", {e(Json::array(), "a")}, 17.5, std::nullopt},
      {"a null stamp is unreadable", {Json{{"ts", nullptr}}}, 0.0, std::nullopt},
      {"an empty history", {}, 17.5, std::nullopt},
  };
  for (const Fall& f : faelle) EXPECT_EQ(diktat_finden(f.eintraege, f.ts), f.index) << f.name;
}

TEST(Listenregeln, TheGoldMaskKeepsOnlyBitsOfWornParts) {
  const auto figur = [](const char* brille, const char* kappe, const char* zeichen) {
    return Json{{"brille", brille}, {"kappe", kappe}, {"zeichen", zeichen}};
  };
  struct Fall {
    const char* name;
    long long gold;
    Json avatar;
    long long maske;
  };
  const Fall faelle[] = {
      {"all bits, glasses only", 7, figur("brille_stern", "", ""), 1},
      {"cap and sign", 6, figur("", "kappe_krone", "zeichen_blitz"), 6},
      {"a bit beyond the table", 8, figur("brille_stern", "kappe_krone", "zeichen_blitz"), 0},
      {"the glasses' bit without glasses", 3, figur("", "kappe_krone", ""), 2},
      {"no gold", 0, figur("brille_stern", "kappe_krone", "zeichen_blitz"), 0},
      {"a compartment missing from the map", 7, Json{{"kappe", "kappe_krone"}}, 2},
  };
  for (const Fall& f : faelle) EXPECT_EQ(goldmaske(f.gold, f.avatar), f.maske) << f.name;
}

TEST(Listenregeln, TheHexColourTestTakesExactlySevenCharacters) {
  struct Fall {
    const char* farbe;
    bool gueltig;
  };
  const Fall faelle[] = {
      {"#3f7dff", true}, {"#3F7DFF", true}, {"#aB09fE", true},  {"3f7dff", false},   {"#3f7df", false},
      {"#3f7dfg", false}, {"#3f7dff ", false}, {" #3f7dff", false}, {"#fff", false}, {"blau", false},
      {"", false},       {"#3f7dff0", false},
  };
  for (const Fall& f : faelle) EXPECT_EQ(hex_farbe(f.farbe), f.gueltig) << '"' << f.farbe << '"';
}

TEST(Listenregeln, AWorldColourMatchesWhateverItsCaseAndHash) {
  const std::string akzent = aussehen::FARBWELTEN().front().akzent;
  std::string klein = akzent;
  std::transform(klein.begin(), klein.end(), klein.begin(), [](unsigned char c) { return std::tolower(c); });
  struct Fall {
    const char* name;
    Json farbe;
    bool welt;
  };
  const Fall faelle[] = {
      {"as the world writes it", akzent, true},
      {"in lower case", klein, true},
      {"without the hash", akzent.substr(1), true},
      {"with blanks around", " " + klein + " ", true},
      {"a free colour", "#123457", false},
      {"empty", "", false},
      {"malformed", "#12345", false},
      {"no text", 42, false},
  };
  for (const Fall& f : faelle) EXPECT_EQ(weltfarbe(f.farbe), f.welt) << f.name;
  for (const auto& w : aussehen::FARBWELTEN()) EXPECT_TRUE(weltfarbe(w.akzent)) << w.id;
}

TEST(Listenregeln, TheDecorationTextJoinsTheFirstResolvedEntries) {
  const auto zier = [](const char* kurz, const char* stufe) { return Json{{"kurz", kurz}, {"stufe", stufe}}; };
  const Json zwei = Json::array({zier("tage", "gold"), zier("woerter", "silber")});
  struct Fall {
    const char* name;
    Json aufgeloest;
    long long hoechstens;
    std::string text;
  };
  const Fall faelle[] = {
      {"both", zwei, 3, "tage:gold,woerter:silber"},
      {"the first only, no comma", zwei, 1, "tage:gold"},
      {"a maximum of 0", zwei, 0, ""},
      {"a negative maximum", zwei, -2, ""},
      {"nothing resolved", Json::array(), 3, ""},
      {"a missing level", Json::array({zier("tage", "gold"), Json{{"kurz", "woerter"}}}), 3, ""},
      {"a level that is no text", Json::array({Json{{"kurz", "tage"}, {"stufe", 2}}}), 3, ""},
  };
  for (const Fall& f : faelle) EXPECT_EQ(zier_text(f.aufgeloest, f.hoechstens), f.text) << f.name;
}

}  // namespace
}  // namespace quorvel::fenster::listenregeln
