#include "models/auslastung.h"

#include <gtest/gtest.h>

#include <cmath>

#include "models/monitor.h"

namespace quorvel::auslastung {
namespace {

using std::nullopt;
constexpr const char* GOLDEN_SNAPSHOT =
    R"({"backend":"whispercpp","variant":"cuda","fallback":"","modelSize":"small",)"
    R"("serverBereit":true,"mess":{"cpu_pct":12.5,"ram_gb":1.0,"gpu_pct":41.0,"vram_gb":2.0},)"
    R"("gpuLeerlauf":41.0,"verlauf":[41.0],"verlaufCpu":[12.5],"verlaufGpu":[41.0],)"
    R"("gpuQuelle":"nvidia-smi","gpuMessgrund":"","gpuZustand":"messbar","gpuVorhanden":true,)"
    R"("vramProzess":null,"tFenster":2.0,"tonS":45.0,"verstrichen":1.5,"ladeS":null,)"
    R"("geraet":"gpu","messluecke":false,"gemessen":true,"rang":0,"grundKey":"load.ready.speed",)"
    R"("klasse":"B","taktMs":2000,"cpu_pct":12.5,"ram_gb":1.0,"gpu_pct":41.0,"vram_gb":2.0})";

TEST(AuslastungRegeln, NumberRuleAndWindows) {
  const std::pair<Json, std::optional<double>> zahlen[] = {
      {Json(), nullopt}, {true, nullopt}, {false, nullopt}, {"7", 7.0}, {" 12.5 ", 12.5}, {"sieben", nullopt},
      {NAN, nullopt},    {-3, -3.0},      {0, 0.0},         {Json::array(), nullopt}, {"nan", nullopt}};
  for (const auto& [wert, erwartet] : zahlen) EXPECT_EQ(_zahl(wert), erwartet) << wert.dump();
  const std::pair<std::optional<double>, int> fenster[] = {{nullopt, 0}, {-5.0, 0}, {0.0, 0}, {0.1, 1}, {30.0, 1},
                                                           {30.5, 2},   {210.0, 7}, {210.5, 8}};
  for (const auto& [ton, n] : fenster) EXPECT_EQ(fenster_anzahl(ton), n) << ton.value_or(-1);
}

TEST(AuslastungRegeln, DeviceGapAndGpuState) {
  EXPECT_TRUE(rechnet_auf_gpu("whispercpp", nullopt));
  EXPECT_TRUE(rechnet_auf_gpu("whispercpp", ""));
  EXPECT_TRUE(rechnet_auf_gpu("whispercpp", " Vulkan "));
  EXPECT_FALSE(rechnet_auf_gpu("whispercpp", "cpu"));
  EXPECT_FALSE(rechnet_auf_gpu("faster-whisper", "cuda"));
  EXPECT_EQ(geraet_von("whispercpp", 0.0), "gpu");
  EXPECT_EQ(geraet_von("whispercpp", nullopt), "cpu");
  EXPECT_EQ(geraet_von("faster-whisper", 40.0), "cpu");
  EXPECT_TRUE(messluecke_von("whispercpp", nullopt, 5.0));
  EXPECT_TRUE(messluecke_von("whispercpp", 5.0, nullopt));
  EXPECT_FALSE(messluecke_von("whispercpp", 5.0, 5.0));
  EXPECT_FALSE(messluecke_von("faster-whisper", nullopt, 5.0));
  EXPECT_TRUE(messluecke_von("faster-whisper", nullopt, nullopt));
  EXPECT_EQ(gpu_zustand_von({"whispercpp", "cuda", 50.0, false}), "keine");
  EXPECT_EQ(gpu_zustand_von({"faster-whisper", nullopt, nullopt, nullopt}), "ungenutzt");
  EXPECT_EQ(gpu_zustand_von({"whispercpp", "cuda", 0.0, nullopt}), "messbar");
  EXPECT_EQ(gpu_zustand_von({"whispercpp", "vulkan", nullopt, true}), "unmessbar");
}

TEST(AuslastungRegeln, TheFirstReasonRanks) {
  struct Fall {
    const char* was;
    RangEingang e;
    int rang;
  };
  const Fall faelle[] = {
      {"not ready wins", {false, "faster-whisper", "x", "large-v3", 90.0, 90.0, 99.0, 999.0}, 1},
      {"fallback before big model", {true, "faster-whisper", "kein CUDA", "large-v3", nullopt, nullopt, 0.0, nullopt}, 2},
      {"big model", {true, "faster-whisper", "", "large-v3-turbo", nullopt, nullopt, 0.0, nullopt}, 3},
      {"processor engine", {true, "faster-whisper", "", "small", nullopt, nullopt, 0.0, nullopt}, 4},
      {"card busy", {true, "whispercpp", "", "", 10.0, 50.5, 0.0, nullopt}, 5},
      {"exactly 50 is not busy", {true, "whispercpp", "", "", 10.0, 50.0, 0.0, nullopt}, 0},
      {"idle load without a figure", {true, "whispercpp", "", "", nullopt, 80.0, 0.0, nullopt}, 0},
      {"slow machine", {true, "whispercpp", "", "", nullopt, nullopt, 30.0, nullopt}, 6},
      {"210 s is not long", {true, "whispercpp", "", "", nullopt, nullopt, 0.0, 210.0}, 0},
      {"210.5 s is long", {true, "whispercpp", "", "", nullopt, nullopt, 0.0, 210.5}, 7},
      {"class C", {true, "whispercpp", "", "", nullopt, nullopt, 6.0, nullopt}, 0},
      {"class D", {true, "whispercpp", "", "", nullopt, nullopt, 6.5, nullopt}, 8},
  };
  for (const auto& f : faelle) EXPECT_EQ(rang_von(f.e), f.rang) << f.was;
  EXPECT_EQ(klasse_von(0.0), "A");
}

// A monitor whose record the test fills through scripted ways.
struct Quelle {
  std::optional<std::string> smi;
  std::optional<bool> vorhanden;
  std::unique_ptr<monitor::ResourceMonitor> mon;
  Json cfg = Json::object();

