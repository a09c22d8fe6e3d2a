// Live pre-recognition around its piece worker: the set-up and its refusals,
// the beat's switch-offs, the brake of a stuttering recording, the notices
// and the fallbacks that keep live text.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "app/controller/controller.h"
#include "app/diktat/mitlauf.h"
#include "app/fenster/t_oder.h"
#include "core/atomic_file.h"
#include "core/meldungen.h"
#include "records/history/history.h"
#include "strom_fixture.h"

namespace quorvel::start::testing_strom {
namespace {

class StromMitlaufTest : public StromFixture {
 protected:
  std::string neueste_meldung() const {
    const auto alle = meldungen::eintraege(1);
    return alle.empty() ? std::string() : alle.front().text;
  }
};

TEST_F(StromMitlaufTest, ARefusalIsLoggedOnceUntilASetUpRan) {
  auto c = mit("fliessend");
  const std::string unvermessen = "mitlauf: nicht angeworfen: dieser Rechner ist nicht ausgemessen";
  EXPECT_EQ(c->_mitlauf_ruesten(), nullptr);
  EXPECT_EQ(c->_mitlauf_ruesten(), nullptr);
  EXPECT_EQ(testing::vorkommen(log(), unvermessen), 1u);
  c->config().set("t_fenster_s", 20.0);
  EXPECT_EQ(c->_mitlauf_ruesten(), nullptr);
  EXPECT_EQ(testing::vorkommen(log(), "nicht angeworfen: dieser Rechner ist zu langsam"), 1u);
  c->config().set("t_fenster_s", 1.0);
  c->config().set("sample_rate", 0);
  const auto lauf = c->_mitlauf_ruesten();
  ASSERT_NE(lauf, nullptr);
  EXPECT_EQ(lauf->sr, 16000);
  EXPECT_EQ(lauf->min_chunk_s, 3.0) << "a fast machine cuts short pieces";
  c->config().set("t_fenster_s", 0.0);
  EXPECT_EQ(c->_mitlauf_ruesten(), nullptr);
  EXPECT_EQ(testing::vorkommen(log(), unvermessen), 2u) << "after a live run, the refusal is news again";
}

// What each beat decides on its own, without a piece worker.
TEST_F(StromMitlaufTest, TheBeatSwitchesOffForGoodOrOnlySkips) {
  struct Fall {
    const char* name;
    double t_fenster;
    std::function<void(controller::Controller&, diktat::Mitlauf&, audio::AudioRecorder&)> vorher;
    std::string grund;  // empty: still on
    bool tonstoerung = false;
  };
  const std::vector<Fall> faelle{
      {"paused", 1.0, [](controller::Controller& c, diktat::Mitlauf&, audio::AudioRecorder&) { c.lage().paused = true; },
       "pausiert"},
      {"machine became slow", 1.0,
       [](controller::Controller& c, diktat::Mitlauf&, audio::AudioRecorder&) { c.config().set("t_fenster_s", 20.0); },
       "dieser Rechner ist zu langsam"},
      {"slow machine, recording still short", 8.0, {}, ""},
      {"stutter before the first piece", 1.0,
       [](controller::Controller&, diktat::Mitlauf&, audio::AudioRecorder& rec) { rec.overflows = 5; }, ""},
      {"stutter since the first piece", 1.0,
       [](controller::Controller&, diktat::Mitlauf& lauf, audio::AudioRecorder& rec) {
         lauf.nullpunkt({rec.aussetzer.load(), rec.overflows.load(), rec.elapsed()});
         rec.overflows += 2;
       },
       "die Aufnahme hatte Overflows", true},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    auto c = mit("fliessend", {{"t_fenster_s", f.t_fenster}, {"live_preview", false}});
    // A busy recogniser lets no piece start, so only the decisions count.
    auto besetzt = c->infer_lock().vorrang();
    auto rec = mikro(*c, saetze(4));
    auto lauf = c->_mitlauf_ruesten();
    ASSERT_NE(lauf, nullptr);
    c->set_mitlauf(lauf);
    aufnahme_s = aufnahme_s.load() + 10.0;
    if (f.vorher) f.vorher(*c, *lauf, *rec);
    c->_mitlauf_tick();
    EXPECT_TRUE(::quorvel::testing::warte_bis([&] { return !c->mitlauf_running(); }));
    EXPECT_TRUE(lauf->stuecke().empty());
    EXPECT_EQ(lauf->aus(), !f.grund.empty());
    EXPECT_EQ(lauf->werte().grund, f.grund);
    EXPECT_EQ(lauf->werte().tonstoerung, f.tonstoerung);
    EXPECT_EQ(c->config().get("mitlauf_stoerungen", 0), f.tonstoerung ? 1 : 0);
    c->set_recorder(nullptr);
  }
  EXPECT_EQ(testing::vorkommen(log(), "mitlauf: Tonstoerung: die Aufnahme hatte Overflows (seit dem ersten Abschnitt: "
                                      "aussetzer=0, overflows=2, 0s)"),
            1u);
  EXPECT_EQ(testing::vorkommen(log(), "mitlauf: Tonstoerung 1. Mal (die Aufnahme hatte Overflows) - Mitrechnen "
                                      "pausiert nur fuer dieses Diktat"),
            1u);
}

TEST_F(StromMitlaufTest, TheBrakeCountsUpToItsCapAndNamesWhatItCost) {
  auto c = mit("fliessend", {{"mitlaufen", true}});
  for (const auto& [vorher, nachher] : std::vector<std::pair<nlohmann::ordered_json, int>>{
           {0, 1}, {1, 2}, {2, 3}, {3, 3}, {7, 3}, {-4, 1}, {2.9, 3}, {nullptr, 1}}) {
    SCOPED_TRACE(vorher.dump());
    c->config().set("mitlauf_stoerungen", vorher);
    c->_mitlauf_tonsperre("die Aufnahme hatte Aussetzer");
    EXPECT_EQ(c->config().get("mitlauf_stoerungen", 0), nachher);
  }
  EXPECT_GT(c->config().get("mitlauf_stoerung_ts", 0.0).get<double>(), 0.0);
  EXPECT_EQ(c->config().get("mitlaufen", false), true) << "the user's switch is not the brake's";

  auto lauf = std::make_shared<diktat::Mitlauf>(streaming::ChunkPlanner(SR), std::nullopt, SR);
  const auto vorher = neueste_meldung();
  c->_melde_tonstoerung(lauf);
  EXPECT_EQ(neueste_meldung(), vorher) << "no stutter, no notice";
  lauf->tonstoerung_melden();
  c->_melde_tonstoerung(lauf);
  EXPECT_NE(neueste_meldung().find("für den Rest dieses Diktats"), std::string::npos) << neueste_meldung();
  c->_melde_tonstoerung(lauf);
  // The plain notice comes from the language catalogue, which holds it in
  // the program's language.
  const auto nur_aussetzer =
      fenster::t_oder("main.mitlauf.tonstoerung",
             "Die Aufnahme hatte Aussetzer, einzelne Wörter können darin abgeschnitten sein. Schließe Programme, "
             "die den Rechner gerade stark auslasten.");
  EXPECT_EQ(neueste_meldung(), nur_aussetzer) << "the marker is used up";

  // A stored word stops the brake before it writes anything or sets its marker.
  c->config().set("mitlauf_stoerungen", "oft");
  c->_mitlauf_tonsperre("die Aufnahme hatte Aussetzer");
  EXPECT_EQ(c->config().get("mitlauf_stoerungen", 0), "oft");
  c->_melde_tonstoerung(lauf);
  EXPECT_EQ(neueste_meldung(), nur_aussetzer);
}

// The brake comes from the beat on the interface thread: its count is in
// the settings at once, their file is written by the job runner.
TEST_F(StromMitlaufTest, TheBrakeWritesTheSettingsFileOffTheInterfaceThread) {
  auto c = mit("fliessend");
  std::mutex m;
  std::vector<std::thread::id> schreiber;
  atomic_file::set_fault_injector([&](atomic_file::Step, const std::filesystem::path& ziel) {
    if (ziel.filename() == "config.json") {
      std::lock_guard l(m);
      schreiber.push_back(std::this_thread::get_id());
    }
    return std::error_code{};
  });
  c->_mitlauf_tonsperre("die Aufnahme hatte Aussetzer");
  EXPECT_EQ(c->config().get("mitlauf_stoerungen", 0), 1);
  EXPECT_TRUE(::quorvel::testing::warte_bis([&] {
    std::lock_guard l(m);
    return !schreiber.empty();
  }));
  c.reset();  // joins the job runner
  atomic_file::set_fault_injector(nullptr);
  for (const auto& id : schreiber) EXPECT_NE(id, std::this_thread::get_id());
}

// A brake just before the quit is not lost: the controller's end waits for
// the job that writes it.
TEST_F(StromMitlaufTest, TheBrakesCountIsInTheSettingsFileOnceTheControllerIsGone) {
  auto c = mit("fliessend");
  c->_mitlauf_tonsperre("die Aufnahme hatte Aussetzer");
  c.reset();
  EXPECT_EQ(config::Config::load()->get("mitlauf_stoerungen", 0), 1);
}

TEST_F(StromMitlaufTest, TheLagNoticePromisesAWayBackOnlyWhereThereIsOne) {
  for (const auto& [mehr, zurueck] : std::vector<std::pair<nlohmann::ordered_json, bool>>{
           {{{"perf_level", "auto"}}, true},
           {{{"adaptive_mode", "off"}, {"perf_level", "auto"}}, false},
           {{{"perf_level", "fast"}}, false},
           {{{"adaptive_mode", ""}, {"perf_level", nullptr}}, true}}) {
    SCOPED_TRACE(mehr.dump());
    auto c = mit("fliessend", mehr);
    c->_melde_mitlauf_langsam();
    const auto text = neueste_meldung();
    EXPECT_EQ(text.rfind("Dieser Rechner kam beim Sprechen nicht mehr mit.", 0), 0u);
    EXPECT_EQ(text.find("Von selbst versucht es das wieder") != std::string::npos, zurueck);
  }
}

TEST_F(StromMitlaufTest, TheWindowTimeComesFromTheCalibrationOnly) {
  for (const auto& [wert, t] : std::vector<std::pair<nlohmann::ordered_json, double>>{
           {4.2, 4.2}, {0.0, 0.0}, {-1.0, 0.0}, {"schnell", 0.0}}) {
    auto c = mit("fliessend", {{"t_fenster_s", wert}});
    EXPECT_EQ(c->_mitlauf_t_fenster(), t) << wert.dump();
  }
}

TEST_F(StromMitlaufTest, LiveTextIsKeptWhereNoDictationRunStartsButNeverForAZeroRecording) {
  auto c = mit("fliessend");
  auto lauf = std::make_shared<diktat::Mitlauf>(streaming::ChunkPlanner(SR), std::nullopt, SR);
  for (const char* roh : {"  Anker  ", "", "   ", "Birke"}) lauf->fertig(roh, "de", 0.1, SR);
  EXPECT_EQ(controller::Controller::_mitlauf_texte(lauf.get()), (std::vector<std::string>{"Anker", "Birke"}));
  EXPECT_TRUE(controller::Controller::_mitlauf_texte(nullptr).empty());

  auto run = c->_diktatlauf_beginnen();
  run->teil_erkannt.set({"alt"});
  EXPECT_EQ(c->_mitlauf_notrettung(lauf, ton_von(std::vector<float>(SR, 0.0f)), 0.0, true), 0);
  EXPECT_TRUE(run->teil_erkannt.get().empty()) << "what a model made of digital zeros is invention";
  EXPECT_EQ(testing::vorkommen(log(), "teilrettung: Modelltext bei Nullaufnahme nicht gespeichert"), 1u);
  EXPECT_EQ(c->_mitlauf_notrettung(lauf, ton_von(std::vector<float>(SR, 0.0f)), 0.0, false), 0)
      << "the zero test of the audio itself";
  EXPECT_EQ(testing::vorkommen(log(), "Modelltext bei Nullaufnahme"), 2u);

  run->verlauf_gesichert = true;
  EXPECT_EQ(c->_mitlauf_notrettung(lauf, ton_von(saetze(1)), 0.3, false), 2)
      << "a mark left from before does not stop the live text from being saved";
  EXPECT_EQ(run->teil_erkannt.get(), (std::vector<std::string>{"Anker Birke"}));
  EXPECT_TRUE(run->verlauf_gesichert.load()) << "handed over to the history, which now holds it";
  ASSERT_EQ(c->history().items().size(), 1u);
  EXPECT_EQ(c->history().items().front()["text"].get<std::string>(), "Anker Birke");

  auto leerer = std::make_shared<diktat::Mitlauf>(streaming::ChunkPlanner(SR), std::nullopt, SR);
  leerer->fertig("", "de", 0.1, SR);
  run->teil_erkannt.set({"bleibt"});
  EXPECT_EQ(c->_mitlauf_notrettung(leerer, nullptr), 0);
  EXPECT_EQ(run->teil_erkannt.get(), (std::vector<std::string>{"bleibt"}));
}

TEST_F(StromMitlaufTest, TheFailedRunsStoreIsFilledFromLiveTextOnlyWhenEmpty) {
  auto c = mit("fliessend");
  auto run = c->_diktatlauf_beginnen();
  auto lauf = std::make_shared<diktat::Mitlauf>(streaming::ChunkPlanner(SR), std::nullopt, SR);
  lauf->fertig("Anker.", "de", 0.1, SR);
  lauf->fertig("Birke.", "de", 0.1, SR);
  run->mitlauf_rest.set(lauf);
  run->teil_erkannt.set({"Anker. Birke. Chor."});
  c->_mitlauf_notspeicher();
  EXPECT_EQ(run->teil_erkannt.get(), (std::vector<std::string>{"Anker. Birke. Chor."}));
  run->teil_erkannt.set({});
  c->_mitlauf_notspeicher();
  EXPECT_EQ(run->teil_erkannt.get(), (std::vector<std::string>{"Anker. Birke."}));
}

}  // namespace
}  // namespace quorvel::start::testing_strom
