#include "watch/speicher_wache.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "data_folders.h"

namespace quorvel::speicher_wache {
namespace {

Messer frei(double gb) {
  return [gb] { return std::optional<Messung>(Messung{gb, gb}); };
}

class SpeicherWache : public quorvel::testing::DataFolderTest {
 protected:
  void TearDown() override {
    sprache_setzen({});
    DataFolderTest::TearDown();
  }
  static Sprache sprache(bool komma, std::map<std::string, std::string> katalog = {}) {
    return {.hat = [katalog](const std::string& key) { return katalog.count(key) > 0; },
            .t =
                [katalog](const std::string& key, const std::map<std::string, std::string>& werte) {
                  return katalog.at(key) + "|" + werte.at("frei") + "|" + werte.at("noetig");
                },
            .mit_komma = [komma] { return komma; }};
  }
};

TEST_F(SpeicherWache, TooLittleCommitRefusesWithTheSentenceOfTheStep) {
  struct Fall {
    std::optional<Sprache> sprache;
    std::string schritt;
    double noetig;
    std::string satz;
  };
  const std::string hoer = "Der Arbeitsspeicher reicht gerade nicht für die Spracherkennung (frei 1,0 GB, nötig 2,9 GB). "
                           "Schließe andere Programme, dann geht es weiter. Dein Ton bleibt gesichert.";
  const Fall faelle[] = {
      {std::nullopt, "hoermodell", 2.9, hoer},
      {sprache(true), "hoermodell", 2.9, hoer},
      {sprache(false), "kopieren", 1.25,
       "Der Arbeitsspeicher reicht gerade nicht für diesen Schritt (frei 1.0 GB, nötig 1.2 GB). Er wurde ausgelassen."},
      {sprache(false, {{"speicher.knapp.nachbesserung", "Not enough memory"}}), "nachbesserung", 2.9,
       "Not enough memory|1.0|2.9"},
  };
  for (const Fall& fall : faelle) {
    sprache_setzen(fall.sprache.value_or(Sprache{}));
    try {
      pruefen(fall.noetig, fall.schritt, frei(1.04));
      ADD_FAILURE() << fall.schritt;
    } catch (const SpeicherKnapp& e) {
      EXPECT_EQ(e.what(), fall.satz);
      EXPECT_EQ(e.schritt, fall.schritt);
      EXPECT_EQ(e.frei_gb, 1.04);
      EXPECT_EQ(e.noetig_gb, fall.noetig);
      EXPECT_EQ(e.code, "A-106");
    }
  }
}

TEST_F(SpeicherWache, EnoughOrUnmeasurableMemoryLetsTheStepRun) {
  EXPECT_NO_THROW(pruefen(2.5, "hoermodell", frei(2.5)));
  EXPECT_NO_THROW(pruefen(100.0, "hoermodell", [] { return std::optional<Messung>(); }));
  int geschlafen = 0;
  EXPECT_NO_THROW(abwarten(100.0, "hoermodell",
                           {.messer = [] { return std::optional<Messung>(); },
                            .uhr = [] { return 0.0; },
                            .schlafen = [&](double) { ++geschlafen; }}));
  EXPECT_EQ(geschlafen, 0);
  auto m = messen();
  ASSERT_TRUE(m.has_value());
  EXPECT_GT(m->phys_frei_gb, 0.0);
  EXPECT_GT(spitze_mb(), 0.0);
}

TEST_F(SpeicherWache, WaitingChecksAtOnceThenAfterEachPauseUntilTheDeadline) {
  struct Fall {
    double warten_s;
    double takt_s;
    std::vector<double> frei_je_pruefung;
    double sprung;  // how far the clock moves in each pause
    bool geworfen;
    std::vector<double> pausen;
  };
  const Fall faelle[] = {
      {0.0, 0.5, {1.0}, 0.5, true, {}},
      {-3.0, 0.5, {1.0}, 0.5, true, {}},
      {10.0, 0.5, {1.0, 3.0}, 0.5, false, {0.5}},
      {10.0, 0.0, {1.0, 1.0, 3.0}, 0.05, false, {0.05, 0.05}},
      {10.0, 0.5, {1.0, 1.5}, 11.0, true, {0.5}},
  };
  for (const Fall& fall : faelle) {
    double jetzt = 0.0;
    std::size_t pruefung = 0;
    std::vector<double> pausen;
    bool geworfen = false;
    try {
      abwarten(2.0, "hoermodell",
               {.warten_s = fall.warten_s,
                .takt_s = fall.takt_s,
                .messer =
                    [&] {
                      double gb = fall.frei_je_pruefung.at(std::min(pruefung++, fall.frei_je_pruefung.size() - 1));
                      return std::optional<Messung>(Messung{gb, gb});
                    },
                .uhr = [&] { return jetzt; },
                .schlafen =
                    [&](double s) {
                      pausen.push_back(s);
                      jetzt += fall.sprung;
                    }});
    } catch (const SpeicherKnapp& e) {
      geworfen = true;
      EXPECT_EQ(e.frei_gb, fall.frei_je_pruefung.back()) << "the last check's figures";
    }
    EXPECT_EQ(geworfen, fall.geworfen) << fall.warten_s;
    EXPECT_EQ(pausen, fall.pausen) << fall.warten_s;
  }
}

TEST_F(SpeicherWache, AModelNeedsItsSizeTimesTheFactorPlusTheSurcharge) {
  std::filesystem::create_directories(work());
  const auto datei = work() / "modell.bin";
  std::ofstream(datei, std::ios::binary) << std::string(1 << 20, 'x');
  EXPECT_DOUBLE_EQ(modell_bedarf_gb(datei), 1.0 / 1024 * 1.25 + 0.4);
  EXPECT_DOUBLE_EQ(modell_bedarf_gb(datei, 1.0, 0.0), 1.0 / 1024);
  EXPECT_DOUBLE_EQ(modell_bedarf_gb(work() / "fehlt.bin"), 0.4);
}

}  // namespace
}  // namespace quorvel::speicher_wache
