#include "app/diktat/mitlauf.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "app_test_support.h"
#include "core/config_appdata.h"
#include "core/wortzahl.h"
#include "dictation/guards/loopguard.h"
#include "warten.h"

namespace quorvel::start {
namespace {

class MitlaufTest : public testing::StartTest {
 protected:
  diktat::Mitlauf neu(nlohmann::ordered_json putzen = nullptr) {
    return diktat::Mitlauf(streaming::ChunkPlanner(), std::nullopt, 16000, 3, std::move(putzen), std::nullopt, uhr_);
  }
  std::shared_ptr<platform::VirtualClock> uhr_ = std::make_shared<platform::VirtualClock>();
};

TEST_F(MitlaufTest, TheReportFollowsPiecesMeasurementsAndTheBacklogTolerance) {
  auto m = neu();
  EXPECT_EQ(m.bericht(), "bereit, 0 Abschnitte, 0 s Ton in 0 s");
  EXPECT_EQ(m.min_chunk_s, 23.0);
  EXPECT_EQ(m.engine_gen, 3);

  m.fertig("Erster Satz.", "de", 9.0, 368000);
  EXPECT_EQ(m.takt(30.0), diktat::MITLAUF_LAEUFT);
  EXPECT_EQ(m.werte().rueckstand_s, 7.0);
  EXPECT_EQ(m.bericht(), "laeuft, 1 Abschnitte, 23 s Ton in 9 s, Rueckstand 7 s");

  // Growth of exactly the tolerance still keeps pace.
  struct Messung {
    double aufnahme_s;
    std::string_view zustand;
  };
  for (const auto& [aufnahme_s, zustand] :
       {Messung{31.0, diktat::MITLAUF_HOLT_AUF}, Messung{32.01, diktat::MITLAUF_RUECKSTAND},
        Messung{20.0, diktat::MITLAUF_HOLT_AUF}}) {
    EXPECT_EQ(m.takt(aufnahme_s), zustand) << aufnahme_s;
  }
  EXPECT_EQ(m.werte().rueckstand_s, 0.0);  // never negative
  EXPECT_EQ(m.werte().messungen, 4);
  m.takt(23.4);
  EXPECT_EQ(m.bericht(), "holt_auf, 1 Abschnitte, 23 s Ton in 9 s, Rueckstand 0 s");
}

TEST_F(MitlaufTest, OnlyTheFirstAbortCountsAndAHandOverNeverUndoesIt) {
  auto m = neu();
  m.takt(10.0);
  m.abschalten("pausiert", 12.4);
  m.abschalten("fehler", 3.0);
  EXPECT_EQ(m.takt(50.0), diktat::MITLAUF_ABGEBROCHEN);
  EXPECT_EQ(m.werte().messungen, 1);
  EXPECT_EQ(m.werte().rueckstand_s, 10.0);
  EXPECT_EQ(m.bericht(), "abgebrochen, 0 Abschnitte, 0 s Ton in 0 s, Rueckstand 10 s, offen 12 s, pausiert");

  m.stillegen();
  EXPECT_EQ(m.werte().zustand, diktat::MITLAUF_ABGEBROCHEN);
  EXPECT_TRUE(m.aus());

  auto ohne_rest = neu();
  ohne_rest.abschalten("fehler", -4.0);
  EXPECT_EQ(ohne_rest.werte().offen_s, 0.0);
  EXPECT_EQ(ohne_rest.bericht(), "abgebrochen, 0 Abschnitte, 0 s Ton in 0 s, fehler");

  auto uebergeben = neu();
  uebergeben.stillegen();
  uebergeben.abschalten("pausiert", 5.0);
  EXPECT_EQ(uebergeben.takt(10.0), diktat::MITLAUF_UEBERGABE);
  EXPECT_EQ(uebergeben.werte().grund, "");
  EXPECT_EQ(uebergeben.werte().offen_s, 0.0);
}

// The worker computes a piece under the gate while the key is released.
TEST_F(MitlaufTest, AHandOverWaitsForTheRunningPieceAndNoPieceStartsAfterIt) {
  auto m = neu();
  std::promise<void> rechnet;
  std::promise<void> los;
  std::thread worker([&, weiter = los.get_future()] {
    std::lock_guard tor(m.tor());
    rechnet.set_value();
    weiter.wait();
    uhr_->advance(std::chrono::milliseconds(1240));
    m.fertig("Teil eins.", "de", 4.0, 16000 * 20);
  });
  rechnet.get_future().wait();
  auto uebergabe = std::async(std::launch::async, [&] { return m.stillegen(); });
  ASSERT_TRUE(testing::warte_bis([&] { return m.aus(); }));
  los.set_value();
  EXPECT_DOUBLE_EQ(uebergabe.get(), 1.24);
  worker.join();

  EXPECT_EQ(m.stillegen(), 0.0);  // the second call finds nothing running
  EXPECT_DOUBLE_EQ(m.werte().wartezeit_s, 1.24);
  EXPECT_EQ(m.bericht(), "uebergabe, 1 Abschnitte, 20 s Ton in 4 s, Uebergabe 1.2 s");

  // A worker that gets the gate after the hand-over finds the switch off.
  std::lock_guard tor(m.tor());
  EXPECT_TRUE(m.aus());
}

TEST_F(MitlaufTest, TheZeroPointIsSetOnceAndDifferencesNeverGoNegative) {
  auto m = neu();
  EXPECT_EQ(m.seit_start({3, 0, 12.5}), std::nullopt);
  m.nullpunkt({2, 0, 5.0});
  m.nullpunkt({9, 9, 99.0});
  EXPECT_EQ(m.seit_start({3, 0, 12.5}), (diktat::Aufnahmestand{1, 0, 7.5}));
  EXPECT_EQ(m.seit_start({1, 0, 4.0}), (diktat::Aufnahmestand{0, 0, 0.0}));
  auto n = neu();
  n.nullpunkt({-3, -1, -2.0});
  EXPECT_EQ(n.seit_start({0, 0, 0.0}), (diktat::Aufnahmestand{0, 0, 0.0}));
}

TEST_F(MitlaufTest, PiecesCountForTimeAlwaysAndForTextOnlyWithText) {
  auto m = neu();
  m.fertig("  \n", "de", 1.5, 8000);
  auto w = m.werte();
  EXPECT_EQ(m.stuecke().size(), 1u);
  EXPECT_EQ(w.ton_s, 0.5);
  EXPECT_EQ(w.rechenzeit_s, 1.5);
  EXPECT_EQ(w.letzter_text, "");
  EXPECT_EQ(w.vorschau_woerter, 0);

  const std::string schleife = "Und dann das, das, das, das, das, das, das, das, das, das, das, das, das.";
  const recogniser::Segmente marken = std::vector<recogniser::Segment>{{0.0, 3.0, schleife}};
  m.fertig(schleife, std::nullopt, 2.0, 32000, marken);
  w = m.werte();
  EXPECT_EQ(w.letzter_text, loopguard::falte(schleife).first);
  EXPECT_EQ(w.vorschau_woerter, diktat::vorschau_woerter(w.letzter_text, "", marken));
  EXPECT_LT(w.vorschau_woerter, static_cast<std::int64_t>(wortzahl::zaehle(std::string_view(schleife))));
  const auto stuecke = m.stuecke();
  EXPECT_EQ(stuecke[1].roh, schleife);
  EXPECT_EQ(stuecke[1].sprache, "");
  EXPECT_EQ(stuecke[1].segmente, marken);
  EXPECT_EQ(diktat::MitlaufStueck("x", "de", 0.0, 8000, 0).ton_s, 0.5);
}

TEST_F(MitlaufTest, TheWordPreviewLeavesOutWhatTheFilterAndTheCleanupDelete) {
  EXPECT_EQ(diktat::vorschau_woerter(" \t", "de", std::nullopt, {{"enabled", true}}), 0);
  const std::string text = "Also ähm wir treffen uns morgen. Vielen Dank fürs Zuschauen.";
  const auto roh = static_cast<std::int64_t>(wortzahl::zaehle(std::string_view(text)));
  const auto ohne_putzen = diktat::vorschau_woerter(text, "de");
  EXPECT_LT(ohne_putzen, roh);  // the ghost phrase goes without any audio
  EXPECT_EQ(diktat::vorschau_woerter(text, "de", std::nullopt, nlohmann::ordered_json::object()), ohne_putzen);
  EXPECT_LT(diktat::vorschau_woerter(text, "de", std::nullopt, {{"remove_fillers", true}, {"fillers", {"ähm"}}}),
            ohne_putzen);
}

TEST_F(MitlaufTest, ReasonsOfTheGateReadAsHalfSentences) {
  EXPECT_EQ(diktat::mitlauf_klartext("perf.reason.mitlauf_zu_langsam"), "dieser Rechner ist zu langsam");
  EXPECT_EQ(diktat::mitlauf_klartext("perf.reason.mitlauf_aussetzer"), "die Aufnahme hatte Aussetzer");
  EXPECT_EQ(diktat::mitlauf_klartext("engine_getauscht"), "engine_getauscht");
  EXPECT_EQ(diktat::mitlauf_klartext(""), "");
}

}  // namespace
}  // namespace quorvel::start
