#include "sessions/sitzung_abschrift/abschrift.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>

#include "sessions/besitzer_kennung.h"

namespace quorvel::sitzung_abschrift {
namespace {

namespace fs = std::filesystem;

TEST(SitzungAbschrift, SaetzeAusDerErgebnisdatei) {
  const auto e = Json::parse(R"({"saetze": [{"text": "b", "start_s": 5}, "x", {"text": "  ", "start_s": 1},
    {"text": "a", "start_s": 2, "ende_s": 1}, {"text": " zwei\n  Wörter ", "start_s": "12.5", "ende_s": 13.23456,
    "sprecher": "S1", "spur": "mikro", "teil": 3}, {"text": "c", "start_s": -3}, {"text": 5, "start_s": "abc"}]})");
  const auto s = saetze_aus(e);
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(s[0].dump(), R"({"nr":5,"start_s":0.0,"ende_s":0.0,"text":"c","sprecher":"","spur":""})");
  EXPECT_EQ(s[1]["nr"], 6);
  EXPECT_EQ(s[1]["text"], "5");
  EXPECT_EQ(s[2].dump(), R"({"nr":3,"start_s":2.0,"ende_s":2.0,"text":"a","sprecher":"","spur":""})");
  EXPECT_EQ(s[3]["nr"], 0);
  EXPECT_EQ(s[4].dump(),
            R"({"nr":4,"start_s":12.5,"ende_s":13.235,"text":"zwei Wörter","sprecher":"S1","spur":"mikro"})");
  for (const auto& kaputt : {Json(nullptr), Json::parse(R"({"saetze": {}})"), Json::parse(R"({"saetze": "x"})")})
    EXPECT_TRUE(saetze_aus(kaputt).empty());
  EXPECT_TRUE(saetze_aus(std::nullopt).empty());
  EXPECT_EQ(_zahl(std::nan(""), 7.0), 7.0);
  EXPECT_EQ(_zahl(true), 1.0);
}

TEST(SitzungAbschrift, NamenNutzerVorListe) {
  const auto k = Json::parse(R"({"sprecher": {"liste": {"S1": {"name": "Sprecher 1"}, "S2": {"name": " "}}},
    "sprecher_namen": {"S1": " Anna ", "S3": ""}})");
  EXPECT_EQ(namen_aus(k).dump(), R"({"S1":"Anna"})");
  EXPECT_EQ(namen_aus(Json::parse(R"({"sprecher_namen": {"S2": "Max"}})")).dump(), R"({"S2":"Max"})");
  EXPECT_EQ(namen_aus(Json::parse(R"({"sprecher": {"liste": [{"name": "x"}]}})")).dump(), "{}");
}

TEST(SitzungAbschrift, LiesBeiKaputtenDateien) {
  const fs::path d = fs::temp_directory_path() / ("quorvel-abschrift-lies-" + std::to_string(::getpid()));
  fs::create_directories(d);
  const std::pair<std::string, bool> faelle[] = {{"{\"a\": 1}", true}, {"", false}, {"[1]", false},
                                                 {"\xEF\xBB\xBF{}", false}, {"{\"a\": \"\xFF\"}", true}};
  for (const auto& [bytes, gut] : faelle) {
    std::ofstream(d / "f.json", std::ios::binary) << bytes;
    EXPECT_EQ(_lies(d / "f.json").has_value(), gut) << bytes;
  }
  EXPECT_EQ(_lies(d / "f.json")->at("a"), "\uFFFD");
  EXPECT_FALSE(_lies(d / "fehlt.json"));
  fs::remove_all(d);
}

TEST(SitzungAbschrift, Ausschnitt) {
  EXPECT_EQ(ausschnitt("Die Autobahn war voll", {"bahn"}),
            (std::pair<std::string, std::vector<std::pair<int, int>>>{"Die Autobahn war voll", {{8, 12}}}));
  // Folded words may find no letter-for-letter range.
  EXPECT_TRUE(ausschnitt("Die Straße war nass", {"strasse"}).second.empty());
  const std::string lang = std::string(150, 'a') + " rot " + std::string(145, 'b');
  const auto [aus, bereiche] = ausschnitt(lang, {"rot"});
  EXPECT_EQ(aus, "\u2026" + lang.substr(105, 140) + "\u2026");
  EXPECT_EQ(bereiche, (std::vector<std::pair<int, int>>{{47, 50}}));
  const auto [ohne, keine] = ausschnitt(std::string(139, 'x') + "  " + std::string(159, 'y'), {"zz"});
  EXPECT_EQ(ohne, std::string(139, 'x') + "\u2026");
  EXPECT_TRUE(keine.empty());
}

TEST(SitzungAbschrift, ErsatzSucheUeberAlleAufnahmen) {
  const fs::path basis = fs::temp_directory_path() / ("quorvel-abschrift-suche-" + std::to_string(::getpid()));
  fs::remove_all(basis);
  auto aufnahme = [&](const std::string& name, Json kopf, const std::string& saetze) {
    fs::create_directories(basis / name / ERK_ORDNER);
    std::ofstream(basis / name / META) << kopf.dump();
    std::ofstream(basis / name / ERK_ORDNER / ERK_ERGEBNIS) << saetze;
  };
  aufnahme("a", {{"titel", "Fahrt"}},
           R"({"saetze": [{"text": "Das rote Auto fuhr", "start_s": 3}, {"text": "Auto allein", "start_s": 4}]})");
  aufnahme("b", {{"zustand", "laeuft"}}, R"({"saetze": [{"text": "rot Auto", "start_s": 1}]})");
  aufnahme("c", {{"besitzer", sitzung::besitzer_kennung("account:x")}}, R"({"saetze": [{"text": "Auto rot", "start_s": 1}]})");
  aufnahme("d", {{"herkunft", "datei"}}, R"({"saetze": [{"text": "Die Straße", "start_s": 9}]})");
  const auto h = ersatz_finde(basis, std::string("local"), "\"rot Auto\"");
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0]["kennung"], "a");
  EXPECT_EQ(h[0]["herkunft"], "aufnahme");
  EXPECT_EQ(h[0]["markierungen"].dump(), "[[4,7],[9,13]]");
  EXPECT_EQ(ersatz_finde(basis, std::string("account:x"), "rot auto").size(), 2u);
  EXPECT_EQ(ersatz_finde(basis, std::nullopt, "AUTO").size(), 3u);
  EXPECT_EQ(ersatz_finde(basis, std::nullopt, "auto", 1).size(), 1u);
  const auto s = ersatz_finde(basis, std::string("local"), "STRASSE");
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0]["herkunft"], "datei");
  EXPECT_TRUE(ersatz_finde(basis, std::nullopt, "?!").empty());
  EXPECT_TRUE(ersatz_finde(basis / "fehlt", std::nullopt, "auto").empty());
  fs::remove_all(basis);
}

}  // namespace
}  // namespace quorvel::sitzung_abschrift
