// The main bridge's small list rules, by their cases.
#include <gtest/gtest.h>

#include "app/fenster/listenregeln.h"

namespace quorvel::start::listenregeln {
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

}  // namespace
}  // namespace quorvel::start::listenregeln
