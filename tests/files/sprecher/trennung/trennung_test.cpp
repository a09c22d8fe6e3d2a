#include <sys/mman.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <thread>

#include "core/cancel_event.h"
#include "data_folders.h"
#include "files/sprecher/fehler.h"
#include "files/sprecher/modelle.h"
#include "files/sprecher/trennung/trennung.h"
#include "scoped_env.h"
#include "test_files.h"

namespace quorvel::sprecher::trennung {
namespace {

namespace fs = std::filesystem;
using fehler::SprecherFehler;

constexpr double TON_A = 300.0, TON_B = 1200.0;

// Amplitude of one frequency in a frame's span of samples.
double amplitude(const float* x, double hz) {
  struct Tafel {
    std::vector<double> c, s;
  };
  static const auto tafel = [](double f) {
    Tafel t;
    for (std::size_t i = 0; i < RAHMEN_LAENGE; ++i) {
      t.c.push_back(std::cos(2 * std::numbers::pi * f * static_cast<double>(i) / RATE));
      t.s.push_back(std::sin(2 * std::numbers::pi * f * static_cast<double>(i) / RATE));
    }
    return t;
  };
  static const Tafel a = tafel(TON_A), b = tafel(TON_B);
  const Tafel& t = hz == TON_A ? a : b;
  double re = 0, im = 0;
  for (std::size_t i = 0; i < RAHMEN_LAENGE; ++i) {
    re += x[i] * t.c[i];
    im += x[i] * t.s[i];
  }
  return 2 * std::hypot(re, im) / static_cast<double>(RAHMEN_LAENGE);
}

// A segmentation model by script: voice 0 where tone A sounds in a frame's
// span, voice 1 where tone B does, the class of both where both do.
struct Segmentierer : Netz {
  std::atomic<int>* laeufe = nullptr;
  std::vector<float>* gesehen = nullptr;
  std::string eingang() const override { return "x"; }
  std::vector<Tensor> laufen(const std::string&, const Tensor& ein) override {
    if (laeufe) ++*laeufe;
    if (gesehen && gesehen->empty()) *gesehen = ein.werte;
    const auto b = static_cast<std::size_t>(ein.form[0]);
    constexpr std::size_t R = 589;
    Tensor aus{{static_cast<std::int64_t>(b), R, 7}, std::vector<float>(b * R * 7, -10.0F)};
    for (std::size_t w = 0; w < b; ++w)
      for (std::size_t r = 0; r < R; ++r) {
        const float* span = ein.werte.data() + w * FENSTER + r * RAHMEN_VORSCHUB;
        const bool a = amplitude(span, TON_A) > 0.25;
        const bool bb = amplitude(span, TON_B) > 0.25;
        const int klasse = a && bb ? 4 : a ? 1 : bb ? 2 : 0;
        aus.werte[(w * R + r) * 7 + static_cast<std::size_t>(klasse)] = 0.0F;
      }
    return {aus};
  }
};

// A voice print by script: the loudest bands of the mean log-mel profile,
// so two tones give nearly orthogonal prints.
struct Abdrucker : Netz {
  std::string eingang() const override { return "feats"; }
  std::vector<Tensor> laufen(const std::string&, const Tensor& ein) override {
    const auto t = static_cast<std::size_t>(ein.form[1]);
    std::vector<double> mittel(80, 0.0);
    for (std::size_t b = 0; b < 80; ++b) {
      for (std::size_t i = 0; i < t; ++i) mittel[b] += ein.werte[i * 80 + b];
      mittel[b] /= static_cast<double>(t);
    }
    const double hoechst = *std::max_element(mittel.begin(), mittel.end());
    Tensor v{{1, 80}, std::vector<float>(80, 0.0F)};
    for (std::size_t b = 0; b < 80; ++b) v.werte[b] = static_cast<float>(std::exp(mittel[b] - hoechst));
    return {Tensor{{1, 3}, {1, 2, 3}}, v};  // the last output is the print
  }
};

std::vector<float> dialog() {
  std::vector<float> x(60 * RATE);
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i) / RATE;
    const bool a = t < 20 || (t >= 40 && t < 55);
    const bool b = (t >= 20 && t < 40) || t >= 50;
    x[i] = static_cast<float>((a ? 0.5 * std::sin(2 * std::numbers::pi * TON_A * t) : 0.0) +
                              (b ? 0.5 * std::sin(2 * std::numbers::pi * TON_B * t) : 0.0));
  }
  return x;
}

