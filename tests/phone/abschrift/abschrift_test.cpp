#include "phone/abschrift/abschrift.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>

#include "data_folders.h"
#include "phone/dekoder/dekoder.h"

namespace quorvel::handy::abschrift {
namespace {
namespace fs = std::filesystem;

// Something that happens on another thread, waited for without a clock.
class Ereignisse {
 public:
  void melde(const std::string& was) {
    {
      std::lock_guard l(m_);
      liste_.push_back(was);
    }
    cv_.notify_all();
  }
  void warte_auf(const std::string& was, std::size_t anzahl = 1) {
    std::unique_lock l(m_);
    cv_.wait(l, [&] { return std::count(liste_.begin(), liste_.end(), was) >= static_cast<long>(anzahl); });
  }
  std::vector<std::string> liste() {
    std::lock_guard l(m_);
    return liste_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::string> liste_;
};

// The recognition lock as the controller's: a dictation that waits for it
// shuts the secondary door.
class TestSperre : public Sperre {
 public:
  bool acquire_nachrang() override { return wartende.load() == 0 && m.try_lock(); }
  void release() override { m.unlock(); }
  void diktat(const std::function<void()>& waehrend) {
    ++wartende;
    std::lock_guard l(m);
    --wartende;
    waehrend();
  }
  std::atomic<int> wartende{0};
  std::mutex m;
};

class Hintergrund : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    ablage = std::make_shared<ablage::Ablage>(work());
  }
  // A note whose "audio" names its length in seconds; the decoder stand-in
  // makes that much of a quiet tone.
  std::string notiz(const std::string& id, double sekunden = 40) {
    ablage->lege_ab_frei({.notiz_id = id, .quelle = "telegram", .quelle_name = "Telegram", .mime = "audio/ogg",
                          .endung = "ogg", .audio = std::to_string(sekunden)});
    return id;
  }
  Optionen optionen() {
    Optionen o;
    o.bei_aenderung = [this] { ereignisse.melde("aenderung"); };
    o.warte_sekunden = 0.01;
    o.uhr = [this] {
      std::lock_guard l(uhr_m);
      return uhr;
    };
    o.dekodiere = [](const fs::path& p, double) {
      std::ifstream in(p);
      double s = 0;
      in >> s;
      if (s <= 0) throw dekoder::DekoderFehler("Tondatei ist leer");
      return std::vector<float>(static_cast<std::size_t>(s * 16000), 0.01f);
    };
    return o;
  }
  void warte_status(const std::string& id, const std::string& status) {
    while (ablage->finde(id)->at("status") != status) ereignisse.warte_auf("aenderung", ++gesehen);
  }
  void uhr_plus(double s) {
    std::lock_guard l(uhr_m);
    uhr += s;
  }

