#include "files/konverter/ziele_tonwerk/dienste.h"
#include "files/tonwerk/stille.h"
#include "files/konverter/ziele_tonwerk/ziele_tonwerk.h"

#include <gtest/gtest.h>

#include <cmath>

#include "attrappe.h"

namespace quorvel::konverter::ziele_tonwerk {
namespace {

using J = nlohmann::ordered_json;
using testing::tonwerk::alle_encoder;

TEST(Bereiche, NormaliseRoundAndShortenPauses) {
  const double nan = std::nan("");
  EXPECT_EQ(normalisieren(J::array({J::array({5, 6}), J{{"start", 1}, {"ende", 3}}, J::array({2, 4}), "text",
                                    J::array({7, 7}), J::array({9, 8}), J::array({-1, 0.5}), J::array({59, 80})}),
                          60.0),
            (Bereiche{{0, 0.5}, {1, 4}, {5, 6}, {8, 9}, {59, 60}}));  // a reversed pair is swapped
  EXPECT_EQ(normalisieren(Bereiche{{nan, 2}, {1, INFINITY}}, std::nullopt), Bereiche{});
  EXPECT_EQ(normalisieren(J("kein Array"), 10.0), Bereiche{});
  EXPECT_DOUBLE_EQ(entfernte_summe({{1, 2.5}, {4, 5}}), 2.5);
  EXPECT_DOUBLE_EQ(neue_dauer(3, {{0, 10}}), 0.0);
  EXPECT_EQ(auf_bilder_runden({{1.01, 2.03}}, 25, 10.0), (Bereiche{{1.0, 2.04}}));
  EXPECT_EQ(auf_bilder_runden({{1.01, 1.015}}, 25, 10.0), Bereiche{});  // vanishes on the frame grid
  // Speech 1-2 and 4-5 in 6 s: the pauses 0-1, 2-4 and 5-6 are longer than 0.7 and keep 0.35.
  const auto weg = pausen_kuerzen({{1, 2}, {4, 5}}, 6.0);
  ASSERT_EQ(weg.size(), 3u);
  EXPECT_NEAR(weg[1].first, 2.175, 1e-9);
  EXPECT_NEAR(weg[1].second, 3.825, 1e-9);
  EXPECT_TRUE(pausen_kuerzen({{0, 1}, {1.5, 2}}, 2.0).empty());  // pauses up to ab_s stay whole
  EXPECT_TRUE(pausen_kuerzen({}, 10.0).empty());
}

class Schnitt : public ::testing::Test {
 protected:
  testing::tonwerk::Attrappe a;
  std::optional<fehler::KonverterFehler> letzter;
  std::vector<texte::T> hinweise;
  erkennung::Erkannt ton(std::optional<double> dauer = 60.0) {
    erkennung::Erkannt e("ton.wav", erkennung::Typ::AUDIO, "wav", "WAV");
    e.hat_ton = true;
    e.dauer = dauer;
    return e;
  }
  std::string lauf(const erkennung::Erkannt& e, J x, const char* id = "schnitt") {
    ziele::Optionen o;
    o.extra = std::move(x);
    try {
      hinweise = (*arbeiter(id))(e, {}, o, alle_encoder(), "teil", {}, fehler::Abbruch());
      return "";
    } catch (const fehler::KonverterFehler& k) {
      letzter = k;
      return k.code;
    }
  }
};

TEST_F(Schnitt, ChecksThenCutsWithTheHint) {
  EXPECT_EQ(lauf(ton(), J::object()), "K-NICHTS");
  EXPECT_EQ(lauf(ton(), J{{"entfernen", J::array({"x", J::array({3, 3.00005}), J::array({4, 4})})}}), "K-NICHTS");
  EXPECT_EQ(lauf(ton(), J{{"entfernen", J::array({J::array({0, 59.96})})}}), "K-ALLES-WEG");
  EXPECT_TRUE(a.laeufe.empty());
  EXPECT_EQ(lauf(ton(), J{{"entfernen", J::array({J::array({0, 59.9})})}}), "");
  EXPECT_EQ(lauf(ton(std::nullopt), J{{"entfernen", J::array({J::array({0, 500})})}}), "");  // no duration: no check
  EXPECT_EQ(lauf(ton(), J{{"entfernen", J::array({J::array({10, 20}), J::array({15, 25})})}, {"uebergang_ms", "nan"}}),
            "");
  ASSERT_EQ(hinweise.size(), 1u);
  EXPECT_EQ(hinweise[0].text(), "1 Stellen entfernt: aus 1:00 wurden 0:45.");
  ASSERT_EQ(a.laeufe.size(), 3u);
  EXPECT_EQ(a.laeufe[2].entfernen, (Bereiche{{10, 25}}));
  EXPECT_EQ(a.laeufe[2].uebergang_ms, 15.0);
  EXPECT_EQ(a.laeufe[2].container, "wav");
  a.mit_plan = false;
  a.setzen();
  EXPECT_EQ(lauf(ton(), J{{"entfernen", J::array({J::array({1, 2})})}}), "K-NOCH-NICHT");
}

TEST_F(Schnitt, VideoBoundsMoveToWholeFramesBeforeTheChecks) {
  erkennung::Erkannt film("film.mp4", erkennung::Typ::VIDEO, "mp4", "MP4");
  film.hat_bild = film.hat_ton = true;
  film.breite = 320;
  film.hoehe = 240;
  film.fps = 25.0;
  film.dauer = 10.0;
  EXPECT_EQ(lauf(film, J{{"entfernen", J::array({J::array({1.01, 1.015})})}}), "K-NICHTS");
  EXPECT_EQ(lauf(film, J{{"entfernen", J::array({J::array({1.01, 2.0})})}}), "");
  EXPECT_EQ(a.laeufe.back().entfernen, (Bereiche{{1.0, 2.0}}));
}

TEST_F(Schnitt, SilenceAskedOfTheAnalysis) {
  auto d = a.dienste();
  Bereiche sprache;
  d.analysiere = [&](const fs::path&, double, const fehler::Abbruch&, const std::function<void(double)>& f) {
    f(1.0);
    return Analyse{12.0, sprache};
  };
  dienste_setzen(d);
  EXPECT_EQ(lauf(ton(), J::object(), "stille"), "K-KEINE-SPRACHE");
  sprache = {{0, 5}, {5.5, 12}};
  EXPECT_EQ(lauf(ton(12.0), J{{"ab_s", 10}}, "stille"), "K-NICHTS-ZU-KUERZEN");
  sprache = {{0, 5}, {8.5, 12}};  // a pause of 3.5 s: 3.15 s go
  EXPECT_EQ(lauf(ton(std::nullopt), J{{"behalten_s", "kurz"}}, "stille"), "");
  EXPECT_EQ(hinweise.at(0).text(), "3 Sekunden Pausen entfernt: aus 0:12 wurden 0:09.");
  // Without the voice-activity model the sentence names it (the analysis
  // itself, with no session to be had; the file is never opened).
  d = a.dienste();
  d.analysiere = [](const fs::path& p, double dauer, const fehler::Abbruch& ab, const std::function<void(double)>& f) {
    const auto ohne = [](tonwerk::stille::Strom& s, const fehler::Abbruch* x) {
      return tonwerk::stille::silero_wahrscheinlichkeiten(s, x, [] { return nullptr; });
    };
    const auto r = tonwerk::stille::analysiere(p, dauer, &ab, f, ohne);
    return Analyse{r.dauer, r.sprache};
  };
  dienste_setzen(d);
  EXPECT_EQ(lauf(ton(), J::object(), "stille"), "K-MODELL-FEHLT");
  EXPECT_EQ(letzter->meldung.k(), "tonwerk.m.modellVad");
}

}  // namespace
}  // namespace quorvel::konverter::ziele_tonwerk
