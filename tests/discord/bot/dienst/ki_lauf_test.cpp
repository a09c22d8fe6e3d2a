#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <iterator>
#include <sstream>

#include "data_folders.h"
#include "discord/bot/dienst/dienst.h"
#include "discord/bot/weiche.h"
#include "discord/bot_kern/fehler.h"
#include "discord/bot_kern/kind.h"
#include "discord/bot_kern/logdatei.h"
#include "takt_uhr.h"
#include "port_vorrat.h"

namespace quorvel::discord_bot::dienst {
namespace {

namespace fs = std::filesystem;
using fehler::DiscordBotFehler;
using nlohmann::ordered_json;

std::string lies(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> zeilen(const fs::path& p) {
  std::vector<std::string> out;
  std::istringstream in(lies(p));
  for (std::string z; std::getline(in, z);) out.push_back(z);
  return out;
}

std::size_t zaehle(const std::string& text, const std::string& was) {
  std::size_t n = 0;
  for (auto pos = text.find(was); pos != std::string::npos; pos = text.find(was, pos + 1)) ++n;
  return n;
}

// Stand-ins for llama-server: each writes its command line to "aufrufe"
// beside itself, then behaves as named.
class KiLaufTest : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    fs::create_directories(work() / "llama");
  }
  void TearDown() override {
    uhr->oeffnen();
    if (dienst) {
      for (const auto& k : dienst->kinder()) k->stoppen(0.5);
      dienst.reset();
    }
    DataFolderTest::TearDown();
  }
  fs::path ersatz(const std::string& verhalten) {
    const fs::path exe = work() / "llama" / "llama-server";
    std::ofstream(exe) << "#!/bin/sh\necho \"$@\" >> \"$(dirname \"$0\")/aufrufe\"\n" << verhalten << "\n";
    fs::permissions(exe, fs::perms::owner_all);
    return exe;
  }
  void neu(double vram_gb) {
    Optionen o;
    o.basis = work() / "bot";
    o.uhr = uhr;
    o.gpu_messen = [vram_gb] {
      ampel::Gpu g;
      g.vulkan = vram_gb > 0;
      g.engine = vram_gb > 0 ? "vulkan" : "cpu";
      g.vendor = vram_gb > 0 ? "amd" : "none";
      g.vram_gb = vram_gb;
      return g;
    };
    dienst = std::make_unique<DiscordBotDienst>(o);
    dienst->dienstlog_setzen(dienstlog);
    dienst->melder_setzen([this](const Meldung& m) {
      const std::lock_guard l(mx);
      meldungen.push_back(m);
    });
  }
  // Runs the wait on a thread of its own and lets each of its rounds pass
  // once the last started stand-in has ended (or at once for one that
  // keeps running), until the wait is over.
  std::string warten(const fs::path& exe, bool bis_tot, bool beim_start = true) {
    const int port = quorvel::testing::gehaltener_port();
    auto llm = dienst->llm_starten(exe, work() / "m.gguf", port, dienst->ngl(dienst->variante()), llama_log);
    auto ergebnis = std::async(std::launch::async, [&, llm] {
      try {
        dienst->auf_llm_warten(llm, exe, work() / "m.gguf", port, llama_log, beim_start);
        return std::string("bereit");
      } catch (const DiscordBotFehler& e) {
        return e.code() + ": " + e.text();
      }
    });
    while (ergebnis.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
      if (!uhr->wartet(std::chrono::milliseconds(50))) continue;
      if (bis_tot) {
        const auto k = dienst->kinder().back();
        EXPECT_TRUE(kind::warten_bis([&] { return !k->lebt(); }, 60.0, 0.01));
      }
      uhr->weiter();
    }
    return ergebnis.get();
  }
  std::shared_ptr<quorvel::testing::TaktUhr> uhr = std::make_shared<quorvel::testing::TaktUhr>();
  std::shared_ptr<logdatei::Logdatei> dienstlog = std::make_shared<logdatei::Logdatei>(
      quorvel::testing::fresh_directory("dienst") / "dienst.log", std::make_shared<const logdatei::Schwaerzer>());
  std::shared_ptr<logdatei::Logdatei> llama_log = std::make_shared<logdatei::Logdatei>(
      quorvel::testing::fresh_directory("llama") / "llama.log", std::make_shared<const logdatei::Schwaerzer>());
  std::unique_ptr<DiscordBotDienst> dienst;
  std::mutex mx;
  std::vector<Meldung> meldungen;
};

TEST_F(KiLaufTest, ATakenPortMovesThreeTimesThenGivesUp) {
  neu(8.0);
  const fs::path exe = ersatz("echo 'bind: Address already in use'; exit 1");
  EXPECT_EQ(warten(exe, true),
            "port: Ein Netzanschluss war schon von einem anderen Programm belegt. Starte den Bot noch einmal.");
  const auto aufrufe = zeilen(exe.parent_path() / "aufrufe");
  ASSERT_EQ(aufrufe.size(), 4u);
  std::set<std::string> ports;
  for (const auto& a : aufrufe) {
    ports.insert(a.substr(a.find("--port ") + 7, 5));
    // A new port keeps the layers of the card.
    EXPECT_NE(a.find("-ngl 99"), std::string::npos) << a;
  }
  EXPECT_EQ(ports.size(), 4u);
  EXPECT_EQ(zaehle(lies(dienstlog->pfad()), "[dienst] Port der KI war belegt, neuer Versuch mit anderem Port"), 3u);
}

TEST_F(KiLaufTest, ABreakdownOnTheCardRetriesOnceOnTheProcessorOnTheSamePort) {
  neu(8.0);
  const fs::path exe = ersatz("exit 3");
  EXPECT_EQ(warten(exe, true), "start: Die KI ist beim Laden abgebrochen. Vermutlich reicht der Speicher nicht.");
  const auto aufrufe = zeilen(exe.parent_path() / "aufrufe");
  ASSERT_EQ(aufrufe.size(), 2u);
  EXPECT_NE(aufrufe[0].find("-ngl 99"), std::string::npos);
  EXPECT_NE(aufrufe[1].find("-ngl 0"), std::string::npos);
  const auto port_von = [](const std::string& a) { return a.substr(a.find("--port "), 12); };
  EXPECT_EQ(port_von(aufrufe[0]), port_von(aufrufe[1])) << "the port stays";
  const std::lock_guard l(mx);
  ASSERT_EQ(meldungen.size(), 1u);
  EXPECT_EQ(meldungen[0].phase, "startet");
  EXPECT_EQ(meldungen[0].schritt, "Die Grafikkarte reicht nicht, die KI rechnet auf dem Prozessor.");
}

TEST_F(KiLaufTest, OnTheProcessorABreakdownEndsAtOnce) {
  neu(0.0);
  const fs::path exe = ersatz("exit 3");
  EXPECT_EQ(warten(exe, true), "start: Die KI ist beim Laden abgebrochen. Vermutlich reicht der Speicher nicht.");
  EXPECT_EQ(zeilen(exe.parent_path() / "aufrufe").size(), 1u);
}

TEST_F(KiLaufTest, TheDeadlineIsFixedAndCountsItsLastMoment) {
  neu(0.0);
  const fs::path exe = ersatz("exec sleep 600");
  EXPECT_EQ(warten(exe, false), "start: Die KI wurde nicht rechtzeitig bereit.");
  // Rounds of 0.3 s from 0 up to and including 300 s.
  EXPECT_GT(uhr->sekunden(), LLM_STARTFRIST);
  EXPECT_LE(uhr->sekunden(), LLM_STARTFRIST + LLM_TAKT_S + 1e-6);
}

TEST_F(KiLaufTest, ACancelledStartAndAWakeAfterTheEndStartNothingMore) {
  neu(0.0);
  const fs::path exe = ersatz("exec sleep 600");
  dienst->abbruch()->set();
  EXPECT_EQ(warten(exe, false), "abgebrochen: Der Start wurde abgebrochen.");
  dienst->abbruch_erneuern();
  // A wake while the bot is not ready, or has no switch, is refused.
  EXPECT_EQ(warten(exe, false, false), "abgebrochen: Der Bot wurde beendet.");
  EXPECT_EQ(zeilen(exe.parent_path() / "aufrufe").size(), 2u);
}

TEST_F(KiLaufTest, TheSwitchsWakeAfterTheStopStartsNoServer) {
  neu(0.0);
  const fs::path exe = ersatz("exec sleep 600");
  dienst->llm_key_setzen(std::string(48, 'a'));
  dienst->weiche_starten(exe, work() / "m.gguf", kind::freier_port(), llama_log, true);
  ASSERT_TRUE(dienst->weiche());
  EXPECT_NE(lies(dienstlog->pfad()).find("[dienst] KI-Modus: Spiel (schläft nach fünf Minuten)"), std::string::npos);
  const auto w = dienst->weiche();
  dienst->abbruch()->set();
  // No server runs, so the switch wakes one: refused after the stop.
  EXPECT_ANY_THROW(w->vorwaermen());
  EXPECT_TRUE(dienst->kinder().empty());
  EXPECT_FALSE(fs::exists(exe.parent_path() / "aufrufe"));
  dienst->aufraeumen();
  EXPECT_FALSE(dienst->weiche());
}

}  // namespace
}  // namespace quorvel::discord_bot::dienst
