#include "watch/verbrauch_messer.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace quorvel::verbrauch_messer {
namespace {

using platform::ProcessHandle;

constexpr std::uint64_t MB = 1048576;

class FakeQuelle final : public ProzessQuelle {
 public:
  struct P {
    int eltern = 0;
    std::string name;
    std::vector<std::string> zeile{};
    std::uint64_t ws = 0, privat = 0, virtuell = 0;
    double user = 0, kern = 0;
    bool lesbar = true;
  };
  std::map<int, P> p;
  bool liste_faellt = false;
  int kerne_ = 4;
  int namen_gelesen = 0;

  Handle prozess(int pid) override {
    if (pid == 0) pid = 1;
    if (!p.count(pid)) throw std::runtime_error("kein Prozess");
    return {pid, 0};
  }
  std::vector<Handle> nachfahren(const Handle& h) override {
    if (liste_faellt) throw std::runtime_error("Liste");
    std::vector<Handle> alle;
    std::vector<int> offen{h.pid};
    while (!offen.empty()) {
      int e = offen.back();
      offen.pop_back();
      for (const auto& [pid, x] : p)
        if (x.eltern == e && pid != h.pid) {
          alle.push_back({pid, 0});
          offen.push_back(pid);
        }
    }
    return alle;
  }
  const P& hol(const Handle& h) {
    auto it = p.find(h.pid);
    if (it == p.end() || !it->second.lesbar) throw std::runtime_error("weg");
    return it->second;
  }
  std::string name(const Handle& h) override {
    ++namen_gelesen;
    return hol(h).name;
  }
  std::vector<std::string> befehlszeile(const Handle& h) override { return hol(h).zeile; }
  platform::ProcessMemory speicher(const Handle& h) override {
    const P& x = hol(h);
    return {x.ws, x.privat, x.virtuell};
  }
  platform::ProcessTimes zeiten(const Handle& h) override {
    const P& x = hol(h);
    return {x.user, x.kern};
  }
  int kerne() override { return kerne_; }
};

class FakeGrafik final : public Grafik {
 public:
  bool an = true;
  Lesung lesung;
  int gelesen = 0;
  bool verfuegbar() const override { return an; }
  Lesung probe() override {
    ++gelesen;
    return an ? lesung : Lesung{};
  }
  void schliessen() override { an = false; }
};

class MesserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q->p[1] = {.eltern = 0, .name = "quorvel", .ws = 100 * MB, .privat = 0, .virtuell = 300 * MB};
  }
  Messer messer(std::shared_ptr<Grafik> grafik = nullptr) {
    if (!grafik) grafik = std::make_shared<FakeGrafik>();
    return Messer(std::nullopt, {.ps = q, .grafik = grafik, .uhr = [this] { return t; }});
  }
  std::shared_ptr<FakeQuelle> q = std::make_shared<FakeQuelle>();
  double t = 100.0;
};

TEST(VerbrauchMesser, ChildrenArePartedByNameAndArguments) {
  using Zeile = std::optional<std::vector<std::string>>;
  const struct {
    std::optional<std::string> name;
    Zeile zeile;
    const char* teil;
  } faelle[] = {
      {"Whisper-Server", Zeile({"-m", "x", "--REQUEST-PATH", "/n"}), "notizen"},
      {"whisper-server", Zeile({"--request-path=/n"}), "erkennung"},
      {"whisper-llama", Zeile({"--request-path"}), "notizen"},
      {"llama-server", std::nullopt, "ki"},
      {"QWEN-asr", Zeile({}), "ki"},
      {"ffmpeg", Zeile({}), "helfer"},
      {"", Zeile({}), "helfer"},
      {std::nullopt, std::nullopt, "helfer"},
  };
  for (const auto& f : faelle) EXPECT_EQ(kategorie_von(f.name, f.zeile), f.teil) << f.name.value_or("(none)");
}

