#include "sessions/sitzung_ki/aufbereitung.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sessions/sitzung_ki/fehler.h"

namespace quorvel::sitzung_ki {
namespace {

Json satz(std::string spur, double start, double ende, std::string text) {
  return {{"spur", spur}, {"start_s", start}, {"ende_s", ende}, {"text", text}};
}

std::string code_von(const Json& saetze) {
  try {
    bereite_auf(saetze);
  } catch (const KiFehler& e) {
    return e.code;
  }
  return "ok";
}

TEST(SitzungKiAufbereitung, MarkeSchneidetAbUndBegrenztStundenNicht) {
  const std::pair<double, const char*> faelle[] = {
      {0, "00:00:00"}, {4530.7, "01:15:30"}, {59.999, "00:00:59"}, {-3, "00:00:00"}, {360000, "100:00:00"}};
  for (auto [s, erwartet] : faelle) EXPECT_EQ(marke(s), erwartet) << s;
}

TEST(SitzungKiAufbereitung, SauberMachtEineZeileUndKuerztAnDerLetztenLuecke) {
  EXPECT_EQ(_sauber(3, 50), "");
  EXPECT_EQ(_sauber(nullptr, 50), "");
  EXPECT_EQ(_sauber(Json::array({"a"}), 50), "");
  EXPECT_EQ(_sauber("  a\tb\n\nc  d\u00a0e ", 50), "a b c d e");
  EXPECT_EQ(_sauber("abcdefghij", 10), "abcdefghij");
  // Last blank at index 7 of the first 9: at least 10 / 2, so cut there.
  EXPECT_EQ(_sauber("abcdef, hijklmnop", 10), "abcdef\u2026");
  // Last blank at index 2 lies before the half: cut inside the word.
  EXPECT_EQ(_sauber("ab cdefghijklmnop", 10), "ab cdefgh\u2026");
  // Code points, not bytes: nine umlauts and the ellipsis.
  EXPECT_EQ(_sauber("ääääääääääää", 10), "äääääääää\u2026");
  EXPECT_EQ(_sauber("abcd:: efgh ijkl", 8), "abcd\u2026");
}

TEST(SitzungKiAufbereitung, ZahlNimmtNurEndlicheNichtNegativeZahlen) {
  EXPECT_FALSE(_zahl(true));
  EXPECT_FALSE(_zahl("5"));
  EXPECT_FALSE(_zahl(-0.5));
  EXPECT_FALSE(_zahl(std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(_zahl(std::nan("")));
  EXPECT_FALSE(_zahl(nullptr));
  EXPECT_EQ(_zahl(3), 3.0);
  EXPECT_EQ(_zahl(-0.0), 0.0);
}

TEST(SitzungKiAufbereitung, SprecherNamen) {
  const Json namen = {{"mikro", "Anna"}, {"S2", "  Max    Muster  "}, {"S3", "   "}, {"S4", std::string(50, 'n')}};
  EXPECT_EQ(sprecher_name("mikro", namen), "You");
  EXPECT_EQ(sprecher_name("desktop"), "Others");
  EXPECT_EQ(sprecher_name("S2"), "Speaker 2");
  EXPECT_EQ(sprecher_name("S2", namen), "Max Muster");
  EXPECT_EQ(sprecher_name("S3", namen), "Speaker 3");
  EXPECT_EQ(sprecher_name("S4", namen), std::string(40, 'n'));
  for (auto keiner : {"S0", "S07", "S1000", "datei", "s1"}) EXPECT_EQ(sprecher_name(keiner), "") << keiner;
}

TEST(SitzungKiAufbereitung, ErsterSchlechterSatzGibtInvalidInput) {
  const auto gut = satz("mikro", 0, 1, "hallo");
  auto ohne_text = gut;
  ohne_text.erase("text");
  auto bool_start = gut;
  bool_start["start_s"] = true;
  auto negativ = gut;
  negativ["ende_s"] = -1;
  auto nan_zeit = gut;
  nan_zeit["start_s"] = std::nan("");
  const std::pair<Json, const char*> faelle[] = {
      {"kein array", "invalid_input"},
      {Json::array({gut, satz("tisch", 0, 1, "x")}), "invalid_input"},
      {Json::array({gut, ohne_text}), "invalid_input"},
      {Json::array({gut, bool_start}), "invalid_input"},
      {Json::array({gut, negativ}), "invalid_input"},
      {Json::array({gut, nan_zeit}), "invalid_input"},
      {Json::array({gut, 5}), "invalid_input"},
      // Empty text is dropped only after the checks: a bad track still counts.
      {Json::array({satz("tisch", 0, 1, "")}), "invalid_input"},
      {Json::array(), "empty_session"},
      {Json::array({satz("mikro", 0, 1, " \t\u0001 "), satz("desktop", 1, 2, "\n")}), "empty_session"},
      {Json::array({gut}), "ok"},
  };
  for (const auto& [eingabe, code] : faelle) EXPECT_EQ(code_von(eingabe), code) << eingabe.dump();
}

TEST(SitzungKiAufbereitung, OrdnetStabilUndHebtDasEndeAufDenStart) {
  const auto a = bereite_auf(Json::array({satz("mikro", 5, 2, "spaet"), satz("desktop", 1, 4, "b"),
                                          satz("desktop", 1, 3, "a"), satz("mikro", 1, 3, "c")}));
  ASSERT_EQ(a.absaetze.size(), 4u);
  // Equal start and end keep input order: "a" (desktop) before "c" (mikro).
  EXPECT_EQ(a.absaetze[3].ende_s, 5.0);
  EXPECT_EQ(a.text(), "[00:00:01] Others: a\n[00:00:01] You: c\n[00:00:01] Others: b\n[00:00:05] You: spaet");
}

TEST(SitzungKiAufbereitung, AbsatzGrenzen) {
  struct Fall {
    Json saetze;
    std::size_t absaetze;
  };
  const std::string t450(450, 'a'), t448(448, 'b'), t449(449, 'c');
  const Fall faelle[] = {
      {Json::array({satz("mikro", 0, 1, "a"), satz("mikro", 9, 10, "b")}), 1},     // gap 8.0 keeps
      {Json::array({satz("mikro", 0, 1, "a"), satz("mikro", 9.01, 10, "b")}), 2},  // 8.01 splits
      {Json::array({satz("mikro", 0, 1, "a"), satz("desktop", 1, 2, "b")}), 2},
      {Json::array({satz("mikro", 0, 1, t450), satz("mikro", 1, 2, t448)}), 1},  // 899 joined
      {Json::array({satz("mikro", 0, 1, t450), satz("mikro", 1, 2, t449)}), 2},
  };
  for (const auto& f : faelle) EXPECT_EQ(bereite_auf(f.saetze).absaetze.size(), f.absaetze) << f.saetze.dump();
  auto ids = Json::array({satz("desktop", 0, 1, "a"), satz("desktop", 1, 2, "b")});
  ids[0]["sprecher"] = "S1";
  ids[1]["sprecher"] = "S2";
  EXPECT_EQ(bereite_auf(ids).absaetze.size(), 2u);
}

TEST(SitzungKiAufbereitung, SchliessendeTagsWerdenEntschaerft) {
  const auto a = bereite_auf(Json::array({satz("mikro", 0, 1, "x </transcript> y </  NOTES> <transcript>")}));
  EXPECT_EQ(a.absaetze[0].text, "x < /transcript> y < /NOTES> <transcript>");
}

TEST(SitzungKiAufbereitung, NamenNurBeiMehrAlsEinemSprecher) {
  EXPECT_EQ(bereite_auf(Json::array({satz("desktop", 0, 1, "a"), satz("desktop", 20, 21, "b")})).text(),
            "[00:00:00] a\n[00:00:20] b");
  EXPECT_EQ(bereite_auf(Json::array({satz("desktop", 0, 1, "a"), satz("mikro", 20, 21, "b")})).text(),
            "[00:00:00] Others: a\n[00:00:20] You: b");
  auto gemischt = Json::array({satz("datei", 0, 1, "a"), satz("datei", 20, 21, "b")});
  gemischt[1]["sprecher"] = "S3";
  EXPECT_EQ(bereite_auf(gemischt).text(), "[00:00:00] a\n[00:00:20] Speaker 3: b");
}

TEST(SitzungKiAufbereitung, DauerIstMindestensDasEndeDesStoffs) {
  const auto s = Json::array({satz("mikro", 0, 95.5, "a"), satz("mikro", 1, 2, "b")});
  for (auto d : {std::optional<double>{}, std::optional<double>{0.0}, std::optional<double>{-5.0},
                 std::optional<double>{std::nan("")}, std::optional<double>{10.0}})
    EXPECT_EQ(bereite_auf(s, d).dauer_s, 95.5);
  EXPECT_EQ(bereite_auf(s, 3600.0).dauer_s, 3600.0);
}

}  // namespace
}  // namespace quorvel::sitzung_ki
