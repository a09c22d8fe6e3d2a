#include "app/diktat/diktatweg_pruefungen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "dictation/guards/speech_guard.h"

namespace quorvel::start {
namespace {

// Reports carry the local day and zone: the tests fix both.
class SprechtageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
  }
  void TearDown() override {
    ::unsetenv("TZ");
    ::tzset();
  }
};

TEST(DiktatwegPruefungen, ReplacementPairsMustBeTextToText) {
  using J = nlohmann::ordered_json;
  EXPECT_EQ(diktat::ersetzungspaare(J::object()), diktat::Ersetzungspaare{});
  EXPECT_EQ(diktat::ersetzungspaare(J{{"zb", "z. B."}, {"aeh", ""}}),
            (diktat::Ersetzungspaare{{"zb", "z. B."}, {"aeh", ""}}));
  for (const J& falsch : {J{{"zb", "z. B."}, {"drei", 3}}, J{{"x", nullptr}}, J::array({"a", "b"}), J("zb")}) {
    EXPECT_EQ(diktat::ersetzungspaare(falsch), std::nullopt) << falsch.dump();
  }
}

TEST(DiktatwegPruefungen, HeldKeysAreNamedInHex) {
  const std::vector<int> unten{91, 162};
  EXPECT_EQ(diktat::gehaltene_tasten(unten), "0x5b, 0xa2");
  EXPECT_EQ(diktat::modifikatoren_zeile(1500.4, unten),
            "Kuerzel nach 1500 ms noch unten (VK 0x5b, 0xa2) - der Text geht trotzdem raus");
}

TEST(DiktatwegPruefungen, PreRecognisedPiecesGetTheirStretchOnlyWhenTheOffsetsHold) {
  const auto stueck = [](std::int64_t samples) { return diktat::MitlaufStueck("t", "de", 1.0, samples); };
  std::vector<float> aufnahme(48000);
  for (std::size_t i = 0; i < aufnahme.size(); ++i) aufnahme[i] = static_cast<float>(i);

  const std::vector<diktat::MitlaufStueck> zwei{stueck(16000), stueck(16000)};
  ASSERT_TRUE(diktat::versatz_gilt(zwei, 32000, aufnahme.size()));
  const auto proben = vorab_tonproben(zwei, 32000, aufnahme);
  ASSERT_TRUE(proben[0] && proben[1]);
  EXPECT_EQ(proben[0]->front(), 0.0f);
  EXPECT_EQ(proben[0]->size(), 16000u);
  EXPECT_EQ(proben[1]->front(), 16000.0f);
  EXPECT_EQ(proben[1]->back(), 31999.0f);

  struct Fall {
    const char* name;
    std::vector<diktat::MitlaufStueck> vorab;
    std::int64_t bis;
    std::size_t aufnahme;
  };
  for (const auto& f : {Fall{"no pre-recognition", {}, 0, 48000}, Fall{"mark beyond the recording", zwei, 32000, 20000},
                        Fall{"lengths differ from the mark", zwei, 30000, 48000}}) {
    EXPECT_FALSE(diktat::versatz_gilt(f.vorab, f.bis, f.aufnahme)) << f.name;
    for (const auto& p : vorab_tonproben(f.vorab, f.bis, std::span(aufnahme).first(f.aufnahme))) {
      EXPECT_FALSE(p.has_value()) << f.name;
    }
  }
}

TEST(DiktatwegPruefungen, TheRunningWordCountStartsWithTheWordsAlreadyRecognised) {
  EXPECT_EQ(diktat::lauf_woerter_start({"eins zwei drei", "vier fünf sechs sieben"}), 7);
  EXPECT_EQ(diktat::lauf_woerter_start({}), 0);
}

TEST(DiktatwegPruefungen, AShownTextIsAGhostOnlyAsAWhole) {
  const std::string floskel = "Vielen Dank fürs Zuschauen.";
  ASSERT_TRUE(speech_guard::is_hallucination(std::string_view(floskel), std::string("de")));
  EXPECT_TRUE(diktat::ganz_geisterfloskel(floskel, "de"));
  EXPECT_TRUE(diktat::ganz_geisterfloskel(floskel, "de-AT"));
  EXPECT_TRUE(diktat::ganz_geisterfloskel(floskel, "auto"));
  EXPECT_TRUE(diktat::ganz_geisterfloskel(floskel, std::nullopt));
  EXPECT_FALSE(diktat::ganz_geisterfloskel(floskel, "ja"));
  EXPECT_FALSE(diktat::ganz_geisterfloskel("Wir sagen: " + floskel, "de"));
}

TEST_F(SprechtageTest, SpeechDaysDecideTheBookingsActivity) {
  const double gestern = 1781085600.0;  // 2026-06-10 12:00 in Berlin
  const double heute = gestern + 86400 + 60;
  struct Fall {
    const char* name;
    std::map<std::string, double> tage;
    bool nachtrag_vorher;
    bool nachtrag;
    double dictated;
    std::size_t felder;  // of `activity`
    std::size_t tage_im_feld;
  };
  const std::vector<Fall> faelle = {
      {"no speech measured", {}, false, true, -1.0, 0, 0},
      {"speech only today", {{"2026-06-11", heute}}, false, false, 0.0, 4, 0},
      {"speech yesterday and today", {{"2026-06-11", heute}, {"2026-06-10", gestern}}, false, true, heute, 5, 2},
      {"a broken stamp among the days", {{"2026-06-11", heute}, {"1970-01-01", 0.0}}, false, false, 0.0, 0, 0},
      {"already a back-fill", {{"2026-06-11", heute}}, true, true, 0.0, 0, 0},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    const auto b = diktat::buchungsaktivitaet(f.tage, "2026-06-11", f.nachtrag_vorher);
    EXPECT_EQ(b.nachtrag, f.nachtrag);
    EXPECT_EQ(b.activity_dictated, f.dictated);
    EXPECT_EQ(b.activity.size(), f.felder);
    if (f.tage_im_feld > 0) {
      ASSERT_EQ(b.activity["activity_days"].size(), f.tage_im_feld);
      EXPECT_EQ(b.activity["day"], "2026-06-10");
      EXPECT_EQ(b.activity["activity_days"][1]["day"], "2026-06-11");
    }
  }
  const auto einer = diktat::buchungsaktivitaet({{"2026-06-11", heute}}, "2026-06-11", false).activity;
  EXPECT_EQ(einer.dump(),
            R"({"activity_at":1781172060.0,"day":"2026-06-11","zeit_offset":120,"zeit_zone":"Europe/Berlin"})");
}

TEST_F(SprechtageTest, ActivityPointsMarkDaysNotWords) {
  const std::vector<double> stamps{1781085600.0, 1767268800.0};  // summer and winter time
  const auto punkte = diktat::aktivitaetspunkte(stamps);
  ASSERT_EQ(punkte.size(), 2u);
  EXPECT_EQ(punkte[0]["words"], 1);
  EXPECT_EQ(punkte[0]["zeit_offset"], 120);
  EXPECT_EQ(punkte[1]["zeit_offset"], 60);
  EXPECT_EQ(punkte[1]["day"], "2026-01-01");
  for (double falsch : {0.0, -5.0, std::nan("")}) {
    const std::vector<double> kaputt{1781085600.0, falsch};
    EXPECT_THROW(diktat::aktivitaetspunkte(kaputt), serie_aktivitaet::UngueltigeZeit) << falsch;
  }
}

}  // namespace
}  // namespace quorvel::start