TEST_F(MesserTest, TheFirstProbeMeasuresMemoryTheSecondProcessorTime) {
  auto m = messer();
  auto [w1, t1] = m.probe();
  EXPECT_DOUBLE_EQ(w1["ram"].get<double>(), 100.0);
  EXPECT_DOUBLE_EQ(w1["reserviert"].get<double>(), 300.0) << "no private bytes: the virtual size";
  EXPECT_TRUE(w1["cpu"].is_null());
  EXPECT_TRUE(t1["app"]["cpu"].is_null());
  EXPECT_TRUE(w1["gpu"].is_null());

  q->p[1].user = 0.3;
  q->p[1].kern = 0.2;
  t += 1.0;
  auto [w2, t2] = m.probe();
  EXPECT_DOUBLE_EQ(w2["cpu"].get<double>(), 12.5) << "0.5 s in 1 s on 4 processors";
  EXPECT_DOUBLE_EQ(t2["app"]["cpu"].get<double>(), 12.5);

  q->p[1].user = 0.0;  // the times went back
  q->p[1].kern = 0.0;
  t += 0.0001;
  EXPECT_DOUBLE_EQ(m.probe().first["cpu"].get<double>(), 0.0);
  q->p[1].user = 0.00004;  // 0.04 ms in a wall interval counted as 1 ms
  t += 0.0001;
  EXPECT_NEAR(m.probe().first["cpu"].get<double>(), 1.0, 1e-9);
}

TEST_F(MesserTest, PartsAndTheTotalAreCappedFromTheirOwnSums) {
  q->p[2] = {.eltern = 1, .name = "llama-server", .ws = MB, .privat = MB};
  q->p[3] = {.eltern = 2, .name = "qwen", .ws = MB, .privat = MB};
  auto m = messer();
  m.probe();
  q->p[2].user = 2.8;  // 70 % of 4 processors each
  q->p[3].user = 2.8;
  t += 1.0;
  auto [werte, teile] = m.probe();
  EXPECT_DOUBLE_EQ(teile["ki"]["cpu"].get<double>(), 100.0);
  EXPECT_DOUBLE_EQ(teile["app"]["cpu"].get<double>(), 0.0);
  EXPECT_DOUBLE_EQ(werte["cpu"].get<double>(), 100.0);
  EXPECT_EQ(teile.begin().key(), "app") << "the root comes first";
}

TEST_F(MesserTest, TheProcessTableFollowsChildrenAtRefreshesOnly) {
  auto m = messer();
  m.probe();
  q->p[5] = {.eltern = 1, .name = "ffmpeg", .ws = 10 * MB, .privat = MB, .user = 9.0};
  t += 1.0;
  EXPECT_FALSE(m.probe(false, 5.0).second.contains("helfer")) << "not seen before the next refresh";
  t += 4.0;
  auto [w, teile] = m.probe(false, 5.0);
  ASSERT_TRUE(teile.contains("helfer"));
  EXPECT_DOUBLE_EQ(teile["helfer"]["cpu"].get<double>(), 0.0) << "a new child's first percent";
  const int namen = q->namen_gelesen;
  t += 1.0;
  m.probe(true);
  EXPECT_EQ(q->namen_gelesen, namen) << "a known child is not read again";

  q->p[5].lesbar = false;  // ended
  t += 1.0;
  EXPECT_FALSE(m.probe().second.contains("helfer"));
  q->p.erase(5);
  q->p[6] = {.eltern = 1, .name = "whisper-server", .ws = MB};
  q->liste_faellt = true;
  t += 1.0;
  EXPECT_EQ(m.probe(true).second.size(), 1u) << "a failed listing leaves the root alone";
  q->liste_faellt = false;
  t += 1.0;
  EXPECT_TRUE(m.probe(true).second.contains("erkennung"));

  q->p[1].lesbar = false;
  q->p[6].lesbar = false;
  t += 1.0;
  auto [leer, keine] = m.probe();
  for (const char* g : {"ram", "reserviert", "cpu", "gpu", "vram"}) EXPECT_TRUE(leer[g].is_null()) << g;
  EXPECT_TRUE(keine.empty());
}

