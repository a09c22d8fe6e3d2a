#include "dienst_fixture.h"

#include "core/logging.h"
#include "log_fang.h"

#include <unistd.h>

namespace quorvel::abschrift_weiter::dienst::test {
namespace {

using JobDienst = DienstTest;

TEST_F(JobDienst, OneJobPerRecordingAndKindWhateverTheSpelling) {
  dienst = Dienst::neu(optionen(&tor));
  const fs::path a = aufnahme();
  EXPECT_TRUE(dienst->starte(a, "sauber"));
  EXPECT_FALSE(dienst->starte(a / "." / "erkennung" / "..", "sauber"));
  EXPECT_FALSE(dienst->starte(a, "sauber", {{"stufe", "gruendlich"}}));
  // Linux folders tell case apart: another spelling is another recording.
  EXPECT_NE(norm(a), norm(work() / "A"));
  const fs::path relativ = fs::relative(a, fs::current_path());
  EXPECT_EQ(norm(relativ), norm(a));
  EXPECT_TRUE(dienst->starte(a, "kapitel", nullptr, KiWahl::fest(ki())));
  EXPECT_FALSE(dienst->starte(a, "_ablauf"));
  EXPECT_FALSE(dienst->starte(a, "notiz"));
  EXPECT_EQ(dienst->zustand_von(a, "sauber"), "rechnet");
  EXPECT_TRUE(dienst->laeuft());
  ASSERT_TRUE(tor.warte_auf_ankunft(2));
  tor.oeffnen();
  ASSERT_TRUE(ereignisse.warte_auf("fertig", "sauber"));
  ASSERT_TRUE(ereignisse.warte_auf("fertig", "kapitel"));
  ASSERT_TRUE(ereignisse.warte([](const auto& l) { return l.size() >= 8; }));
  EXPECT_EQ(ereignisse.namen("sauber"), (std::vector<std::string>{"geaendert", "geaendert", "fertig", "geaendert"}));
  EXPECT_EQ(dienst->zustand_von(a, "sauber"), "fertig");
  EXPECT_EQ(dienst->zustand_von(a, "sauber", "gruendlich"), "leer");
  EXPECT_EQ(dienst->zustand_von(a, "notiz"), "leer");
}

TEST_F(JobDienst, AFailureIsKeptUntilDiscardedOrRestarted) {
  dienst = Dienst::neu(optionen());
  const fs::path leer = work() / "leer";
  fs::create_directories(leer);
  EXPECT_TRUE(dienst->starte(leer, "sauber"));
  ASSERT_TRUE(ereignisse.warte_auf("fehler", "sauber"));
  ASSERT_TRUE(ereignisse.warte_auf("geaendert", "sauber", 2));
  EXPECT_EQ(dienst->zustand_von(leer, "sauber"), "fehler");
  EXPECT_EQ(dienst->fehler_von(leer, "sauber"), "empty_session");
  const auto alle = ereignisse.alle();
  EXPECT_EQ(alle[1].was, "fehler");
  EXPECT_EQ(alle[1].wert, "empty_session");
  EXPECT_EQ(alle[1].ordner, leer.string());
  dienst->verwerfen(leer, "kapitel");
  dienst->verwerfen(leer, "sauber");
  EXPECT_EQ(dienst->fehler_von(leer, "sauber"), "");
  EXPECT_EQ(dienst->zustand_von(leer, "sauber"), "leer");
  EXPECT_EQ(ereignisse.alle().size(), 4u);
  dienst->verwerfen(leer, "sauber");
  EXPECT_EQ(ereignisse.alle().size(), 4u);
}

TEST_F(JobDienst, ALateEndNeverTouchesANewerJob) {
  dienst = Dienst::neu(optionen(&tor));
  const fs::path a = aufnahme();
  ASSERT_TRUE(dienst->starte(a, "kurzfassung", nullptr, KiWahl::fest(ki())));
  ASSERT_TRUE(tor.warte_auf_ankunft(1));
  dienst->abbrechen_von(a, "kurzfassung");
  EXPECT_EQ(dienst->zustand_von(a, "kurzfassung"), "leer");
  EXPECT_FALSE(dienst->laeuft());
  ASSERT_TRUE(dienst->starte(a, "kurzfassung", nullptr, KiWahl::fest(ki())));
  EXPECT_EQ(dienst->fortschritt_von(a, "kurzfassung"), Json::parse(R"({"schritt": 0, "schritte": 0})"));
  ASSERT_TRUE(tor.warte_auf_ankunft(2));
  // The first worker has seen its cancel and ended without effect: no event
  // of it, and the newer job still runs.
  EXPECT_EQ(dienst->zustand_von(a, "kurzfassung"), "rechnet");
  tor.oeffnen();
  ASSERT_TRUE(ereignisse.warte_auf("fertig", "kurzfassung"));
  ASSERT_TRUE(ereignisse.warte_auf("geaendert", "kurzfassung", 5));
  const auto namen = ereignisse.namen("kurzfassung");
  EXPECT_EQ(std::count(namen.begin(), namen.end(), "fertig"), 1);
  EXPECT_EQ(dienst->fehler_von(a, "kurzfassung"), "");
}

TEST_F(JobDienst, ThreeAiJobsAndTwoPermits) {
  dienst = Dienst::neu(optionen(&tor));
  std::vector<fs::path> ordner;
  for (const char* n : {"x", "y", "z"}) ordner.push_back(aufnahme(n));
  for (const auto& o : ordner) ASSERT_TRUE(dienst->starte(o, "kapitel", nullptr, KiWahl::fest(ki())));
  ASSERT_TRUE(tor.warte_auf_ankunft(2));
  // A local job never waits for a permit.
  ASSERT_TRUE(dienst->starte(ordner[0], "sauber"));
  ASSERT_TRUE(tor.warte_auf_ankunft(3));
  int wartend = 0;
  for (const auto& o : ordner) {
    wartend += dienst->fortschritt_von(o, "kapitel") == Json::parse(R"({"schritt": 0, "schritte": 0})");
  }
  EXPECT_EQ(wartend, 3);
  EXPECT_EQ(tor.angekommen(), 3);
  tor.oeffnen();
  ASSERT_TRUE(ereignisse.warte_auf("fertig", "kapitel", 3));
  EXPECT_EQ(tor.angekommen(), 4);
}

TEST_F(JobDienst, CancelAllReachesJobsAndChains) {
  dienst = Dienst::neu(optionen(&tor));
  const fs::path a = aufnahme("a"), b = aufnahme("b");
  ASSERT_TRUE(dienst->starte(a, "sauber"));
  ASSERT_TRUE(dienst->ablauf_starten(b, "v_kurz_kopieren", KiWahl::fest(ki())));
  EXPECT_FALSE(dienst->ablauf_starten(a, "v_kurz_kopieren"));
  EXPECT_FALSE(dienst->starte(b, "sauber"));
  ASSERT_TRUE(tor.warte_auf_ankunft(2));
  dienst->abbrechen();
  EXPECT_FALSE(dienst->laeuft());
  EXPECT_EQ(dienst->ablauf_zustand(b)["zustand"], "abgebrochen");
  EXPECT_EQ(dienst->zustand_von(a, "sauber"), "leer");
}

TEST_F(JobDienst, AThreadThatDoesNotStartIsInternal) {
  auto o = optionen();
  o.faden = [](const std::string&, std::function<void()>) -> std::jthread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  dienst = Dienst::neu(o);
  const fs::path a = aufnahme();
  auto fang = std::make_shared<testing::LogFang>();
  logging::get("abschrift_weiter.dienst").add_handler(fang);
  EXPECT_FALSE(dienst->starte(a, "sauber"));
  EXPECT_FALSE(dienst->ablauf_starten(a, "v_youtube"));
  logging::get("abschrift_weiter.dienst").remove_handler(fang);
  EXPECT_EQ(dienst->fehler_von(a, "sauber"), "internal");
  EXPECT_EQ(dienst->zustand_von(a, "sauber"), "fehler");
  EXPECT_EQ(ereignisse.namen("sauber"), (std::vector<std::string>{"geaendert", "geaendert"}));
  EXPECT_EQ(dienst->ablauf_zustand(a)["zustand"], "fehler");
  EXPECT_FALSE(dienst->laeuft());
  EXPECT_EQ(fang->zeilen(), (std::vector<std::string>{"weiter: Faden nicht gestartet", "weiter: Ablauf-Faden nicht gestartet"}));
}

TEST_F(JobDienst, WorkersCarryTheirNameCutForTheSystem) {
  std::mutex m;
  std::vector<std::string> namen;
  auto o = optionen();
  o.kern.aufgaben = [&](const KernAufruf&) -> Json {
    char puffer[32] = {};
    pthread_getname_np(pthread_self(), puffer, sizeof puffer);
    std::lock_guard l(m);
    namen.emplace_back(puffer);
    return {{"aufgaben", Json::array()}};
  };
  dienst = Dienst::neu(o);
  ASSERT_TRUE(dienst->starte(aufnahme(), "aufgaben", nullptr, KiWahl::fest(ki())));
  ASSERT_TRUE(ereignisse.warte_auf("fertig", "aufgaben"));
  std::lock_guard l(m);
  EXPECT_EQ(namen, (std::vector<std::string>{"weiter-aufgaben"}));
}

TEST_F(JobDienst, QuittingEndsAPermitWaitAndSendsNothingMore) {
  dienst = Dienst::neu(optionen(&tor));
  for (const char* n : {"x", "y", "z"}) ASSERT_TRUE(dienst->starte(aufnahme(n), "kapitel", nullptr, KiWahl::fest(ki())));
  ASSERT_TRUE(tor.warte_auf_ankunft(2));
  const std::size_t vorher = ereignisse.alle().size();
  dienst->beenden(std::chrono::seconds(60));
  EXPECT_FALSE(dienst->laeuft());
  EXPECT_EQ(ereignisse.alle().size(), vorher);
  EXPECT_EQ(tor.angekommen(), 2);
  EXPECT_FALSE(dienst->starte(aufnahme("w"), "sauber"));
}

}  // namespace
}  // namespace quorvel::abschrift_weiter::dienst::test