class SprecherEngine : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    ordner = work() / "modelle";
    fs::create_directories(ordner);
    for (const char* k : {"pyannote-seg-3.0", "wespeaker-resnet34"}) {
      const fs::path p = ordner / modelle::eintrag(k).datei;
      quorvel::testing::write_file(p, "");
      fs::resize_file(p, modelle::eintrag(k).groesse);
    }
  }
  EngineOptionen optionen(SitzungsFabrik f = {}) {
    EngineOptionen o;
    o.ordner = ordner.string();
    o.stimme = "wespeaker-resnet34";
    o.sitzung = f ? f : fabrik();
    return o;
  }
  SitzungsFabrik fabrik() {
    return [this](const std::string& p) -> std::unique_ptr<Netz> {
      ++geladen;
      if (p.ends_with(modelle::eintrag("pyannote-seg-3.0").datei)) {
        auto s = std::make_unique<Segmentierer>();
        s->laeufe = &seg_laeufe;
        s->gesehen = &gesehen;
        return s;
      }
      return std::make_unique<Abdrucker>();
    };
  }
  static std::string code_von(const std::function<void()>& f) {
    try {
      f();
    } catch (const SprecherFehler& e) {
      return e.code + (e.detail.empty() ? "" : "/" + e.detail);
    }
    return "ok";
  }
  fs::path ordner;
  std::atomic<int> geladen{0};
  std::atomic<int> seg_laeufe{0};
  std::vector<float> gesehen;
};

TEST_F(SprecherEngine, ATwoToneDialogueGivesTwoSpeakers) {
  Sprechertrennung t(optionen());
  const Ergebnis e = t.trenne(dialog());
  EXPECT_EQ(e.anzahl, 2);
  EXPECT_EQ(e.modell, "pyannote-seg-3.0+wespeaker-resnet34");
  EXPECT_DOUBLE_EQ(e.dauer_s, 60.0);
  EXPECT_GT(e.rechenzeit_s, 0.0);
  // S1 is the first talker; each boundary within 0.1 s.
  const std::vector<Segment> erwartet = {{0, 20, "S1"}, {20, 40, "S2"}, {40, 55, "S1"}, {50, 60, "S2"}};
  ASSERT_EQ(e.segmente.size(), erwartet.size()) << e.als_liste();
  for (std::size_t i = 0; i < erwartet.size(); ++i) {
    EXPECT_NEAR(e.segmente[i].start, erwartet[i].start, 0.1) << i;
    EXPECT_NEAR(e.segmente[i].ende, erwartet[i].ende, 0.1) << i;
    EXPECT_EQ(e.segmente[i].sprecher, erwartet[i].sprecher) << i;
  }
  LaufOptionen eins;
  eins.anzahl = 1;
  const Ergebnis f = t.trenne(dialog(), eins);
  EXPECT_EQ(f.anzahl, 1);
  EXPECT_EQ(geladen, 2);  // loaded once for both runs
}

TEST_F(SprecherEngine, InputChecks) {
  Sprechertrennung t(optionen());
  core::CancelEvent gesetzt;
  gesetzt.set();
  struct Fall {
    std::size_t samples;
    std::optional<double> anzahl;
    bool abbruch;
    const char* code;
  } faelle[] = {
      {0, std::nullopt, false, "zu_kurz"},     {4799, std::nullopt, false, "zu_kurz"},
      {4799, std::nullopt, true, "zu_kurz"},   {16000, 0.0, false, "rechnen/anzahl"},
      {16000, 9.0, false, "rechnen/anzahl"},   {100, 9.0, false, "rechnen/anzahl"},
      {16000, std::nullopt, true, "abgebrochen"},
  };
  for (const auto& f : faelle) {
    LaufOptionen o;
    o.anzahl = f.anzahl;
    o.abbrechen = f.abbruch ? &gesetzt : nullptr;
    EXPECT_EQ(code_von([&] { t.trenne(std::vector<float>(f.samples, 0.1F), o); }), f.code) << f.samples;
  }
  EXPECT_EQ(geladen, 0);
  for (const double a : {1.0, 8.0, 2.9}) {
    LaufOptionen o;
    o.anzahl = a;
    EXPECT_EQ(code_von([&] { t.trenne(std::vector<float>(4800, 0.1F), o); }), "ok") << a;
  }
}