TEST_F(MesserTest, GraphicsValuesComeFromTheOwnPostingsOnly) {
  q->p[2] = {.eltern = 1, .name = "whisper-server", .ws = MB};
  auto g = std::make_shared<FakeGrafik>();
  g->lesung = {{"auslastung", Posten{{"pid_1_luid_0x1_phys_0_eng_0_engtype_3D", 20.0},
                                     {"pid_999_luid_0x1_phys_0_eng_0_engtype_3D", 90.0}}},
               {"speicher", std::nullopt}};
  auto m = messer(g);
  auto [w, teile] = m.probe();
  EXPECT_DOUBLE_EQ(w["gpu"].get<double>(), 20.0);
  EXPECT_DOUBLE_EQ(teile["app"]["gpu"].get<double>(), 20.0);
  EXPECT_DOUBLE_EQ(teile["erkennung"]["gpu"].get<double>(), 0.0) << "total known, no posting of its own";
  EXPECT_TRUE(w["vram"].is_null());
  EXPECT_TRUE(teile["app"]["vram"].is_null());

  g->lesung = {{"auslastung", Posten{}}};
  auto [w2, teile2] = m.probe();
  EXPECT_TRUE(w2["gpu"].is_null()) << "the counter said nothing";
  EXPECT_TRUE(teile2["app"]["gpu"].is_null());

  m.schliessen();
  EXPECT_TRUE(m.probe().first["gpu"].is_null());
}

TEST_F(MesserTest, CountersAreTriedOnceAndDroppedWhenUnavailable) {
  int gebaut = 0;
  auto g = std::make_shared<FakeGrafik>();
  g->an = false;
  Messer m(std::nullopt, {.ps = q, .grafik_fabrik = [&] {
                            ++gebaut;
                            return std::shared_ptr<Grafik>(g);
                          },
                          .uhr = [this] { return t; }});
  m.probe();
  m.probe();
  EXPECT_EQ(gebaut, 1);
  EXPECT_EQ(g->gelesen, 0);
}

TEST(VerbrauchMesser, GraphicsLoadCountsTheBusiestEngineType) {
  const std::map<int, std::string> eigene{{10, "app"}, {20, "erkennung"}, {30, "erkennung"}};
  Posten posten{{"pid_10_luid_0x0_phys_0_eng_0_engtype_3D", 20.0},  {"pid_10_luid_0x0_phys_0_eng_1_engtype_Copy", 5.0},
                {"pid_20_luid_0x0_phys_0_eng_0_engtype_3D", 30.0},  {"PID_20_LUID_0X0_ENG_2_ENGTYPE_COMPUTE", 60.0},
                {"pid_30_luid_0x0_phys_0_eng_0", 0.0},              {"pid_30_luid_0x0_phys_0_eng_0", -1.0},
                {"pid_40_luid_0x0_phys_0_eng_0_engtype_3D", 99.0}, {"kein_pid", 50.0}};
  auto z = gpu_zusammenfassen(posten, eigene);
  EXPECT_EQ(z.gesamt, 60.0);
  EXPECT_EQ(z.teile, (std::vector<std::pair<std::string, double>>{{"app", 20.0}, {"erkennung", 60.0}}));

  auto ohne_art = gpu_zusammenfassen({{"pid_10_x", 5.0}, {"pid_10_y", 7.0}}, eigene);
  EXPECT_EQ(ohne_art.gesamt, 12.0) << "counted together under sonstige";
  auto heiss = gpu_zusammenfassen({{"pid_20_engtype_3D", 70.0}, {"pid_30_engtype_3D", 70.0}}, eigene);
  EXPECT_EQ(heiss.gesamt, 100.0);
  EXPECT_EQ(heiss.teile.front().second, 100.0);
  EXPECT_EQ(gpu_zusammenfassen({{"pid_99_engtype_3D", 5.0}}, eigene).gesamt, 0.0);
  EXPECT_FALSE(gpu_zusammenfassen({}, eigene).gesamt.has_value());

  auto v = vram_zusammenfassen({{"pid_10_luid_a_phys_0", 1073741824.0}, {"pid_10_luid_b_phys_0", 1048576.0}}, eigene);
  EXPECT_EQ(v.gesamt, 1025.0);
  EXPECT_EQ(v.teile, (std::vector<std::pair<std::string, double>>{{"app", 1025.0}}));
}

