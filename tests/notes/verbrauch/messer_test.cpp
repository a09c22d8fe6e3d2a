#include "notes/verbrauch/messer.h"

#include <gtest/gtest.h>

#include "fake_quelle.h"
#include "notes/verbrauch/prozesse.h"
#include "notes/verbrauch/titel_stand.h"

namespace quorvel::sprachnotizen::verbrauch {
namespace {

using testing::FakeQuelle;
constexpr Pid ICH = 100, HAUPT = 200, WECK = 300;
constexpr double GIB = 1073741824.0;

class MesserTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeQuelle> quelle = std::make_shared<FakeQuelle>();
  std::shared_ptr<Prozesse> prozesse = std::make_shared<Prozesse>();
  double jetzt = 1000.0;
  std::shared_ptr<TitelKiStand> titel = std::make_shared<TitelKiStand>([this] { return jetzt; });
  int ollama_fragen = 0;
  std::function<std::optional<std::vector<ModellEintrag>>()> ollama_antwort = [] {
    return std::optional<std::vector<ModellEintrag>>{};
  };

  Messer bauen(bool mit_modellen = true) {
    MesserOptionen o;
    o.uhr = [this] { return jetzt; };
    o.wanduhr = [] { return 1.7e9; };
    o.eigene_pid = ICH;
    if (mit_modellen) {
      o.modelle = [this](const std::string& adresse, const std::function<bool()>&) {
        EXPECT_EQ(adresse, "http://127.0.0.1:11434");
        ++ollama_fragen;
        return ollama_antwort();
      };
    }
    return Messer(quelle, prozesse, titel, o);
  }
  void setze(Pid pid, double cpu_s, double ram = 0, std::uint64_t start = 1) {
    quelle->prozesse[pid] = {cpu_s, ram, ram / 2, start};
  }
};

TEST_F(MesserTest, FirstSampleHasNoLoadsAndTheAppComesFirst) {
  setze(ICH, 5.0, 1000);
  auto m = bauen();
  quelle->pc = {10.0, 20.0};
  const Probe p = m.messen();
  EXPECT_EQ(p.unix, 1.7e9);
  EXPECT_EQ(p.sek, 1000.0);
  EXPECT_FALSE(p.pc_cpu);
  EXPECT_EQ(p.ram_gesamt, 16LL << 30);
  EXPECT_EQ(p.teile[APP], (Werte{1000, 500, 0.0, std::nullopt, std::nullopt}));
  EXPECT_EQ(p.aktiv, (std::array<bool, 4>{true, false, false, false}));
  EXPECT_FALSE(p.gesamt.gpu);
  EXPECT_FALSE(p.gesamt.vram);
  EXPECT_EQ(quelle->zuletzt_gefragt, std::set<Pid>{ICH});
}

TEST_F(MesserTest, CpuShareOfTheWholePc) {
  const struct {
    double vorher_s, nachher_s, abstand, cpu;
  } faelle[] = {
      {0.0, 2.0, 1.0, 25.0},    // 2 s in 1 s on 8 cores
      {10.0, 9.0, 1.0, 0.0},    // going back
      {0.0, 100.0, 1.0, 100.0}, // capped
      {0.0, 2.0, 0.0, 0.0},     // no time passed
  };
  for (const auto& f : faelle) {
    auto m = bauen();
    setze(ICH, f.vorher_s);
    m.messen();
    setze(ICH, f.nachher_s);
    jetzt += f.abstand;
    EXPECT_EQ(m.messen().teile[APP].cpu, f.cpu) << f.vorher_s << " -> " << f.nachher_s;
  }
}

TEST_F(MesserTest, ANewProcessUnderTheSameIdStartsWithoutAReading) {
  auto m = bauen();
  setze(ICH, 1.0);
  setze(HAUPT, 50.0, 0, 1);
  prozesse->anmelden("haupt", GROSSES, [] { return HAUPT; });
  m.messen();
  setze(HAUPT, 52.0, 0, 2);
  jetzt += 1.0;
  EXPECT_EQ(m.messen().teile[GROSSES].cpu, 0.0);
  setze(HAUPT, 54.0, 0, 2);
  jetzt += 1.0;
  EXPECT_EQ(m.messen().teile[GROSSES].cpu, 25.0);
}

TEST_F(MesserTest, AnUnmeasurableProcessKeepsItsReading) {
  auto m = bauen();
  setze(ICH, 0.0);
  setze(HAUPT, 10.0, 64);
  prozesse->anmelden("haupt", GROSSES, [] { return HAUPT; });
  m.messen();
  quelle->prozesse.erase(HAUPT);
  jetzt += 1.0;
  const Probe aus = m.messen();
  EXPECT_FALSE(aus.aktiv[GROSSES]);
  EXPECT_EQ(aus.teile[GROSSES], Werte{});
  setze(HAUPT, 14.0, 64);
  jetzt += 1.0;
  EXPECT_EQ(m.messen().teile[GROSSES].cpu, 25.0) << "4 s over 2 s on 8 cores";
}

TEST_F(MesserTest, GpuIsAskedEveryFiveSecondsOrAtEverySampleOfADictation) {
  auto m = bauen();
  setze(ICH, 0.0);
  for (int s = 0; s <= 10; ++s) {
    m.messen();
    jetzt += 1.0;
  }
  EXPECT_EQ(quelle->gpu_fragen, 3) << "at 0, 5 and 10 s";
  for (int i = 0; i < 3; ++i) m.messen(true);
  EXPECT_EQ(quelle->gpu_fragen, 6);
}

TEST_F(MesserTest, GpuPerProcessCappedWhileTheTotalIsNot) {
  auto m = bauen();
  setze(ICH, 0.0);
  setze(HAUPT, 0.0);
  setze(WECK, 0.0);
  prozesse->anmelden("haupt", GROSSES, [] { return HAUPT; });
  prozesse->anmelden("weck", WECKWORT, [] { return WECK; });
  quelle->gpu_antwort = GpuAntwort{{{HAUPT, 130.0}, {WECK, 60.0}}, {{HAUPT, 5.0}}};
  const Probe p = m.messen();
  EXPECT_EQ(p.teile[GROSSES].gpu, 100.0);
  EXPECT_EQ(p.teile[WECKWORT].gpu, 60.0);
  EXPECT_EQ(p.teile[WECKWORT].vram, 0.0);
  EXPECT_EQ(p.teile[APP].gpu, 0.0);
  EXPECT_EQ(p.gesamt.gpu, 160.0);
  EXPECT_EQ(p.gesamt.vram, 5.0);
}

TEST_F(MesserTest, TitleModelBookedFromOllamaAtMostEveryFiveSeconds) {
  auto m = bauen();
  setze(ICH, 0.0);
  ollama_antwort = [] {
    return std::optional<std::vector<ModellEintrag>>{{{"fremd:7b", int64_t(9) << 30, 0},
                                                      {"Qwen2.5:3b", int64_t(4) << 30, int64_t(3) << 30}}};
  };
  Probe p = m.messen();
  EXPECT_FALSE(p.aktiv[TITEL]) << "not counting yet";
  EXPECT_EQ(ollama_fragen, 0);

  titel->einstellen(TitelModell{"http://127.0.0.1:11434", "qwen2.5:3b"});
  titel->genutzt();
  p = m.messen();
  EXPECT_TRUE(p.aktiv[TITEL]);
  EXPECT_EQ(p.teile[TITEL], (Werte{GIB, GIB, 0.0, std::nullopt, 3 * GIB}));
  EXPECT_FALSE(p.gesamt.gpu);
  EXPECT_EQ(p.gesamt.vram, 3 * GIB) << "the title model's graphics memory comes from Ollama";
  jetzt += 4.9;
  m.messen();
  EXPECT_EQ(ollama_fragen, 1);
  jetzt += 0.1;
  m.messen();
  EXPECT_EQ(ollama_fragen, 2);

  ollama_antwort = [] { return std::optional<std::vector<ModellEintrag>>{{{"qwen2.5:3b", 10, 20}}}; };
  jetzt += 5.0;
  EXPECT_EQ(m.messen().teile[TITEL].ram, 0.0) << "more graphics memory than size";
}

TEST_F(MesserTest, AMalformedOllamaAnswerCountsAsNoneAndSamplingGoesOn) {
  auto m = bauen();
  setze(ICH, 0.0);
  titel->einstellen(TitelModell{"http://127.0.0.1:11434", "x"});
  titel->genutzt();
  ollama_antwort = []() -> std::optional<std::vector<ModellEintrag>> { throw std::runtime_error("size kein Wert"); };
  const Probe p = m.messen();
  EXPECT_FALSE(p.aktiv[TITEL]);
  EXPECT_TRUE(p.aktiv[APP]);
  jetzt += 1.0;
  m.messen();
  EXPECT_EQ(ollama_fragen, 1) << "the failed answer is kept for the usual spacing";
}

TEST_F(MesserTest, WholePcLoad) {
  auto m = bauen();
  setze(ICH, 0.0);
  quelle->pc = {0.0, 0.0};
  EXPECT_FALSE(m.messen().pc_cpu);
  quelle->pc = {0.6, 4.0};
  EXPECT_DOUBLE_EQ(*m.messen().pc_cpu, 85.0);
  EXPECT_FALSE(m.messen().pc_cpu) << "not advancing";
  quelle->pc = {0.0, 3.0};
  EXPECT_FALSE(m.messen().pc_cpu) << "going back";
  quelle->pc_wirft = true;
  EXPECT_FALSE(m.messen().pc_cpu);
  quelle->pc_wirft = false;
  quelle->pc = {0.0, 4.0};
  EXPECT_EQ(m.messen().pc_cpu, 100.0) << "compared with the last good reading";
}

TEST_F(MesserTest, ASourceFailureEndsTheCallWithoutASample) {
  auto m = bauen();
  quelle->wirft = true;
  EXPECT_THROW(m.messen(), std::runtime_error);
  quelle->wirft = false;
  EXPECT_NO_THROW(m.messen());
}

}  // namespace
}  // namespace quorvel::sprachnotizen::verbrauch
