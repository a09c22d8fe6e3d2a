#include "files/tonwerk/ocr_erkenner.h"

#include "files/konverter/fehler.h"
#include "files/tonwerk/ocr_bild.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "../medien/proben.h"
#include "ci_pflicht.h"
#include "core/paths.h"
#include "core/paths_shared.h"
#include "data_folders.h"
#include "dictation/audio/stimmerkenner.h"
#include "scoped_env.h"

namespace quorvel::tonwerk::ocr {
namespace {

namespace fs = std::filesystem;
using konverter::fehler::Abbruch;
using konverter::fehler::KonverterAbbruch;
using konverter::ziele_tonwerk::OcrNichtBereit;

TEST(OcrZeilen, MarginsWidthsUprightAndSteps) {
  EXPECT_EQ(raender(25), (std::pair<int, int>{4, 2}));
  EXPECT_EQ(raender(50), (std::pair<int, int>{9, 5}));
  EXPECT_EQ(raender(10), (std::pair<int, int>{2, 1}));
  EXPECT_TRUE(aufrecht_stellen(27, 41));
  EXPECT_FALSE(aufrecht_stellen(20, 40));
  EXPECT_EQ(zeilenbreite(41, 27), 73);
  EXPECT_EQ(zeilenbreite(2, 48), 8);
  EXPECT_EQ(zeilenbreite(10, 48), 10);
  EXPECT_EQ(zeilenbreite(5000, 48), 3200);
  EXPECT_EQ(schritte_fuer(50, 100, 400), 12);
  EXPECT_EQ(schritte_fuer(50, 400, 400), 50);
  EXPECT_EQ(schritte_fuer(50, 1, 400), 1);
}

// A detector that marks fixed rectangles of its input as text and a line
// reader that spells "ab" for every line; both count their runs.
struct Attrappe {
  std::vector<std::array<double, 4>> flaechen;  // shares of the input: x0, y0, x1, y1
  int det_laeufe = 0, rec_laeufe = 0, gebaut = 0;
  std::vector<std::string> pfade;
  std::function<void()> bei_rec;
  bool det_wirft = false;

  struct Det : Sitzung {
    Attrappe* a;
    std::vector<Tensor> laufe(const Tensor& t) override {
      ++a->det_laeufe;
      if (a->det_wirft) throw std::runtime_error("kaputt");
      const auto h = t.form[2], w = t.form[3];
      Tensor o{{1, 1, h, w}, std::vector<float>(static_cast<std::size_t>(h * w), 0.0F)};
      for (const auto& f : a->flaechen)
        for (auto y = static_cast<std::int64_t>(f[1] * h); y < static_cast<std::int64_t>(f[3] * h); ++y)
          for (auto x = static_cast<std::int64_t>(f[0] * w); x < static_cast<std::int64_t>(f[2] * w); ++x)
            o.daten[static_cast<std::size_t>(y * w + x)] = 0.9F;
      return {o};
    }
  };
  struct Rec : Sitzung {
    Attrappe* a;
    std::vector<Tensor> laufe(const Tensor& t) override {
      ++a->rec_laeufe;
      if (a->bei_rec) a->bei_rec();
      const std::int64_t n = t.form[0], T = 8, C = 4;
      Tensor o{{n, T, C}, std::vector<float>(static_cast<std::size_t>(n * T * C), 0.0F)};
      const int klassen[8] = {1, 2, 0, 0, 0, 0, 0, 0};  // "ab" in the first steps
      for (std::int64_t j = 0; j < n; ++j)
        for (std::int64_t s = 0; s < T; ++s) o.daten[static_cast<std::size_t>((j * T + s) * C + klassen[s])] = 0.8F;
      return {o};
    }
  };
  SitzungsFabrik fabrik() {
    return [this](const std::string& p) -> std::shared_ptr<Sitzung> {
      ++gebaut;
      pfade.push_back(p);
      if (p.ends_with("det.onnx")) {
        auto d = std::make_shared<Det>();
        d->a = this;
        return d;
      }
      auto r = std::make_shared<Rec>();
      r->a = this;
      return r;
    };
  }
};

class OcrErkenner : public ::testing::Test {
 protected:
  fs::path d = testing::fresh_directory("ocr_erkenner");
  fs::path modelle = d / "modelle";
  Abbruch abbruch;
  std::vector<double> werte;
  std::function<void(double)> fort = [this](double v) { werte.push_back(v); };