  Quelle() {
    monitor::Prozessquellen q;
    q.eigener = [] { return std::optional(platform::ProcessHandle{1, 1}); };
    q.nachfahren = [](const platform::ProcessHandle&) { return std::optional(std::vector<platform::ProcessHandle>{}); };
    q.speicher = [](const platform::ProcessHandle&) { return std::optional<std::uint64_t>(1ull << 30); };
    q.cpu_sekunden = [this](const platform::ProcessHandle&) { return std::optional(cpu_s); };
    q.uhr = [this] { return uhr; };
    q.logische_kerne = [] { return 1; };
    monitor::GpuWege g;
    g.nvsmi = "nvidia-smi";
    g.nvidia_smi = [this](const std::string&) { return smi; };
    g.vorhanden = [this] { return vorhanden; };
    mon = std::make_unique<monitor::ResourceMonitor>(
        monitor::ResourceMonitor::Optionen{.active = false, .prozesse = q, .gpu = g, .interval = 2.0});
  }
  // One tick in which the process used `cpu` percent.
  void tick(double cpu) {
    uhr += 1.0;
    cpu_s += cpu / 100.0;
    mon->_tick();
  }
  Auslastungsquelle quelle() {
    return Auslastungsquelle(mon.get(), [this](const std::string& k, const Json& v) { return cfg.value(k, v); });
  }
  double uhr = 10.0;
  double cpu_s = 0.0;
};

TEST(Auslastungsquelle, WithoutFiguresTheGapIsShownNeverAZero) {
  const Auslastungsquelle ohne(nullptr, [](const std::string&, const Json& v) { return v; });
  Json s = ohne.momentaufnahme();
  EXPECT_EQ(s["serverBereit"], true);
  EXPECT_EQ(s["rang"], 0);
  EXPECT_EQ(s["messluecke"], true);
  EXPECT_EQ(s["gemessen"], false);
  EXPECT_EQ(s["geraet"], "cpu");
  EXPECT_EQ(s["gpuZustand"], "ungenutzt") << "no backend configured";
  EXPECT_TRUE(s["mess"].empty());
  EXPECT_FALSE(s.contains("cpu_pct"));
  EXPECT_TRUE(s["gpuVorhanden"].is_null());
  EXPECT_EQ(s["klasse"], "A");
  EXPECT_EQ(s["taktMs"], 2000);

  Quelle q;
  q.cfg = {{"backend", "whispercpp"}, {"engine_variant", ""}, {"t_fenster_s", "schnell"}};
  s = q.quelle().momentaufnahme();
  EXPECT_EQ(s["gpuZustand"], "unmessbar");
  EXPECT_EQ(s["grundKey"], "load.na.gpu");
  EXPECT_EQ(s["tFenster"], 0.0);
  q.vorhanden = false;
  q.tick(25.0);
  s = q.quelle().momentaufnahme();
  EXPECT_EQ(s["gpuZustand"], "keine");
  EXPECT_EQ(s["messluecke"], true);
  EXPECT_EQ(s["grundKey"], "load.na.keine_gpu");
  EXPECT_EQ(s["cpu_pct"], 25.0);
  EXPECT_EQ(s["gpuVorhanden"], false);
  EXPECT_EQ(s, q.quelle().momentaufnahme()) << "two snapshots without a change are equal";
}

TEST(Auslastungsquelle, FiguresDeviceHistoryAndReports) {
  Quelle q;
  q.cfg = {{"backend", "faster-whisper"}, {"model_size", "small"}};
  q.tick(37.5);
  Json s = q.quelle().momentaufnahme();
  EXPECT_EQ(s["geraet"], "cpu");
  EXPECT_EQ(s["messluecke"], false);
  EXPECT_EQ(s["rang"], 4);
  EXPECT_EQ(s["grundKey"], "load.why.cpu");
  EXPECT_EQ(s["verlauf"], s["verlaufCpu"]);

  q.cfg = {{"backend", "whispercpp"}, {"engine_variant", "cuda"}};
  q.vorhanden = true;
  for (int i = 0; i < 20; ++i) {
    q.smi = std::to_string(i) + ", 1024";
    q.tick(3.0);
  }
  q.smi = "0, 1024";
  q.tick(3.0);
  Auslastungsquelle quelle = q.quelle();
  s = quelle.momentaufnahme();
  EXPECT_EQ(s["geraet"], "gpu");
  EXPECT_EQ(s["mess"]["gpu_pct"], 0.0);
  EXPECT_EQ(s["gpu_pct"], 0.0);
  EXPECT_EQ(s["messluecke"], false);
  EXPECT_EQ(s["verlauf"], s["verlaufGpu"]);
  EXPECT_EQ(s["verlaufGpu"].size(), 15u);
  EXPECT_EQ(s["gpuQuelle"], "nvidia-smi");

  quelle.melde_lauf(nullopt, 400.0);
  EXPECT_TRUE(quelle.rechnet());
  s = quelle.momentaufnahme();
  EXPECT_TRUE(s["tonS"].is_null());
  EXPECT_EQ(s["verstrichen"], 400.0);
  EXPECT_NE(s["rang"], 7);
  quelle.melde_lauf(nullopt, nullopt);
  quelle.melde_modell_laedt(nullopt);
  EXPECT_FALSE(quelle.rechnet());
  quelle.melde_bereit(false);
  s = quelle.momentaufnahme();
  EXPECT_EQ(s["rang"], 1);
  EXPECT_EQ(s["grundKey"], "load.why.model_load");
}

// One whole snapshot as QML gets it: every key in its order, the figures of
// the tick, and null for each value nobody reported.
TEST(Auslastungsquelle, TheWholeSnapshotWithItsNulls) {
  Quelle q;
  q.cfg = {{"backend", "whispercpp"}, {"engine_variant", "cuda"}, {"model_size", "small"}, {"t_fenster_s", 2.0}};
  q.vorhanden = true;
  q.smi = "41, 2048";
  q.tick(12.5);
  Auslastungsquelle quelle = q.quelle();
  quelle.melde_lauf(45.0, 1.5);
  EXPECT_EQ(quelle.momentaufnahme().dump(), GOLDEN_SNAPSHOT);
}

}  // namespace
}  // namespace quorvel::auslastung
