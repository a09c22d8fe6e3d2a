#include "notes/sprachnotizen/dienst/verbrauch_anschluss.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "../fake_ollama.h"
#include "data_folders.h"
#include "notes/verbrauch/verbrauch.h"

namespace quorvel::sprachnotizen::dienst {
namespace {

namespace vb = verbrauch;

struct StilleQuelle : vb::Quelle {
  std::optional<vb::ProzessMessung> prozess(vb::Pid) override { return std::nullopt; }
  std::optional<std::int64_t> ram_gesamt() override { return std::nullopt; }
  std::optional<vb::GpuAntwort> gpu(const std::set<vb::Pid>&) override { return std::nullopt; }
  void schliessen() override { ++geschlossen; }
  std::atomic<int> geschlossen{0};
};

class VerbrauchAnschluss : public testing::DataFolderTest {};

TEST_F(VerbrauchAnschluss, TheNeighbourDrivesTheMeter) {
  auto quelle = std::make_shared<StilleQuelle>();
  VerbrauchAuftrag auftrag{work() / "daten", std::shared_ptr<vb::Quelle>(quelle),
                           [](const std::string&) { return std::optional<std::vector<std::string>>{{"m"}}; }};
  const auto nachbar = verbrauch_anschluss()(auftrag);
  const auto messung = verbrauch_messung(nachbar);
  ASSERT_TRUE(messung);
  EXPECT_EQ(messung->daten, work() / "daten");

  nachbar->server_melden("haupt", [] { return std::optional<int>(11); });
  nachbar->server_melden("weck", [] { return std::optional<int>(12); });
  EXPECT_EQ(messung->prozesse->zuordnung(), (std::vector<std::pair<int, vb::Pid>>{{vb::GROSSES, 11}, {vb::WECKWORT, 12}}));
  nachbar->server_melden("haupt", {});
  EXPECT_EQ(messung->prozesse->zuordnung(), (std::vector<std::pair<int, vb::Pid>>{{vb::WECKWORT, 12}}));

  nachbar->titel_einstellen("http://127.0.0.1:11434", "m");
  EXPECT_FALSE(messung->titel->jetzt_zaehlen());
  nachbar->titel_genutzt();
  EXPECT_EQ(messung->titel->jetzt_zaehlen(), (vb::TitelModell{"http://127.0.0.1:11434", "m"}));

  nachbar->aktiv(true);
  EXPECT_TRUE(messung->laeuft());
  // The first sample builds the sampler over the source.
  const auto bis = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!messung->letzte() && std::chrono::steady_clock::now() < bis) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(messung->letzte());
  nachbar->schliessen();
  EXPECT_FALSE(messung->laeuft());
  EXPECT_EQ(quelle->geschlossen, 1);
}

// A meter the program shares: each service built on it reports there, and a
// service going (a folder change) leaves it to its owner.
TEST_F(VerbrauchAnschluss, ASharedMeterOutlivesTheServicesReportingToIt) {
  auto quelle = std::make_shared<StilleQuelle>();
  vb::VerbrauchOptionen vo;
  vo.quelle = quelle;
  const auto messung = std::make_shared<vb::Verbrauch>(work() / "daten", vo);
  const auto bauen = verbrauch_anschluss(messung);
  const auto erster = bauen({work() / "anderswo", {}, {}});
  const auto zweiter = bauen({work() / "anderswo", {}, {}});
  EXPECT_EQ(verbrauch_messung(erster), messung);
  EXPECT_EQ(verbrauch_messung(zweiter), messung);

  erster->server_melden("haupt", [] { return std::optional<int>(11); });
  erster->aktiv(true);
  EXPECT_TRUE(messung->laeuft());
  erster->schliessen();
  EXPECT_TRUE(messung->laeuft());
  EXPECT_EQ(quelle->geschlossen, 0);
  zweiter->server_melden("weck", [] { return std::optional<int>(12); });
  EXPECT_EQ(messung->prozesse->zuordnung(), (std::vector<std::pair<int, vb::Pid>>{{vb::GROSSES, 11}, {vb::WECKWORT, 12}}));
  zweiter->schliessen();
  EXPECT_EQ(quelle->geschlossen, 0);

  messung->schliessen();
  EXPECT_FALSE(messung->laeuft());
  EXPECT_EQ(verbrauch_anschluss(nullptr)({work(), {}, {}}), nullptr);
}

template <class F>
bool bis(F&& f) {
  const auto ende = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!f()) {
    if (std::chrono::steady_clock::now() > ende) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Through the real model query: the loaded title model of a stand-in Ollama
// on 127.0.0.1 is booked under its part.
TEST_F(VerbrauchAnschluss, TheTitleModelIsBookedFromTheLoadedModels) {
  testing::FakeOllama ollama;
  ollama.antwort("/api/ps", R"({"models": [{"name": "qwen2.5:3b", "size": 4294967296, "size_vram": 3221225472}]})");
  auto quelle = std::make_shared<StilleQuelle>();
  const auto nachbar = verbrauch_anschluss()({work() / "daten", std::shared_ptr<vb::Quelle>(quelle), {}});
  const auto messung = verbrauch_messung(nachbar);
  nachbar->titel_einstellen(ollama.adresse(), "Qwen2.5:3b");
  nachbar->titel_genutzt();
  nachbar->aktiv(true);
  ASSERT_TRUE(bis([&] { return messung->letzte().has_value(); }));
  const auto p = *messung->letzte();
  EXPECT_TRUE(p.aktiv[vb::TITEL]);
  EXPECT_EQ(p.teile[vb::TITEL].ram, 1073741824.0);
  EXPECT_EQ(p.teile[vb::TITEL].vram, 3221225472.0);
  nachbar->schliessen();
}

// An Ollama that takes the request and never answers.
class StummesOllama {
 public:
  StummesOllama() {
    srv_.Get("/api/ps", [this](const httplib::Request&, httplib::Response& r) {
      std::unique_lock l(m_);
      gefragt_ = true;
      cv_.notify_all();
      cv_.wait_for(l, std::chrono::minutes(1), [this] { return frei_; });
      r.set_content("{}", "application/json");
    });
    port_ = srv_.bind_to_any_port("127.0.0.1");
    faden_ = std::thread([this] { srv_.listen_after_bind(); });
    while (!srv_.is_running()) std::this_thread::yield();
  }
  ~StummesOllama() {
    {
      std::lock_guard l(m_);
      frei_ = true;
      cv_.notify_all();
    }
    srv_.stop();
    faden_.join();
  }
  std::string adresse() const { return "http://127.0.0.1:" + std::to_string(port_); }
  bool auf_anfrage_warten() {
    std::unique_lock l(m_);
    return cv_.wait_for(l, std::chrono::minutes(1), [this] { return gefragt_; });
  }

 private:
  httplib::Server srv_;
  std::thread faden_;
  int port_ = 0;
  std::mutex m_;
  std::condition_variable cv_;
  bool gefragt_ = false;
  bool frei_ = false;
};

// Closing stops the request in flight: the thread ends within the close's
// wait and the source is closed before closing returns.
TEST_F(VerbrauchAnschluss, ClosingStopsAModelQueryInFlight) {
  StummesOllama ollama;
  auto quelle = std::make_shared<StilleQuelle>();
  const auto nachbar = verbrauch_anschluss()({work() / "daten", std::shared_ptr<vb::Quelle>(quelle), {}});
  const auto messung = verbrauch_messung(nachbar);
  nachbar->titel_einstellen(ollama.adresse(), "m");
  nachbar->titel_genutzt();
  nachbar->aktiv(true);
  ASSERT_TRUE(ollama.auf_anfrage_warten());
  nachbar->schliessen();
  EXPECT_FALSE(messung->laeuft());
  EXPECT_EQ(quelle->geschlossen, 1);
}

TEST_F(VerbrauchAnschluss, AnyOtherNeighbourHasNoMeter) {
  struct Fremd final : Verbrauch {
    void titel_genutzt() override {}
    void titel_einstellen(const std::string&, const std::string&) override {}
    void schliessen() override {}
  };
  EXPECT_FALSE(verbrauch_messung(std::make_shared<Fremd>()));
  EXPECT_FALSE(verbrauch_messung(nullptr));
}

}  // namespace
}  // namespace quorvel::sprachnotizen::dienst
