#include "discord/bot/dienst/dienst.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <mutex>

#include "data_folders.h"
#include "discord/bot/einstellungen.h"
#include "discord/bot/laufteile.h"
#include "discord/bot_kern/fehler.h"
#include "discord/bot_kern/kind.h"
#include "discord/bot_kern/logdatei.h"

namespace quorvel::discord_bot::dienst {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// The bot's control client as the service sees it: keeps what it was given,
// or refuses it.
class FakeSteuerung : public laufteile::Steuerung {
 public:
  void config_setzen(const ordered_json& teil) override {
    const std::lock_guard l(mx);
    gesendet.push_back(teil);
    if (verweigern) throw fehler::DiscordBotFehler("steuerung", "Der Bot lehnt das ab.");
  }
  void beenden() noexcept override { beendet = true; }
  ordered_json status() override { return ordered_json::object(); }
  ordered_json kanaele() override { return ordered_json::array(); }
  void beitreten(const std::string&, const std::string&) override {}
  void verlassen() override {}
  std::shared_ptr<laufteile::EreignisLeser> leser(laufteile::Ereignisruf) override { return nullptr; }
  std::atomic<bool> beendet{false};
  std::mutex mx;
  std::vector<ordered_json> gesendet;
  bool verweigern = false;
};

std::string lies(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::shared_ptr<kind::Kind> kind_das(const std::string& name, std::vector<std::string> args) {
  auto k = std::make_shared<kind::Kind>(name, std::move(args), kind::Optionen{});
  k->start();
  return k;
}

class DienstTest : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    basis = work() / "bot";
    Optionen o;
    o.basis = basis;
    dienst = std::make_unique<DiscordBotDienst>(o);
  }
  void TearDown() override {
    for (const auto& k : dienst->kinder()) k->stoppen(0.5);
    dienst.reset();
    DataFolderTest::TearDown();
  }
  std::shared_ptr<FakeSteuerung> bereiter_bot() {
    auto s = std::make_shared<FakeSteuerung>();
    dienst->steuerung_setzen(s);
    dienst->phase_melden(Phase::bereit, "Der Bot ist bereit.");
    return s;
  }
  fs::path basis;
  std::unique_ptr<DiscordBotDienst> dienst;
};

TEST_F(DienstTest, ANewServiceIsOffTouchesNothingAndHasTheDefaults) {
  EXPECT_EQ(dienst->phase(), Phase::aus);
  EXPECT_FALSE(dienst->laeuft());
  EXPECT_TRUE(dienst->kinder().empty());
  dienst->dlog("ohne Log");
  EXPECT_FALSE(fs::exists(basis));
  ordered_json e = dienst->einstellungen();
  EXPECT_EQ(e, einstellungen::STANDARD());
  e["volume"] = 0.01;
  EXPECT_EQ(dienst->einstellungen(), einstellungen::STANDARD());
  EXPECT_FALSE(fs::exists(basis));
}

TEST_F(DienstTest, TheSettingsFileIsReadOnceAndARefusedChangeKeepsFileAndCache) {
  dienst->einstellungen_setzen({{"volume", 0.5}});
  const std::string gespeichert = lies(dienst->pfade().einstellungen());
  ASSERT_FALSE(gespeichert.empty());
  try {
    dienst->einstellungen_setzen({{"volume", 0.2}, {"gibtsnicht", 1}});
    ADD_FAILURE();
  } catch (const fehler::DiscordBotFehler& e) {
    EXPECT_EQ(e.code(), "einstellung");
  }
  EXPECT_EQ(lies(dienst->pfade().einstellungen()), gespeichert);
  EXPECT_EQ(dienst->einstellungen()["volume"], 0.5);
  // Changed behind the service's back: the cache stands.
  fs::remove(dienst->pfade().einstellungen());
  EXPECT_EQ(dienst->einstellungen()["volume"], 0.5);
}

TEST_F(DienstTest, OnlyValidatedBotFieldsReachAReadyBot) {
  struct Fall {
    const char* wozu;
    ordered_json teil;
    std::vector<ordered_json> gesendet;
  };
  const Fall faelle[] = {
      {"only the bot's field of two", {{"volume", 0.3}, {"modus", "spiel"}}, {{{"volume", 0.3}}}},
      {"the AI choice alone", {{"ki", {{"art", "stufe"}, {"stufe", "mittel"}}}}, {}},
      {"the validated name, not the raw one", {{"name", "Karl"}}, {{{"name", "Quorvel"}}}},
      {"in the order of the change",
       {{"persona", "frech"}, {"volume", 1}},
       {{{"persona", "frech"}, {"volume", 1.0}}}},
  };
  for (const auto& f : faelle) {
    auto s = bereiter_bot();
    dienst->einstellungen_setzen(f.teil);
    ASSERT_EQ(s->gesendet.size(), f.gesendet.size()) << f.wozu;
    for (std::size_t i = 0; i < f.gesendet.size(); ++i) {
      EXPECT_EQ(s->gesendet[i].dump(), f.gesendet[i].dump()) << f.wozu;
    }
  }
}

