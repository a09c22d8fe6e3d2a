#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <thread>

#include "dictation/nachbearbeitung_modell/lauf.h"
#include "dictation/nachbearbeitung_modell/messung.h"

namespace quorvel::nachbearbeitung_modell {
namespace {

using J = nlohmann::ordered_json;

TEST(Laufkonto, BudgetAndAbort) {
  Lauf lauf;
  EXPECT_EQ(lauf.budget_s, 30.0);
  EXPECT_EQ(lauf.rest_s(), 30.0);
  EXPECT_TRUE(lauf.darf_weiter());
  lauf.verbraucht_s = 29.4;
  EXPECT_TRUE(lauf.darf_weiter());
  lauf.verbraucht_s = 29.5;
  EXPECT_DOUBLE_EQ(lauf.rest_s(), 0.5);
  EXPECT_FALSE(lauf.darf_weiter());
  lauf.verbraucht_s = 40.0;
  EXPECT_EQ(lauf.rest_s(), 0.0);

  Lauf frisch;
  std::thread([&] { frisch.abbrechen(); }).join();
  frisch.abbrechen();
  EXPECT_TRUE(frisch.abgebrochen());
  EXPECT_FALSE(frisch.darf_weiter());
}

TEST(Laufkonto, HintsOncePerKeyUntilReset) {
  zuruecksetzen();
  EXPECT_EQ(_einmal("kein_modell", "Satz"), "Satz");
  EXPECT_EQ(_einmal("kein_modell", "Satz"), "");
  EXPECT_EQ(_einmal("zeit", "Anderer"), "Anderer");
  ausfall_setzen("fehler");
  EXPECT_EQ(ausgefallen(), "fehler");
  zuruecksetzen();
  EXPECT_EQ(ausgefallen(), "");
  EXPECT_EQ(_einmal("kein_modell", "Satz"), "Satz");
  zuruecksetzen();
}

TEST(Messung, GemmBenchmarkMeasuresSomething) {
  const double wert = gemm_gflops(10, 0);  // 64 x 64, one timed run
  EXPECT_GE(wert, 0.0);
  EXPECT_EQ(wert, std::round(wert * 10.0) / 10.0);
}

TEST(Messung, EstimateAndWarning) {
  const J zweihundert = {{"modellstufe_ms_je_100z", 200}};
  EXPECT_DOUBLE_EQ(*schaetzung_s(1000, zweihundert), 2.0);
  EXPECT_FALSE(schaetzung_s(1000, J()).has_value());
  EXPECT_FALSE(schaetzung_s(1000, J{{"modellstufe_ms_je_100z", 0}}).has_value());
  EXPECT_EQ(*schaetzung_s(-5, zweihundert), 0.0);
  EXPECT_THROW(schaetzung_s(10, J{{"modellstufe_ms_je_100z", "viel"}}), std::invalid_argument);

  EXPECT_EQ(warnt_vor_dauer(899, J()), std::make_pair(false, std::string()));
  const auto lang = warnt_vor_dauer(900, J());
  EXPECT_TRUE(lang.first);
  EXPECT_EQ(lang.second.rfind("Dieses Diktat ist lang. Die Nachbesserung braucht dafuer spuerbar Zeit; nach 30 ", 0), 0u);
  EXPECT_FALSE(warnt_vor_dauer(1500, zweihundert).first);
  EXPECT_EQ(warnt_vor_dauer(2000, zweihundert).second,
            "Die Nachbesserung dieses Diktats dauert rund 4 Sekunden. Willst du nicht warten, druecke die Taste noch "
            "einmal.");
  const auto grenze = warnt_vor_dauer(1500, J{{"modellstufe_ms_je_100z", 2000}});
  EXPECT_NE(grenze.second.find("so weit es in 30 Sekunden kommt"), std::string::npos);
}

TEST(Messung, VerdictAndStepDown) {
  const std::pair<double, const char*> faelle[] = {{4.99, "unplausibel"}, {20000.01, "unplausibel"}, {5.0, "ok"},
                                                  {666.6, "ok"}, {666.67, "stufe_runter"}, {1666.6, "stufe_runter"},
                                                  {1666.7, "aus"}};
  for (const auto& [ms, urteil] : faelle) EXPECT_EQ(bewerte_messung(ms), urteil) << ms;
  EXPECT_EQ(eine_stufe_runter("sehr_gruendlich"), "gruendlich");
  EXPECT_EQ(eine_stufe_runter("gruendlich"), "leicht");
  for (const auto s : {std::optional<std::string_view>("leicht"), std::optional<std::string_view>("aus"),
                       std::optional<std::string_view>(), std::optional<std::string_view>("x")}) {
    EXPECT_EQ(eine_stufe_runter(s), "aus");
  }
}

// A channel that answers on a clock the test moves.
struct Uhrkanal {
  double jetzt = 0.0;
  double dauer = 0.5;
  int anfragen = 0;
  int scheitert_ab = 1000;
  Frage frage() {
    return [this](const std::string&, int token, std::optional<double>) {
      EXPECT_EQ(token, 89);
      if (++anfragen >= scheitert_ab) throw std::runtime_error("weg");
      jetzt += dauer;
      return Antwort{"x", dauer};
    };
  }
  std::function<double()> uhr() {
    return [this] { return jetzt; };
  }
};

TEST(Messung, ModelMeasurement) {
  Uhrkanal k;
  EXPECT_EQ(messe(k.frage(), nullptr, 3, k.uhr()), std::make_pair(349.65, std::string("ok")));
  Uhrkanal zweiter_scheitert{.jetzt = 0.0, .dauer = 0.5, .anfragen = 0, .scheitert_ab = 3};
  EXPECT_EQ(messe(zweiter_scheitert.frage(), nullptr, 3, zweiter_scheitert.uhr()).second, "ok");
  Uhrkanal tot{.jetzt = 0.0, .dauer = 0.5, .anfragen = 0, .scheitert_ab = 1};
  EXPECT_EQ(messe(tot.frage(), nullptr, 3, tot.uhr()), std::make_pair(0.0, std::string("fehler")));
  Uhrkanal steht{.jetzt = 0.0, .dauer = 0.0, .anfragen = 0, .scheitert_ab = 1000};
  EXPECT_EQ(messe(steht.frage(), nullptr, 3, steht.uhr()), std::make_pair(0.0, std::string("unplausibel")));
}

// Every request of the measurement holds the stage's request lock, as a
// dictation's piece does: another thread can take it during none of them.
TEST(Messung, EveryRequestHoldsTheStagesRequestLock) {
  int anfragen = 0;
  int frei = 0;
  double jetzt = 0.0;
  const Frage kanal = [&](const std::string&, int, std::optional<double>) {
    ++anfragen;
    std::thread([&] {
      if (anfrage_sperre().try_lock()) {
        ++frei;
        anfrage_sperre().unlock();
      }
    }).join();
    jetzt += 0.5;
    return Antwort{"x", 0.5};
  };
  EXPECT_EQ(messe(kanal, nullptr, 3, [&] { return jetzt; }).second, "ok");
  EXPECT_EQ(anfragen, 4);
  EXPECT_EQ(frei, 0);
}

TEST(Messung, MeasureWhenNeededWritesWhatItFound) {
  std::vector<std::pair<std::string, J>> geschrieben;
  const Schreibe schreibe = [&](const std::string& k, const J& w) { geschrieben.emplace_back(k, w); };
  const Frage nie = [](const std::string&, int, std::optional<double>) -> Antwort { throw std::runtime_error("weg"); };
  EXPECT_EQ(messe_bei_bedarf(nie, J{{"modellstufe_ms_je_100z", 12.5}}, schreibe), "vorhanden");
  EXPECT_TRUE(geschrieben.empty());
  EXPECT_EQ(messe_bei_bedarf(nie, J::object(), schreibe), "fehler");
  ASSERT_EQ(geschrieben.size(), 1u);
  EXPECT_EQ(geschrieben[0], std::make_pair(std::string("modellstufe_mess_status"), J("fehler")));
}

}  // namespace
}  // namespace quorvel::nachbearbeitung_modell