  void SetUp() override {
    fs::create_directories(modelle);
    std::ofstream(modelle / "det.onnx") << "x";
    std::ofstream(modelle / "rec.onnx") << "x";
    std::ofstream(modelle / "dict.txt") << "a\nb\n";
  }
  fs::path seite() {
    return testing::medien_proben::machen(d, "seite.png",
                                          {"-f", "lavfi", "-i", "color=white:s=400x300", "-frames:v", "1"});
  }
};

TEST_F(OcrErkenner, PresenceNeedsThreeRegularFiles) {
  EXPECT_TRUE(vorhanden(modelle));
  std::ofstream(modelle / "dict.txt", std::ios::trunc).flush();
  EXPECT_TRUE(vorhanden(modelle));  // an empty dictionary counts
  fs::remove(modelle / "rec.onnx");
  EXPECT_FALSE(vorhanden(modelle));
  fs::create_directory(modelle / "rec.onnx");
  EXPECT_FALSE(vorhanden(modelle));
  EXPECT_EQ(Texterkenner(modelle, 0).faeden(), 1);
  EXPECT_EQ(Texterkenner(modelle, -3).faeden(), 1);
}

TEST_F(OcrErkenner, FolderFromTheEnvironment) {
  const char* vorher = std::getenv("QUORVEL_TONWERK_OCR");
  const std::string alt = vorher ? vorher : "";
  ::setenv("QUORVEL_TONWERK_OCR", modelle.c_str(), 1);
  EXPECT_EQ(ocr_ordner(), modelle);
  EXPECT_TRUE(konverter::ziele_tonwerk::standard_dienste().ocr_da());
  ::setenv("QUORVEL_TONWERK_OCR", ("  " + modelle.string() + " ").c_str(), 1);
  EXPECT_EQ(ocr_ordner(), modelle);
  fs::remove(modelle / "dict.txt");
  EXPECT_FALSE(ocr_da());
  std::ofstream(modelle / "dict.txt") << "a\n";
  EXPECT_TRUE(ocr_da());
  for (const char* leer : {"", "   "}) {
    ::setenv("QUORVEL_TONWERK_OCR", leer, 1);
    EXPECT_EQ(ocr_ordner().filename(), "tonwerk-ocr");
    EXPECT_EQ(ocr_ordner().parent_path().filename(), "models");
  }
  if (vorher)
    ::setenv("QUORVEL_TONWERK_OCR", alt.c_str(), 1);
  else
    ::unsetenv("QUORVEL_TONWERK_OCR");
}

// Both model folders follow one scheme: the variable trimmed when anything
// is left, else the default under the data root; neither is looked at.
TEST_F(OcrErkenner, BothFoldersFromTheirVariables) {
  testing::EnvRestore zurueck({"QUORVEL_TONWERK_OCR", "QUORVEL_DOLMETSCHER_MODELLE"});
  struct Fall {
    const char* variable;
    std::filesystem::path (*ordner)();
    const char* standard;
  };
  for (const Fall& f : {Fall{"QUORVEL_TONWERK_OCR", ocr_ordner, "tonwerk-ocr"},
                        Fall{"QUORVEL_DOLMETSCHER_MODELLE", dolmetscher_ordner, "dolmetscher"}}) {
    SCOPED_TRACE(f.variable);
    const fs::path standard = paths::data_root() / "models" / f.standard;
    ::unsetenv(f.variable);
    EXPECT_EQ(f.ordner(), standard);
    for (const char* leer : {"", "   ", "\t\n"}) {
      ::setenv(f.variable, leer, 1);
      EXPECT_EQ(f.ordner(), standard);
    }
    ::setenv(f.variable, " \tgibt es nicht/  mit Leerzeichen \n", 1);
    EXPECT_EQ(f.ordner(), fs::path("gibt es nicht/  mit Leerzeichen"));
    ::setenv(f.variable, "relativ/../x", 1);
    EXPECT_EQ(f.ordner(), fs::path("relativ/../x")) << "returned as given, not normalised";
  }
}

// Without a data root the folder raises and the presence check says absent.
TEST_F(OcrErkenner, NoDataRootMeansAbsent) {
  testing::EnvRestore zurueck({"QUORVEL_TONWERK_OCR", "LOCALAPPDATA", "APPDATA", "USERPROFILE", "HOME"});
  ::unsetenv("QUORVEL_TONWERK_OCR");
  ::unsetenv("LOCALAPPDATA");
  ::unsetenv("APPDATA");
  ::unsetenv("USERPROFILE");
  ::setenv("HOME", "/un//brauchbar", 1);
  paths::set_frozen_for_tests(true);
  paths::nutzerordner_vergessen();
  ::testing::internal::CaptureStderr();  // the emergency message
  EXPECT_ANY_THROW(ocr_ordner());
  EXPECT_FALSE(ocr_da());
  EXPECT_FALSE(konverter::ziele_tonwerk::standard_dienste().uebersetzer_da("de", "en"));
  ::testing::internal::GetCapturedStderr();
  paths::set_frozen_for_tests(std::nullopt);
  paths::nutzerordner_vergessen();
  // The variable alone still names the folder.
  ::setenv("QUORVEL_TONWERK_OCR", modelle.c_str(), 1);
  EXPECT_TRUE(ocr_da());
}

// The converter's checks: the voice-activity model as the live detector
// finds it (beside this test binary), the translator in both directions
// under the interpreter's variable.
TEST_F(OcrErkenner, TheConvertersPresenceChecks) {
  testing::EnvRestore zurueck({"QUORVEL_DOLMETSCHER_MODELLE"});
  const auto dienste = konverter::ziele_tonwerk::standard_dienste();
  ASSERT_TRUE(stimmerkenner::_modellpfad().has_value());
  EXPECT_TRUE(dienste.vad_da());
  // This build has no voice of the interpreter: its builder refuses, so the
  // voice counts as absent; a built voice answers for itself.
  EXPECT_FALSE(dienste.stimme_da());
  struct Stimme : konverter::ziele_tonwerk::Sprecher {
    explicit Stimme(bool da) : da_(da) {}
    std::vector<float> sprich(const std::string&, const std::string&, const std::string&) override { return {}; }
    bool vorhanden() override { return da_; }
    bool da_;
  };
  using konverter::ziele_tonwerk::stimme_vorhanden;
  EXPECT_TRUE(stimme_vorhanden([] { return std::make_shared<Stimme>(true); }));
  EXPECT_FALSE(stimme_vorhanden([] { return std::make_shared<Stimme>(false); }));
  EXPECT_FALSE(stimme_vorhanden([]() -> std::shared_ptr<konverter::ziele_tonwerk::Sprecher> { return nullptr; }));
  EXPECT_FALSE(stimme_vorhanden({}));
  const fs::path dolmetscher = d / "dolmetscher";
  ::setenv("QUORVEL_DOLMETSCHER_MODELLE", dolmetscher.c_str(), 1);
  EXPECT_FALSE(dienste.uebersetzer_da("en", "de"));
  fs::create_directories(dolmetscher / "sprache" / "en-de");
  for (const char* n : {"config.json", "model.bin", "shared_vocabulary.txt", "source.spm", "target.spm"})
    std::ofstream(dolmetscher / "sprache" / "en-de" / n) << "x";
  EXPECT_TRUE(dienste.uebersetzer_da("en", "de"));
  EXPECT_FALSE(dienste.uebersetzer_da("de", "en"));
}

TEST_F(OcrErkenner, FailureOrder) {
  Attrappe a;
  auto code = [&](Texterkenner& t, const fs::path& bild) {
    try {
      t.erkenne(bild, abbruch, fort);
    } catch (const OcrNichtBereit& e) {
      return e.code;
    }
    return std::string();
  };
  Texterkenner ohne(d / "leer", 2, a.fabrik());
  std::ofstream(d / "kaputt.png") << "kein Bild";
  EXPECT_EQ(code(ohne, d / "kaputt.png"), "bild_unlesbar");  // wins over missing models
  EXPECT_EQ(code(ohne, seite()), "modell_fehlt");
  EXPECT_EQ(a.gebaut, 0);
  // A factory that cannot open a model: modell_fehlt, and the next try loads again.
  int versuche = 0;
  Texterkenner wirft(modelle, 2, [&](const std::string&) -> std::shared_ptr<Sitzung> {
    ++versuche;
    throw std::runtime_error("nicht lesbar");
  });
  EXPECT_EQ(code(wirft, seite()), "modell_fehlt");
  EXPECT_EQ(code(wirft, seite()), "modell_fehlt");
  EXPECT_EQ(versuche, 2);
  // A failing detector: rechnen; the instance stays usable and loaded.
  Texterkenner t(modelle, 2, a.fabrik());
  a.det_wirft = true;
  EXPECT_EQ(code(t, seite()), "rechnen");
  a.det_wirft = false;
  EXPECT_EQ(code(t, seite()), "");
  EXPECT_EQ(a.gebaut, 2);
  ASSERT_EQ(a.pfade.size(), 2u);
  EXPECT_EQ(a.pfade[0], (modelle / "det.onnx").string());
  EXPECT_EQ(a.pfade[1], (modelle / "rec.onnx").string());
}

TEST_F(OcrErkenner, EmptyPageProgress) {
  Attrappe a;
  Texterkenner t(modelle, 2, a.fabrik());
  const auto e = t.erkenne(seite(), abbruch, fort);
  EXPECT_TRUE(e.leer());
  EXPECT_TRUE(e.zeilen.empty());
  EXPECT_EQ(e.schiefe_grad, 0.0);
  EXPECT_EQ(werte, (std::vector<double>{0.3, 0.5, 1.0}));
  EXPECT_EQ(a.rec_laeufe, 0);
}

TEST_F(OcrErkenner, LinesInReadingOrderAndGrouped) {
  Attrappe a;
  // Two pieces of one line, and a line below.
  a.flaechen = {{0.55, 0.1, 0.8, 0.2}, {0.1, 0.1, 0.4, 0.2}, {0.1, 0.5, 0.8, 0.6}};
  Texterkenner t(modelle, 2, a.fabrik());
  const auto e = t.erkenne(seite(), abbruch, fort);
  ASSERT_EQ(e.zeilen.size(), 3u);
  EXPECT_EQ(e.zeilen[0].text, "ab");
  EXPECT_NEAR(e.zeilen[0].konfidenz, 0.8, 1e-6);
  EXPECT_EQ(e.text, "ab ab\nab");
  EXPECT_EQ(werte, (std::vector<double>{0.3, 0.5, 1.0, 1.0}));
  // Closing drops the models; the next recognition loads them again.
  t.schliessen();
  t.erkenne(seite(), abbruch, {});
  EXPECT_EQ(a.gebaut, 4);
}

TEST_F(OcrErkenner, CancelWhileReadingKeepsTheModels) {
  Attrappe a;
  a.flaechen = {{0.1, 0.1, 0.8, 0.2}};
  Texterkenner t(modelle, 2, a.fabrik());
  a.bei_rec = [&] { abbruch.setzen(); };
  // The cancel is asked before each batch: the set token ends the next recognition.
  t.erkenne(seite(), abbruch, {});
  EXPECT_THROW(t.erkenne(seite(), abbruch, {}), KonverterAbbruch);
  Abbruch neu;
  a.bei_rec = {};
  EXPECT_EQ(t.erkenne(seite(), neu, {}).text, "ab");
  EXPECT_EQ(a.gebaut, 2);
}

// The real ONNX Runtime path on the random-weight models of
// tools/make_onnx_test_models.py: a dark bar on a white page is one text box.
class OcrLaufzeit : public ::testing::Test {
 protected:
  fs::path d = testing::fresh_directory("ocr_laufzeit");
  fs::path zufall = fs::path(QUORVEL_TEST_MODELS) / "ocr-zufall";
  Abbruch abbruch;
  int verdorbene = 0;