TEST_F(DienstTest, ABotThatIsNotReadyGetsNothingButTheChangeIsStored) {
  auto s = std::make_shared<FakeSteuerung>();
  dienst->steuerung_setzen(s);
  for (const Phase p : {Phase::aus, Phase::startet, Phase::fehler}) {
    dienst->phase_melden(p, "x");
    dienst->einstellungen_setzen({{"volume", 0.25}});
  }
  EXPECT_TRUE(s->gesendet.empty());
  EXPECT_EQ(einstellungen::laden(dienst->pfade().einstellungen())["volume"], 0.25);
}

TEST_F(DienstTest, ARefusalByTheBotIsLoggedAndTheChangeStands) {
  auto schwaerzer = std::make_shared<const logdatei::Schwaerzer>();
  auto log = std::make_shared<logdatei::Logdatei>(basis / "logs" / "dienst.log", schwaerzer);
  dienst->dienstlog_setzen(log);
  auto s = bereiter_bot();
  s->verweigern = true;
  const ordered_json neu = dienst->einstellungen_setzen({{"volume", 0.75}});
  EXPECT_EQ(neu["volume"], 0.75);
  EXPECT_EQ(einstellungen::laden(dienst->pfade().einstellungen())["volume"], 0.75);
  EXPECT_NE(lies(log->pfad()).find("[dienst] Einstellung nicht an den Bot gegeben: Der Bot lehnt das ab."),
            std::string::npos);
}

TEST_F(DienstTest, ReportsCarryACodeOnlyForAFailureAndNeverFailTheCaller) {
  std::vector<Meldung> meldungen;
  dienst->melder_setzen([&](const Meldung& m) { meldungen.push_back(m); });
  dienst->phase_melden(Phase::startet, "Der Bot startet.", std::nullopt, "zufall");
  dienst->phase_melden(Phase::fehler, "Fehlgeschlagen.", "Es ging nicht.", "start");
  ASSERT_EQ(meldungen.size(), 2u);
  EXPECT_EQ(meldungen[0].phase, "startet");
  EXPECT_EQ(meldungen[0].code, std::nullopt);
  EXPECT_EQ(meldungen[1].phase, "fehler");
  EXPECT_EQ(meldungen[1].fehler, "Es ging nicht.");
  EXPECT_EQ(meldungen[1].code, "start");
  dienst->melder_setzen([](const Meldung&) { throw std::runtime_error("Fenster weg"); });
  dienst->phase_melden(Phase::bereit, "Der Bot ist bereit.");
  EXPECT_EQ(dienst->phase(), Phase::bereit);
}

TEST_F(DienstTest, RunningMeansReadyWithALivingBot) {
  dienst->kind_registrieren(kind_das("llama", {"/bin/sleep", "60"}));
  dienst->kind_registrieren(kind_das("whisper", {"/bin/sleep", "60"}));
  dienst->phase_melden(Phase::bereit, "x");
  EXPECT_FALSE(dienst->bot_lebt());
  EXPECT_FALSE(dienst->laeuft());
  auto bot = kind_das("bot", {"/bin/sleep", "60"});
  dienst->kind_registrieren(bot);
  EXPECT_TRUE(dienst->laeuft());
  dienst->phase_melden(Phase::startet, "x");
  EXPECT_FALSE(dienst->laeuft());
  dienst->phase_melden(Phase::bereit, "x");
  bot->stoppen(0.5);
  EXPECT_FALSE(dienst->laeuft());
}

TEST_F(DienstTest, ARestartedChildReplacesItsPredecessorInTheListAndThePidFile) {
  auto alt = kind_das("llama", {"/bin/sleep", "60"});
  dienst->kind_registrieren(alt);
  dienst->kind_registrieren(kind_das("bot", {"/bin/sleep", "60"}));
  auto neu = kind_das("llama", {"/bin/sleep", "60"});
  dienst->kind_registrieren(neu);
  const auto liste = dienst->kinder();
  ASSERT_EQ(liste.size(), 2u);
  EXPECT_EQ(liste[0]->name(), "bot");
  EXPECT_EQ(liste[1], neu);
  const auto pid = nlohmann::json::parse(lies(dienst->pfade().pid_datei()));
  ASSERT_EQ(pid.size(), 2u);
  EXPECT_EQ(pid[1]["pid"], neu->pid());
  for (const auto& e : pid) EXPECT_NE(e["pid"], alt->pid());
  alt->stoppen(0.5);
}

TEST_F(DienstTest, TheMemoryIsTheBotsDatabaseInItsDataFolder) {
  EXPECT_TRUE(dienst->gedaechtnis().empty());
  EXPECT_EQ(dienst->gedaechtnis_loeschen({}), 0);
  EXPECT_FALSE(fs::exists(dienst->pfade().daten() / "memory.db"));
}

}  // namespace
}  // namespace quorvel::discord_bot::dienst
