#include "models/monitor.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "models/gpu_engine.h"
#include "models/hardware.h"

extern char** environ;

namespace quorvel::monitor {
namespace {

using platform::ProcessHandle;

// A scripted machine: processes with memory and processor seconds that the
// test moves, and a clock it turns.
struct Maschine {
  std::mutex sperre;
  double uhr = 100.0;
  int kerne = 8;
  std::vector<ProcessHandle> kinder;
  std::map<int, std::uint64_t> speicher{{1, 1ull << 30}};
  std::map<int, double> cpu{{1, 0.0}};
  bool liste_scheitert = false;

  Prozessquellen quellen() {
    Prozessquellen q;
    q.eigener = [] { return std::optional(ProcessHandle{1, 1}); };
    q.nachfahren = [this](const ProcessHandle&) -> std::optional<std::vector<ProcessHandle>> {
      std::lock_guard l(sperre);
      if (liste_scheitert) return std::nullopt;
      return kinder;
    };
    q.speicher = [this](const ProcessHandle& h) -> std::optional<std::uint64_t> {
      std::lock_guard l(sperre);
      auto it = speicher.find(h.pid);
      return it == speicher.end() ? std::nullopt : std::optional(it->second);
    };
    q.cpu_sekunden = [this](const ProcessHandle& h) -> std::optional<double> {
      std::lock_guard l(sperre);
      auto it = cpu.find(h.pid);
      return it == cpu.end() ? std::nullopt : std::optional(it->second);
    };
    q.uhr = [this] {
      std::lock_guard l(sperre);
      return uhr;
    };
    q.logische_kerne = [this] {
      std::lock_guard l(sperre);
      return kerne;
    };
    return q;
  }
  // One second passes; each process used `last` percent of one processor.
  void sekunde(const std::map<int, double>& last) {
    std::lock_guard l(sperre);
    uhr += 1.0;
    for (auto& [pid, p] : last) cpu[pid] += p / 100.0;
  }
};

// Graphics ways that say nothing, unless a test gives them figures.
GpuWege stille_gpu() {
  GpuWege g;
  g.zaehler_bauen = []() -> std::unique_ptr<Zaehler> { return nullptr; };
  g.vorhanden = [] { return std::optional<bool>(true); };
  return g;
}

// A monitor whose thread sleeps, driven tick by tick from the test.
std::unique_ptr<ResourceMonitor> von_hand(Maschine& m, GpuWege g = stille_gpu()) {
  return std::make_unique<ResourceMonitor>(ResourceMonitor::Optionen{
      .active = false, .prozesse = m.quellen(), .gpu = std::move(g), .interval = 2.0});
}

TEST(Monitor, AFreshMonitorHasNoFigures) {
  Maschine m;
  auto mon = von_hand(m);
  const auto s = mon->stand();
  EXPECT_TRUE(s->data.empty());
  EXPECT_TRUE(s->stats.empty());
  EXPECT_TRUE(s->verlauf_cpu.empty());
  EXPECT_TRUE(s->verlauf_gpu.empty());
  EXPECT_FALSE(s->gpu_leerlauf);
}

TEST(Monitor, TheProcessGroupIsSummedAndANewChildsLoadCountsFromItsSecondTick) {
  Maschine m;
  auto mon = von_hand(m);
  m.sekunde({{1, 100.0}});
  mon->_tick();
  EXPECT_EQ(mon->data()["cpu_pct"], 12.5);
  EXPECT_EQ(mon->data()["ram_gb"], 1.0);

  {
    std::lock_guard l(m.sperre);
    m.kinder = {{42, 7}};
    m.speicher[42] = 1ull << 29;
    m.cpu[42] = 50.0;
  }
  m.sekunde({{1, 100.0}, {42, 300.0}});
  mon->_tick();
  EXPECT_EQ(mon->data()["ram_gb"], 1.5) << "its memory from the first tick";
  EXPECT_EQ(mon->data()["cpu_pct"], 12.5) << "its processor load not yet";
  m.sekunde({{1, 100.0}, {42, 300.0}});
  mon->_tick();
  EXPECT_EQ(mon->data()["cpu_pct"], 50.0);

  m.sekunde({{1, 400.0}, {42, 700.0}});
  mon->_tick();
  EXPECT_EQ(mon->data()["cpu_pct"], 100.0) << "capped";
  {
    std::lock_guard l(m.sperre);
    m.kerne = 0;
  }
  m.sekunde({{1, 25.0}, {42, 25.0}});
  mon->_tick();
  EXPECT_EQ(mon->data()["cpu_pct"], 50.0) << "no processor count: divided by one";

  {
    std::lock_guard l(m.sperre);
    m.liste_scheitert = true;
  }
  m.sekunde({{1, 10.0}, {42, 10.0}});
  mon->_tick();
  EXPECT_EQ(mon->data()["ram_gb"], 1.0) << "a failed listing counts the own process only";
}

TEST(Monitor, HistoryIdleLoadAndStatistics) {
  Maschine m;
  double last = 0.0;
  bool mit_gpu = true;
  GpuWege g = stille_gpu();
  g.nvsmi = "nvidia-smi";
  g.nvidia_smi = [&](const std::string&) -> std::optional<std::string> {
    if (!mit_gpu) return std::nullopt;
    return std::to_string(last) + ", 2048";
  };
  auto mon = von_hand(m, g);
  for (int i = 1; i <= 16; ++i) {
    last = i;
    m.sekunde({{1, 10.0}});
    mon->_tick();
  }
  auto s = mon->stand();
  ASSERT_EQ(s->verlauf_gpu.size(), 15u);
  EXPECT_EQ(s->verlauf_gpu.front(), 2.0);
  EXPECT_EQ(s->verlauf_cpu.size(), 15u);
  EXPECT_EQ(s->gpu_leerlauf, 16.0);
  EXPECT_EQ(s->data["gpu_quelle"], "nvidia-smi");
  EXPECT_EQ(s->data["vram_gb"], 2.0);

  mon->set_rechnet(true);
  last = 90.0;
  mon->_tick();
  EXPECT_EQ(mon->stand()->gpu_leerlauf, 16.0) << "computing itself: the idle load stays";
  mit_gpu = false;
  mon->_tick();
  s = mon->stand();
  EXPECT_EQ(s->verlauf_gpu.back(), 90.0) << "a tick without a figure adds nothing";
  EXPECT_EQ(s->verlauf_cpu.size(), 15u);
  for (const char* key : {"ram_gb", "cpu_pct", "gpu_pct", "vram_gb"}) EXPECT_TRUE(s->stats.count(key)) << key;
  for (const char* key : {"gpu_bekannt", "gpu_vorhanden", "gpu_quelle", "gpu_messgrund"}) EXPECT_FALSE(s->stats.count(key)) << key;
  EXPECT_EQ(s->stats.at("gpu_pct").n, 17);
  EXPECT_EQ(s->stats.at("gpu_pct").min, 1.0);
  EXPECT_EQ(s->stats.at("gpu_pct").max, 90.0);
}

// A counter meter that answers as the test says.
struct Meter : Zaehler {
  bool da = true;
  std::optional<double>* wert;
  explicit Meter(std::optional<double>* w, bool verfuegbar = true) : da(verfuegbar), wert(w) {}
  bool verfuegbar() override { return da; }
  std::string grund() override { return "Zähler fehlt (0xC0000BB8)"; }
  std::optional<double> probe() override { return *wert; }
  void schliessen() override {}
};

TEST(Monitor, TheGraphicsChainGivesUpEachWayByItsOwnRule) {
  Maschine m;
  int smi_rufe = 0, wmi_rufe = 0;
  std::optional<std::string> smi;
  std::optional<double> pdh, wmi;
  std::optional<bool> vorhanden;
  bool meter_da = true;
  GpuWege g;
  g.nvsmi = "/pfad/nvidia-smi";
  g.nvidia_smi = [&](const std::string&) {
    ++smi_rufe;
    return smi;
  };
  g.zaehler_bauen = [&] { return std::make_unique<Meter>(&pdh, meter_da); };
  g.wmi_prozent = [&] {
    ++wmi_rufe;
    return wmi;
  };
  g.dxgi_vram_gb = [] { return std::optional(1.25); };
  g.vorhanden = [&] { return vorhanden; };

  auto mon = von_hand(m, g);
  smi = "37, 4096\n99, 1";
  Json k = mon->_gpu_kette();
  EXPECT_EQ(k, (Json{{"gpu_pct", 37.0}, {"vram_gb", 4.0}, {"vram_prozess_gb", 1.25}, {"gpu_bekannt", true},
                     {"gpu_quelle", "nvidia-smi"}}));
  smi = "viel, 4096";
  pdh = 0.0;
  k = mon->_gpu_kette();
  EXPECT_EQ(k["gpu_pct"], 0.0) << "a zero is a figure";
  EXPECT_EQ(k["gpu_quelle"], "pdh");
  EXPECT_FALSE(k.contains("gpu_messgrund"));
  pdh.reset();
  wmi = 12.0;
  k = mon->_gpu_kette();
  EXPECT_EQ(k["gpu_quelle"], "wmi") << "a silent probe tries the CIM query in the same tick";
  wmi.reset();
  k = mon->_gpu_kette();
  EXPECT_EQ(smi_rufe, 4);
  EXPECT_FALSE(k["gpu_bekannt"]);
  EXPECT_EQ(k["gpu_messgrund"], "nvidia-smi und der Windows-Zähler schweigen beide");
  EXPECT_FALSE(k.contains("gpu_vorhanden")) << "the inventory has not settled";
  smi = "5, 1";
  mon->_gpu_kette();
  EXPECT_EQ(smi_rufe, 4) << "given up after three silent calls";
  mon->_gpu_kette();
  EXPECT_EQ(wmi_rufe, 3) << "given up after two silent calls";
  vorhanden = false;
  k = mon->_gpu_kette();
  EXPECT_EQ(k["gpu_vorhanden"], false);
  EXPECT_EQ(k["gpu_messgrund"], "dieser PC hat kein Grafik-Rechenwerk");

  // Without nvidia-smi and with a meter that is not there.
  g.nvsmi.clear();
  meter_da = false;
  vorhanden.reset();
  wmi_rufe = 0;
  auto zweiter = von_hand(m, g);
  EXPECT_EQ(zweiter->_gpu_kette()["gpu_messgrund"], "Zähler fehlt (0xC0000BB8)");
  zweiter->_gpu_kette();
  EXPECT_EQ(zweiter->_gpu_kette()["gpu_messgrund"], "Zähler fehlt (0xC0000BB8)") << "the first reason stays";
  EXPECT_EQ(wmi_rufe, 2);

  g.zaehler_bauen = [] { return std::unique_ptr<Zaehler>(); };
  auto dritter = von_hand(m, g);
  dritter->_gpu_kette();
  EXPECT_EQ(dritter->_gpu_kette()["gpu_messgrund"], "Windows-Zähler und WMI liefern keinen Wert");
  g.wmi_prozent = [] { return std::optional<double>(); };
  g.zaehler_bauen = [] { return std::unique_ptr<Zaehler>(); };
  auto vierter = von_hand(m, g);
  EXPECT_EQ(vierter->_gpu_kette()["gpu_messgrund"], "die Bestandsaufnahme läuft noch");
}

// Real children of this test: the system's process facts and graphics ways.
TEST(MonitorEcht, MeasuresTheOwnProcessWithItsChildrenAndStopsWithinItsBound) {
  hardware::set_bestand_wege(hardware::BestandWege{});
  hardware::bestand_zuruecksetzen();
  pid_t kinder[2]{};
  for (pid_t& kind : kinder) {
    const char* argv[] = {"sleep", "30", nullptr};
    ASSERT_EQ(posix_spawnp(&kind, "sleep", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  }
  {
    ResourceMonitor mon(ResourceMonitor::Optionen{.active = true, .prozesse = std::nullopt, .gpu = std::nullopt,
                                                  .interval = 0.05});
    EXPECT_EQ(messfaeden_am_leben(), 1);
    const auto frist = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (mon.ticks() < 3 && std::chrono::steady_clock::now() < frist) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(mon.ticks(), 3);
    const Json d = mon.data();
    EXPECT_GT(d["ram_gb"].get<double>(), 0.0);
    EXPECT_GE(d["cpu_pct"].get<double>(), 0.0);
    EXPECT_LE(d["cpu_pct"].get<double>(), 100.0);
    EXPECT_EQ(d["gpu_bekannt"], false);
    EXPECT_EQ(d["gpu_messgrund"], gpu_engine::PdhGpuEngineMeter().grund()) << "the counters' own reason";
    EXPECT_FALSE(d.contains("gpu_vorhanden")) << "nothing is known, which is no machine without graphics";
    EXPECT_TRUE(mon.stop(30.0));
    EXPECT_TRUE(mon.stop(0.0)) << "a second stop at once";
    EXPECT_EQ(messfaeden_am_leben(), 0);
    EXPECT_EQ(alle_stoppen(), 1);
  }
  EXPECT_EQ(alle_stoppen(), 0);
  for (pid_t kind : kinder) {
    ::kill(kind, SIGKILL);
    ::waitpid(kind, nullptr, 0);
  }
  hardware::set_bestand_wege(std::nullopt);
  hardware::bestand_zuruecksetzen();
}

TEST(Monitor, AnInactiveMonitorMeasuresAtOnceWhenSwitchedOn) {
  Maschine m;
  auto mon = von_hand(m);
  mon->set_interval(3600.0);
  mon->set_active(true);
  const auto frist = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (mon->ticks() < 1 && std::chrono::steady_clock::now() < frist) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(mon->ticks(), 1) << "woken, not after its 60 s sleep";
  EXPECT_TRUE(mon->stop(30.0)) << "the hour-long pause ends at the stop";
}

}  // namespace
}  // namespace quorvel::monitor