TEST_F(SprecherEngine, MoreThanThreeHoursIsRefusedBeforeAnyRead) {
  const std::size_t n = MAX_DAUER_S * RATE + 1;
  // Reserved, never touched: the check comes before any sample is read.
  void* p = ::mmap(nullptr, n * sizeof(float), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(p, MAP_FAILED);
  Sprechertrennung t(optionen());
  EXPECT_EQ(code_von([&] { t.trenne(std::span<const float>(static_cast<const float*>(p), n)); }), "zu_gross");
  ::munmap(p, n * sizeof(float));
}

TEST_F(SprecherEngine, OnlyNonFiniteSamplesAreRepaired) {
  Sprechertrennung t(optionen());
  std::vector<float> x(4800, 0.0F);
  x[1] = 3.0F;
  t.trenne(x);
  EXPECT_EQ(gesehen[1], 3.0F);
  gesehen.clear();
  x[2] = std::nanf("");
  x[3] = -std::numeric_limits<float>::infinity();
  t.trenne(x);
  EXPECT_EQ(gesehen[1], 1.0F);
  EXPECT_EQ(gesehen[2], 0.0F);
  EXPECT_EQ(gesehen[3], -1.0F);
}

TEST_F(SprecherEngine, ModelFailuresCarryTheirCodes) {
  EXPECT_EQ(code_von([&] {
              EngineOptionen o = optionen();
              o.stimme = "pyannote-seg-3.0";
              Sprechertrennung t(o);
            }),
            "modell_fehlt/pyannote-seg-3.0");
  EXPECT_EQ(code_von([&] {
              EngineOptionen o = optionen();
              o.stimme = "gibtsnicht";
              Sprechertrennung t(o);
            }),
            "modell_fehlt/gibtsnicht");
  // The own model is the only one missing, then both are.
  const quorvel::testing::EnvRestore env({std::string(modelle::UMGEBUNG)});
  ::setenv(std::string(modelle::UMGEBUNG).c_str(), ordner.string().c_str(), 1);
  EngineOptionen eigen = optionen();
  eigen.stimme = "eigenes";
  Sprechertrennung te(eigen);
  EXPECT_FALSE(te.bereit());
  EXPECT_EQ(code_von([&] { te.trenne(std::vector<float>(4800)); }), "eigenes_fehlt");
  fs::remove(ordner / modelle::eintrag("pyannote-seg-3.0").datei);
  EXPECT_EQ(code_von([&] { te.trenne(std::vector<float>(4800)); }), "modell_fehlt");
  EXPECT_EQ(geladen, 0);
}

TEST_F(SprecherEngine, AFactoryOutOfMemoryDropsBothModels) {
  bool knapp = true;
  std::vector<std::string> pfade;
  const SitzungsFabrik f = [&](const std::string& p) -> std::unique_ptr<Netz> {
    pfade.push_back(p);
    if (p.ends_with(modelle::eintrag("wespeaker-resnet34").datei) && knapp) throw std::bad_alloc();
    return fabrik()(p);
  };
  Sprechertrennung t(optionen(f));
  EXPECT_EQ(code_von([&] { t.trenne(std::vector<float>(4800)); }).substr(0, 8), "speicher");
  ASSERT_EQ(pfade.size(), 2U);
  knapp = false;
  EXPECT_EQ(code_von([&] { t.trenne(std::vector<float>(4800)); }), "ok");
  EXPECT_EQ(pfade.size(), 4U);  // the segmentation model was loaded again
  t.schliessen();
  t.schliessen();
  t.trenne(std::vector<float>(4800));
  EXPECT_EQ(pfade.size(), 6U);
}

TEST_F(SprecherEngine, DictationHasPriorityAndCancelEndsTheRest) {
  Sprechertrennung t(optionen());
  int fragen = 0;
  LaufOptionen o;
  o.diktat_aktiv = [&] { return ++fragen <= 2; };
  EXPECT_EQ(code_von([&] { t.trenne(std::vector<float>(4800), o); }), "ok");
  EXPECT_GT(fragen, 2);
  o.diktat_aktiv = []() -> bool { throw std::runtime_error("kaputt"); };
  EXPECT_EQ(code_von([&] { t.trenne(std::vector<float>(4800), o); }), "ok");
  core::CancelEvent abbruch;
  o.abbrechen = &abbruch;
  o.diktat_aktiv = [&] {
    abbruch.set();
    return true;
  };
  EXPECT_EQ(code_von([&] { t.trenne(std::vector<float>(4800), o); }), "abgebrochen");
}

TEST_F(SprecherEngine, ProgressStaysInRangeAndEndsFinished) {
  Sprechertrennung t(optionen());
  std::vector<std::pair<double, std::string>> meldungen;
  LaufOptionen o;
  o.fortschritt = [&](double a, std::string_view p) {
    meldungen.emplace_back(a, std::string(p));
    throw std::runtime_error("Anzeige kaputt");
  };
  t.trenne(dialog(), o);
  ASSERT_GE(meldungen.size(), 4U);
  EXPECT_EQ(meldungen.front().second, "sprache");
  EXPECT_EQ(meldungen.back(), (std::pair<double, std::string>{1.0, "fertig"}));
  for (std::size_t i = 1; i < meldungen.size(); ++i) EXPECT_GE(meldungen[i].first, meldungen[i - 1].first);
  for (const auto& [a, p] : meldungen) {
    EXPECT_GE(a, 0.0);
    EXPECT_LE(a, 1.0);
  }
}

// One separation at a time in the process: a second engine's run waits for
// the first, and a caller that waits can be cancelled.
TEST_F(SprecherEngine, ASecondEngineWaitsOnTheLock) {
  Sprechertrennung erste(optionen());
  Sprechertrennung zweite(optionen());
  core::CancelEvent laeuft, frei;
  LaufOptionen halten;
  halten.diktat_aktiv = [&] {
    laeuft.set();
    return !frei.is_set();
  };
  std::thread a([&] { erste.trenne(std::vector<float>(4800), halten); });
  ASSERT_TRUE(laeuft.wait_for(std::chrono::seconds(60)));
  std::atomic<bool> fertig{false};
  std::string zweit_code;
  std::thread b([&] {
    zweit_code = code_von([&] { zweite.trenne(std::vector<float>(10)); });
    fertig = true;
  });
  core::CancelEvent abbruch;
  LaufOptionen abbrechbar;
  abbrechbar.abbrechen = &abbruch;
  std::string dritt_code;
  std::thread c([&] { dritt_code = code_von([&] { zweite.trenne(std::vector<float>(4800), abbrechbar); }); });
  abbruch.set();
  c.join();
  EXPECT_EQ(dritt_code, "abgebrochen");
  EXPECT_FALSE(fertig);
  frei.set();
  a.join();
  b.join();
  EXPECT_EQ(zweit_code, "zu_kurz");
}

TEST_F(SprecherEngine, ThreadsAndIdentity) {
  EngineOptionen o = optionen();
  o.faeden = 0;
  EXPECT_EQ(Sprechertrennung(o).faeden(), _standard_faeden());
  o.faeden = 3;
  EXPECT_EQ(Sprechertrennung(o).faeden(), 3);
  EXPECT_GE(_standard_faeden(), 1);
  EXPECT_LE(_standard_faeden(), 4);
  EXPECT_TRUE(Sprechertrennung(optionen()).bereit());
}

TEST_F(SprecherEngine, TheAssemblyOfNothingIsEmpty) {
  Sprechertrennung t(optionen());
  Vorarbeit vor;
  vor.dauer_s = 7.5;
  const Ergebnis e = t._zusammensetzen(vor, std::nullopt);
  EXPECT_TRUE(e.segmente.empty());
  EXPECT_EQ(e.anzahl, 0);
  EXPECT_EQ(e.dauer_s, 7.5);
  EXPECT_EQ(e.rechenzeit_s, 0.0);
  EXPECT_EQ(Sprechertrennung::_kleine_aufloesen({{1, 0}, {0, 1}}, {0, 1}, {0, 0}, 0.05),
            (std::vector<std::int64_t>{0, 1}));
  EXPECT_EQ(Sprechertrennung::_kleine_aufloesen({{1, 0}, {0.9F, 0.1F}, {0, 1}}, {0, 1, 2}, {10, 0.1, 10}, 0.05),
            (std::vector<std::int64_t>{0, 0, 1}));
}

// The ONNX Runtime path with generated models of the published shapes.
TEST_F(SprecherEngine, RunsOnOnnxRuntime) {
  const fs::path modelle_dir = QUORVEL_TEST_MODELS;
  const quorvel::testing::EnvRestore env({std::string(modelle::UMGEBUNG)});
  ::setenv(std::string(modelle::UMGEBUNG).c_str(), ordner.string().c_str(), 1);
  const fs::path seg = ordner / modelle::eintrag("pyannote-seg-3.0").datei;
  fs::remove(seg);
  fs::copy_file(modelle_dir / "sprecher-seg.onnx", seg);
  modelle::Katalog k = modelle::MODELLE();
  k[0].second.groesse = fs::file_size(seg);
  modelle::katalog_fuer_tests(k);
  ASSERT_TRUE(modelle::eigenes_setzen((modelle_dir / "sprecher-eigen-ohne-meta.onnx").string()).first);
  EngineOptionen o;
  o.ordner = ordner.string();
  o.stimme = "eigenes";
  o.faeden = 1;
  Sprechertrennung t(o);
  ASSERT_TRUE(t.bereit());
  std::vector<float> rauschen(12 * RATE);
  for (std::size_t i = 0; i < rauschen.size(); ++i) rauschen[i] = 0.3F * std::sin(static_cast<float>(i) * 0.37F);
  const Ergebnis e = t.trenne(rauschen);
  EXPECT_EQ(e.modell, "pyannote-seg-3.0+eigenes");
  EXPECT_DOUBLE_EQ(e.dauer_s, 12.0);
  modelle::katalog_fuer_tests(std::nullopt);
}

}  // namespace
}  // namespace quorvel::sprecher::trennung