  std::shared_ptr<ablage::Ablage> ablage;
  Ereignisse ereignisse;
  std::size_t gesehen = 0;
  std::mutex uhr_m;
  double uhr = 1000;
};

TEST_F(Hintergrund, RecognisesPieceByPieceAndPreparesTheText) {
  notiz("telegram-1", 40);
  std::vector<std::size_t> laengen;
  std::mutex m;
  auto o = optionen();
  o.aufbereite = [](const std::string& roh) { return " [" + roh + "] "; };
  int n = 0;
  Abschrift a(ablage,
              [&](std::span<const float> stueck) -> std::optional<std::string> {
                std::lock_guard l(m);
                laengen.push_back(stueck.size());
                return ++n == 1 ? std::optional<std::string>(" Hallo ") : std::optional<std::string>("Welt\n");
              },
              o);
  EXPECT_EQ(a.start(), 1);
  EXPECT_EQ(a.start(), 0);
  warte_status("telegram-1", "fertig");
  const auto e = *ablage->finde("telegram-1");
  EXPECT_EQ(e["text"], "[Hallo Welt]");
  EXPECT_EQ(e["text_roh"], "Hallo Welt");
  EXPECT_EQ(e["fehler_grund"], "");
  EXPECT_GT(e["abgeschrieben"].get<std::int64_t>(), 1600000000000);
  EXPECT_EQ(laengen, (std::vector<std::size_t>{432800, 640000 - 432800}));
}

TEST_F(Hintergrund, EveryFailureEndsAsAReasonOnTheNote) {
  struct Fall {
    const char* name;
    double sekunden;
    std::function<std::optional<std::string>(std::span<const float>)> erkenne;
    std::function<std::string(const std::string&)> aufbereite;
    std::string status, grund, text;
  };
  const Fall faelle[] = {
      {"decoder", 0, [](auto) { return std::optional<std::string>("x"); }, {}, "fehler", "Tondatei ist leer", ""},
      {"recogniser", 5, [](auto) -> std::optional<std::string> { throw std::runtime_error("geheim"); }, {}, "fehler",
       "Erkennung fehlgeschlagen (runtime_error)", ""},
      {"blank", 40, [](auto) { return std::optional<std::string>(" \n"); }, {}, "fehler", KEINE_SPRACHE, ""},
      {"none", 5, [](auto) { return std::optional<std::string>(); }, {}, "fehler", KEINE_SPRACHE, ""},
      {"preparation", 5, [](auto) { return std::optional<std::string>("roh"); },
       [](const std::string&) -> std::string { throw std::logic_error("x"); }, "fertig", "", "roh"},
      {"blank preparation", 5, [](auto) { return std::optional<std::string>("roh"); },
       [](const std::string&) { return std::string("  "); }, "fertig", "", "roh"},
  };
  int nr = 0;
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    const std::string id = notiz("t-" + std::to_string(++nr), f.sekunden);
    auto o = optionen();
    o.aufbereite = f.aufbereite;
    Abschrift a(ablage, f.erkenne, o);
    a.start();
    warte_status(id, f.status);
    const auto e = *ablage->finde(id);
    EXPECT_EQ(e.value("fehler_grund", ""), f.grund);
    EXPECT_EQ(e["text"], f.text);
    if (f.status == "fehler") {
      EXPECT_FALSE(e.contains("text_roh")) << e.dump();
    }
  }
}

TEST_F(Hintergrund, QueueRulesAndTheUsersRetry) {
  notiz("t-1", 5);
  Abschrift a(ablage, [](auto) { return std::optional<std::string>(); }, optionen());
  EXPECT_TRUE(a.einreihen("t-1"));
  EXPECT_FALSE(a.einreihen("t-1"));
  EXPECT_FALSE(a.erneut("t-1"));
  EXPECT_FALSE(a.erneut("fehlt"));
  a.start();
  warte_status("t-1", "fehler");
  ablage->aktualisiere("t-1", {{"text", "frueher"}});
  const auto vorher = gesehen;
  a.stop();
  EXPECT_TRUE(a.erneut("t-1"));
  EXPECT_EQ(ablage->finde("t-1")->at("status"), "wartet_auf_abschrift");
  EXPECT_EQ(ablage->finde("t-1")->at("text"), "frueher");
  ereignisse.warte_auf("aenderung", vorher + 1);
  EXPECT_FALSE(a.einreihen("t-1"));
  // A restart queues every waiting entry again.
  notiz("t-2", 5);
  a.stop();
  EXPECT_EQ(a.start(), 2);
}

TEST_F(Hintergrund, AWaitingDictationGetsTheLockBetweenPieces) {
  notiz("t-1", 40);
  auto sperre = std::make_shared<TestSperre>();
  std::promise<void> weiter;
  auto weiter_f = weiter.get_future().share();
  auto o = optionen();
  o.sperre = sperre;
  int n = 0;
  Abschrift a(ablage,
              [&](auto) {
                ereignisse.melde("stueck" + std::to_string(++n));
                if (n == 1) weiter_f.wait();
                return std::optional<std::string>("x");
              },
              o);
  a.start();
  ereignisse.warte_auf("stueck1");
  std::thread diktat([&] { sperre->diktat([&] { ereignisse.melde("diktat"); }); });
  while (sperre->wartende.load() == 0) std::this_thread::yield();
  weiter.set_value();
  diktat.join();
  warte_status("t-1", "fertig");
  auto folge = ereignisse.liste();
  std::erase(folge, "aenderung");
  EXPECT_EQ(folge, (std::vector<std::string>{"stueck1", "diktat", "stueck2"}));
}