  void TearDown() override { setze_laufzeit_lader({}); }
  fs::path seite_mit_balken() {
    return testing::medien_proben::machen(
        d, "balken.png",
        {"-f", "lavfi", "-i", "color=white:s=400x300", "-vf", "drawbox=x=60:y=120:w=260:h=30:color=black:t=fill",
         "-frames:v", "1"});
  }
  std::string code(Texterkenner& t, const fs::path& bild) {
    try {
      t.erkenne(bild, abbruch, {});
    } catch (const OcrNichtBereit& e) {
      return e.code;
    }
    return {};
  }
  // A copy of the random-weight folder with `datei` replaced by `inhalt`.
  fs::path verdorben(const std::string& datei, const fs::path& inhalt) {
    const fs::path o = d / ("verdorben-" + std::to_string(++verdorbene));
    fs::create_directories(o);
    for (const char* n : DATEIEN) fs::copy_file(zufall / n, o / n, fs::copy_options::overwrite_existing);
    fs::copy_file(inhalt, o / datei, fs::copy_options::overwrite_existing);
    return o;
  }
};

TEST_F(OcrLaufzeit, RandomWeightModelsReadOneLine) {
  ASSERT_TRUE(vorhanden(zufall));
  Texterkenner t(zufall, 2);
  std::vector<double> werte;
  const auto e = t.erkenne(seite_mit_balken(), abbruch, [&](double v) { werte.push_back(v); });
  EXPECT_EQ(e.schiefe_grad, 0.0);
  ASSERT_EQ(e.zeilen.size(), 1u);
  EXPECT_EQ(e.text, e.zeilen[0].text);
  EXPECT_EQ(e.text.find_first_not_of("abcd"), std::string::npos) << e.text;
  EXPECT_GT(e.zeilen[0].konfidenz, 0.0);
  EXPECT_LE(e.zeilen[0].konfidenz, 1.0);
  EXPECT_EQ(werte, (std::vector<double>{0.3, 0.5, 1.0, 1.0}));
  // The same page again on the loaded sessions reads the same.
  EXPECT_EQ(t.erkenne(seite_mit_balken(), abbruch, {}).text, e.text);
}

TEST_F(OcrLaufzeit, ClosingFromTheCallbackKeepsTheRunningSessions) {
  Texterkenner t(zufall, 1);
  const std::string erwartet = Texterkenner(zufall, 1).erkenne(seite_mit_balken(), abbruch, {}).text;
  int geschlossen = 0;
  const auto e = t.erkenne(seite_mit_balken(), abbruch, [&](double v) {
    if (v < 1.0) {
      t.schliessen();
      ++geschlossen;
    }
  });
  EXPECT_EQ(geschlossen, 2);  // after the detector and before the reader
  EXPECT_EQ(e.text, erwartet);
  // Closed for good: the next recognition loads afresh and still reads.
  EXPECT_EQ(t.erkenne(seite_mit_balken(), abbruch, {}).text, erwartet);
}

TEST_F(OcrLaufzeit, BrokenModelsAndAMissingRuntime) {
  std::ofstream(d / "muell.onnx") << "kein Modell";
  const fs::path bild = seite_mit_balken();
  struct Fall {
    const char* name;
    fs::path ordner;
    const char* code;
  };
  const Fall faelle[] = {
      {"unreadable detector", verdorben("det.onnx", d / "muell.onnx"), "modell_fehlt"},
      {"unreadable reader", verdorben("rec.onnx", d / "muell.onnx"), "modell_fehlt"},
      // The line reader as detector loads, and fails on the page's shape.
      {"detector of the wrong shape", verdorben("det.onnx", zufall / "rec.onnx"), "rechnen"},
      // A reader giving a page map where lines are wanted.
      {"reader of the wrong shape", verdorben("rec.onnx", zufall / "det.onnx"), "rechnen"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    Texterkenner t(f.ordner, 2);
    EXPECT_EQ(code(t, bild), f.code);
  }

  int geladen = 0;
  setze_laufzeit_lader([&] {
    ++geladen;
    throw std::runtime_error("libonnxruntime.so.1: cannot open shared object file");
  });
  Texterkenner ohne_modelle(d / "leer", 2);
  EXPECT_EQ(code(ohne_modelle, bild), "modell_fehlt");
  EXPECT_EQ(geladen, 0);  // the models are asked before the runtime
  Texterkenner t(zufall, 2);
  EXPECT_EQ(code(t, bild), "paket_fehlt");
  EXPECT_EQ(code(t, bild), "paket_fehlt");
  EXPECT_EQ(geladen, 2);
  // The runtime back: the same instance reads.
  setze_laufzeit_lader({});
  EXPECT_EQ(code(t, bild), "");
}

// PP-OCRv4's published weights on a rendered line of text.
TEST(OcrEchteModelle, ReadsARenderedLine) {
  const fs::path modelle = QUORVEL_TONWERK_OCR_ECHT;
  if (!vorhanden(modelle)) QUORVEL_SKIP_OR_FAIL_IN_CI("PP-OCRv4 models not fetched (tools/fetch-onnx.sh)");
  const fs::path d = testing::fresh_directory("ocr_echt");
  const fs::path bild = testing::medien_proben::machen(
      d, "zeile.png",
      {"-f", "lavfi", "-i", "color=white:s=900x200", "-vf",
       "drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf:text='Quiet river 2027':"
       "fontsize=64:fontcolor=black:x=60:y=60",
       "-frames:v", "1"});
  Texterkenner t(modelle, 2);
  Abbruch abbruch;
  const auto e = t.erkenne(bild, abbruch, {});
  ASSERT_EQ(e.zeilen.size(), 1u) << e.text;
  EXPECT_EQ(e.text, "Quiet river 2027");
  EXPECT_GT(e.zeilen[0].konfidenz, 0.8);
  EXPECT_EQ(e.schiefe_grad, 0.0);
}

}  // namespace
}  // namespace quorvel::tonwerk::ocr