namespace quorvel::sprecher::trennung {
namespace {

// One window of 40 frames; each local voice given by the frames where it
// speaks, with a voice print per voice.
Vorarbeit eine_fenster(const std::vector<std::pair<int, int>>& stimme0, const std::vector<std::pair<int, int>>& stimme1,
                       std::vector<std::vector<float>> abdruecke) {
  Vorarbeit v;
  v.r_fenster = 40;
  v.starts = {0};
  std::vector<float> a(40 * 3, 0.0F);
  for (const auto& [k, laeufe] : {std::pair{0, stimme0}, std::pair{1, stimme1}})
    for (const auto& [von, bis] : laeufe)
      for (int r = von; r < bis; ++r) a[static_cast<std::size_t>(r * 3 + k)] = 1.0F;
  v.aktiv_l = {a};
  v.weich_l = {a};
  v.abdruecke = std::move(abdruecke);
  for (std::size_t i = 0; i < v.abdruecke.size(); ++i) {
    v.herkunft.emplace_back(0, static_cast<int>(i));
    v.dauer_l.push_back(1.0);
  }
  v.dauer_s = 40 * 0.016875 + 0.1;
  return v;
}

// The assembly's edges: names by first appearance, one speaker never
// doubled, gaps bridged only below the setting, short pieces dropped.
TEST(SprecherZusammensetzen, Edges) {
  EngineOptionen o;
  o.sitzung = [](const std::string&) -> std::unique_ptr<Netz> { return nullptr; };
  Sprechertrennung t(o);
  Einstellungen e;
  e.min_segment_s = 0.1;
  t.einstellungen_setzen(e);
  const double rs = 0.016875, mitte = 0.03096875;
  auto zeit = [&](int frame) { return std::max(0.0, frame * rs + mitte - rs / 2); };

  // Voice 1 speaks first: it is S1.
  const Ergebnis zwei = t._zusammensetzen(eine_fenster({{20, 40}}, {{0, 20}}, {{1, 0}, {0, 1}}), std::nullopt);
  ASSERT_EQ(zwei.segmente.size(), 2U);
  EXPECT_EQ(zwei.anzahl, 2);
  EXPECT_EQ(zwei.segmente[0].sprecher, "S1");
  EXPECT_NEAR(zwei.segmente[0].ende, zeit(20), 0.0006);
  EXPECT_EQ(zwei.segmente[1].sprecher, "S2");

  // Identical prints are one speaker: both voices at once give one.
  const Ergebnis eins = t._zusammensetzen(eine_fenster({{0, 40}}, {{0, 40}}, {{1, 0}, {1, 0}}), std::nullopt);
  EXPECT_EQ(eins.anzahl, 1);
  EXPECT_EQ(eins.segmente.size(), 1U);

  // A gap of ten frames (0.16875 s): bridged only by a longer setting.
  for (const auto& [luecke, stuecke] : {std::pair{0.1687, 2U}, std::pair{0.1688, 1U}}) {
    e.luecke_s = luecke;
    t.einstellungen_setzen(e);
    const Ergebnis g = t._zusammensetzen(eine_fenster({{0, 15}, {25, 40}}, {}, {{1, 0}}), std::nullopt);
    EXPECT_EQ(g.segmente.size(), stuecke) << luecke;
  }
  // A piece of five frames (0.084 s) is shorter than the minimum.
  e.luecke_s = 0.0;
  t.einstellungen_setzen(e);
  const Ergebnis kurz = t._zusammensetzen(eine_fenster({{0, 5}, {20, 40}}, {}, {{1, 0}}), std::nullopt);
  ASSERT_EQ(kurz.segmente.size(), 1U);
  EXPECT_NEAR(kurz.segmente[0].start, zeit(20), 0.0006);
}

}  // namespace
}  // namespace quorvel::sprecher::trennung