TEST_F(Hintergrund, AStopWhileWaitingLeavesTheNoteWaiting) {
  notiz("t-1", 5);
  auto o = optionen();
  o.diktat_aktiv = [&] {
    ereignisse.melde("gefragt");
    return true;
  };
  Abschrift a(ablage, [](auto) { return std::optional<std::string>("x"); }, o);
  a.start();
  ereignisse.warte_auf("gefragt");
  a.stop(60);
  EXPECT_FALSE(a.laeuft());
  EXPECT_EQ(a.faeden(), 0u);
  EXPECT_EQ(ablage->finde("t-1")->at("status"), "wartet_auf_abschrift");
}

TEST_F(Hintergrund, AHangingRecognitionFailsItsNoteAndALateResultStillCounts) {
  notiz("t-a", 5);
  std::promise<void> los;
  auto los_f = los.get_future().share();
  Abschrift a(ablage,
              [&](auto) {
                ereignisse.melde("erkenne");
                los_f.wait();
                return std::optional<std::string>("spaet");
              },
              optionen());
  a.start();
  ereignisse.warte_auf("erkenne");
  uhr_plus(ERKENNUNG_ZEIT);
  EXPECT_EQ(a.pruefe(), 0);
  uhr_plus(0.001);
  EXPECT_EQ(a.pruefe(), 1);
  EXPECT_EQ(ablage->finde("t-a")->at("fehler_grund"), "Zeitgrenze erreicht");
  EXPECT_EQ(a.faeden(), 2u);
  EXPECT_TRUE(a.laeuft());
  EXPECT_FALSE(a.aktuell());
  EXPECT_EQ(a.pruefe(), 0);
  los.set_value();
  warte_status("t-a", "fertig");
  EXPECT_EQ(ablage->finde("t-a")->at("text"), "spaet");
}

TEST_F(Hintergrund, OrphansAreQueuedAgainOrFailedWithoutAWorker) {
  Abschrift a(ablage, [](auto) { return std::optional<std::string>("x"); }, optionen());
  notiz("t-1", 5);
  EXPECT_EQ(a.pruefe(), 0);
  uhr_plus(VERWAIST_ZEIT);
  EXPECT_EQ(a.pruefe(), 0);
  uhr_plus(0.001);
  EXPECT_EQ(a.pruefe(), 1);
  EXPECT_EQ(ablage->finde("t-1")->at("fehler_grund"), "Abschrift lief nicht");

  a.start();
  a.stop();
  // Started and running, with a note nobody queued.
  Abschrift b(ablage, [](auto) { return std::optional<std::string>("x"); }, optionen());
  b.start();
  notiz("t-2", 5);
  EXPECT_EQ(b.pruefe(), 0);
  uhr_plus(VERWAIST_ZEIT + 1);
  EXPECT_EQ(b.pruefe(), 1);
  warte_status("t-2", "fertig");
}

TEST_F(Hintergrund, QuitLetsGoOfAWorkerStuckInTheRecogniserAfterItsBound) {
  notiz("t-1", 5);
  auto los = std::make_shared<std::promise<void>>();
  auto drin = std::make_shared<std::promise<void>>();
  auto geschrieben = std::make_shared<std::promise<void>>();
  auto los_f = los->get_future().share();
  {
    // Nothing of the test's own is reachable from the worker.
    auto o = optionen();
    o.uhr = {};
    o.bei_aenderung = [geschrieben] { geschrieben->set_value(); };
    Abschrift a(ablage,
                [los_f, drin](auto) {
                  drin->set_value();
                  los_f.wait();
                  return std::optional<std::string>("x");
                },
                o);
    a.ende_warte = 0.05;
    a.start();
    drin->get_future().wait();
  }
  // The object is gone; the worker still holds what it needs and finishes.
  los->set_value();
  geschrieben->get_future().wait();
  EXPECT_EQ(ablage->finde("t-1")->at("status"), "fertig");
}

}  // namespace
}  // namespace quorvel::handy::abschrift