// A performance data library in memory: what each function was asked and
// what the counter arrays hold.
struct FakePdh {
  std::map<std::string, std::vector<platform::pdh::PDH_FMT_COUNTERVALUE>> werte;
  std::map<std::string, std::vector<std::u16string>> namen;
  bool englisch = true;
  bool ohne_speicher = false;
  int offen = 0;
  int geschlossen = 0;
  std::vector<std::u16string> hinzugefuegt;

  std::shared_ptr<platform::pdh::Bibliothek> bibliothek() {
    using namespace platform::pdh;
    auto b = std::make_shared<Bibliothek>();
    static int query = 0;
    b->PdhOpenQueryW = [this](const char16_t*, std::uintptr_t, PDH_HQUERY* q) {
      ++offen;
      *q = &query;
      return ERROR_SUCCESS;
    };
    auto add = [this](PDH_HQUERY, const char16_t* pfad, std::uintptr_t, PDH_HCOUNTER* h) {
      hinzugefuegt.emplace_back(pfad);
      const bool speicher = std::u16string_view(pfad).find(u"Memory") != std::u16string_view::npos;
      if (speicher && ohne_speicher) return PDH_CSTATUS_NO_OBJECT;
      *h = reinterpret_cast<PDH_HCOUNTER>(static_cast<std::uintptr_t>(speicher ? 2 : 1));
      return ERROR_SUCCESS;
    };
    if (englisch) b->PdhAddEnglishCounterW = add;
    b->PdhAddCounterW = add;
    b->PdhCollectQueryData = [](PDH_HQUERY) { return ERROR_SUCCESS; };
    b->PdhGetFormattedCounterArrayW = [this](PDH_HCOUNTER h, DWORD, DWORD* groesse, DWORD* anzahl,
                                             PDH_FMT_COUNTERVALUE_ITEM_W* puffer) {
      const std::string k = reinterpret_cast<std::uintptr_t>(h) == 1 ? "auslastung" : "speicher";
      const auto& w = werte[k];
      const auto& n = namen[k];
      std::size_t noetig = w.size() * sizeof(PDH_FMT_COUNTERVALUE_ITEM_W);
      for (const auto& s : n) noetig += (s.size() + 1) * 2;
      *anzahl = static_cast<DWORD>(w.size());
      if (!puffer || *groesse < noetig) {
        *groesse = w.empty() ? 0 : static_cast<DWORD>(noetig);
        return PDH_MORE_DATA;
      }
      auto* text = reinterpret_cast<char16_t*>(puffer + w.size());
      for (std::size_t i = 0; i < w.size(); ++i) {
        std::memcpy(text, n[i].c_str(), (n[i].size() + 1) * 2);
        puffer[i] = {text, w[i]};
        text += n[i].size() + 1;
      }
      return ERROR_SUCCESS;
    };
    b->PdhCloseQuery = [this](PDH_HQUERY) {
      ++geschlossen;
      return ERROR_SUCCESS;
    };
    return b;
  }
};

TEST(VerbrauchMesser, CounterArraysAreReadWithTheirItemStatuses) {
  FakePdh pdh;
  pdh.englisch = false;
  pdh.werte["auslastung"] = {{0, 12.5}, {platform::pdh::PDH_CSTATUS_INVALID_DATA, 99.0}};
  pdh.namen["auslastung"] = {u"pid_7_eng_0_engtype_3D", u"pid_7_eng_1_engtype_Copy"};
  PdhProzessGrafik g([&] { return pdh.bibliothek(); });
  ASSERT_TRUE(g.verfuegbar()) << g.grund;
  EXPECT_EQ(pdh.hinzugefuegt.size(), 2u) << "the plain add function with the same paths";
  EXPECT_EQ(pdh.hinzugefuegt[0], u"\\GPU Engine(*)\\Utilization Percentage");
  const Lesung l = g.probe();
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0].first, "auslastung");
  EXPECT_EQ(l[0].second, (Posten{{"pid_7_eng_0_engtype_3D", 12.5}}));
  EXPECT_FALSE(l[1].second.has_value()) << "an array of no items";

  pdh.werte["speicher"] = {{5, 1.0}};
  pdh.namen["speicher"] = {u"pid_7"};
  EXPECT_EQ(g.probe()[1].second, Posten{}) << "items all invalid: an empty list";

  g.schliessen();
  g.schliessen();
  EXPECT_EQ(pdh.geschlossen, 1);
  EXPECT_TRUE(g.probe().empty());
  EXPECT_FALSE(g.verfuegbar());
}

TEST(VerbrauchMesser, CountersWithoutTheirSetsAreUnavailable) {
  FakePdh pdh;
  pdh.ohne_speicher = true;
  PdhProzessGrafik eins([&] { return pdh.bibliothek(); });
  EXPECT_TRUE(eins.verfuegbar());
  EXPECT_EQ(eins.probe().size(), 1u) << "only the counter that could be added";

  PdhProzessGrafik ohne([]() -> std::shared_ptr<platform::pdh::Bibliothek> { throw std::runtime_error("kein pdh"); });
  EXPECT_FALSE(ohne.verfuegbar());
  EXPECT_EQ(ohne.grund, "kein pdh");
  EXPECT_TRUE(ohne.probe().empty());

  platform::pdh::set_drm_quellen([] { return false; }, {});
  PdhProzessGrafik linux_ohne_geraet;
  platform::pdh::set_drm_quellen({}, {});
  EXPECT_FALSE(linux_ohne_geraet.verfuegbar());
  EXPECT_EQ(linux_ohne_geraet.grund, "Windows-Zaehler fuer Grafik fehlen");
}

TEST(VerbrauchMesser, TheDesktopsCountersReadTheOwnDrmClients) {
  const int ich = static_cast<int>(::getpid());
  double ns = 1e9;
  platform::pdh::set_drm_quellen([] { return true; }, [&](int pid) {
    if (pid != ich) return std::vector<std::string>{};
    const std::string klient = "drm-driver:\tamdgpu\ndrm-client-id:\t7\ndrm-engine-gfx:\t" +
                               std::to_string(static_cast<long long>(ns)) + " ns\ndrm-memory-vram:\t1048576 KiB\n";
    return std::vector<std::string>{klient, klient};  // one client behind two descriptors
  });
  PdhProzessGrafik g;
  ASSERT_TRUE(g.verfuegbar()) << g.grund;
  ns += 5e8;
  const Lesung l = g.probe();
  platform::pdh::set_drm_quellen({}, {});
  ASSERT_EQ(l.size(), 2u);
  const std::map<int, std::string> eigene{{ich, "app"}};
  ASSERT_TRUE(l[0].second.has_value());
  ASSERT_EQ(l[0].second->size(), 1u);
  EXPECT_NE(l[0].second->front().first.find("engtype_gfx"), std::string::npos);
  EXPECT_GT(gpu_zusammenfassen(*l[0].second, eigene).gesamt.value_or(0), 0.0);
  EXPECT_EQ(vram_zusammenfassen(*l[1].second, eigene).gesamt, 1024.0) << "one client counted once";
}

TEST(VerbrauchMesser, ARealChildCountsAsAHelper) {
  char programm[] = "/bin/sleep";
  char dauer[] = "30";
  char* argv[] = {programm, dauer, nullptr};
  pid_t kind = 0;
  ASSERT_EQ(posix_spawn(&kind, programm, nullptr, nullptr, argv, environ), 0);
  Messer m;
  auto [werte, teile] = m.probe();
  ::kill(kind, SIGKILL);
  ::waitpid(kind, nullptr, 0);
  EXPECT_GT(werte["ram"].get<double>(), 0.0);
  EXPECT_TRUE(teile.contains("app"));
  EXPECT_TRUE(teile.contains("helfer")) << teile.dump();
}

}  // namespace
}  // namespace quorvel::verbrauch_messer
