#include "files/konverter/ziele_tonwerk/text_aus_bild.h"

#include "files/konverter/ziele_tonwerk/dienste.h"
#include "files/konverter/ziele_tonwerk/ziele_tonwerk.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "attrappe.h"
#include "data_folders.h"
#include "test_files.h"

namespace quorvel::konverter::ziele_tonwerk {
namespace {

namespace fs = std::filesystem;

// A recogniser that answers a fixed result, or waits for a signal first.
struct Falscher : Texterkenner {
  OcrErgebnis antwort;
  std::function<void()> vorher;
  int geschlossen = 0;
  OcrErgebnis erkenne(const fs::path&, const fehler::Abbruch& abbruch, const std::function<void(double)>& f) override {
    if (vorher) vorher();
    abbruch.pruefen();
    f(1.0);
    return antwort;
  }
  void schliessen() override { ++geschlossen; }
};

class TextAusBild : public ::testing::Test {
 protected:
  fs::path d = testing::fresh_directory("ocr");
  testing::tonwerk::Attrappe a;
  std::shared_ptr<Falscher> erkenner = std::make_shared<Falscher>();
  int gebaut = 0;
  void SetUp() override {
    auto dienste = a.dienste();
    dienste.ocr_ordner = [this] { return d / "modelle"; };
    dienste.texterkenner = [this](const fs::path&, int faeden) -> std::shared_ptr<Texterkenner> {
      EXPECT_GE(faeden, 1);
      ++gebaut;
      return erkenner;
    };
    dienste_setzen(dienste);
  }
  std::vector<texte::T> los(const fehler::Abbruch& ab = {}) {
    erkennung::Erkannt e(d / "bild.png", erkennung::Typ::BILD, "png", "PNG");
    return (*arbeiter("text_aus_bild"))(e, {}, {}, {}, d / "teil", {}, ab);
  }
};

TEST_F(TextAusBild, WritesCrLfTextAndHintsBelowThreeQuarters) {
  erkenner->antwort.text = "Erste Zeile\n  zweite\n\n   ";
  erkenner->antwort.zeilen = {{"Erste Zeile", 0.7}, {"  zweite", 0.8}, {"   ", 0.0}};
  EXPECT_TRUE(los().empty());  // blank lines do not count; 0.75 exactly is no hint
  EXPECT_EQ(testing::read_file(d / "teil"), "Erste Zeile\r\n  zweite\r\n");
  EXPECT_EQ(ocr_im_speicher(), 0u);
  EXPECT_EQ(erkenner->geschlossen, 1);
  erkenner->antwort.zeilen = {{"Erste Zeile", 0.749}};
  const auto h = los();
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].k(), "tonwerk.h.ocrUnsicher");
}

TEST_F(TextAusBild, NoTextOrACancelWritesNothingAndEmptiesTheCache) {
  erkenner->antwort.text = " \n\t";
  try {
    los();
    FAIL();
  } catch (const fehler::KonverterFehler& k) {
    EXPECT_EQ(k.code, "K-KEIN-TEXT");
  }
  EXPECT_FALSE(fs::exists(d / "teil"));
  EXPECT_EQ(ocr_im_speicher(), 0u);
  fehler::Abbruch ab;
  ab.setzen();
  erkenner->antwort.text = "Text";
  EXPECT_THROW(los(ab), fehler::KonverterAbbruch);
  EXPECT_EQ(ocr_im_speicher(), 0u);
  EXPECT_FALSE(fs::exists(d / "teil"));
  // Without a model the sentence says which.
  auto ohne_modell = a.dienste();
  ohne_modell.texterkenner = [](const fs::path&, int) -> std::shared_ptr<Texterkenner> {
    struct Ohne : Texterkenner {
      OcrErgebnis erkenne(const fs::path&, const fehler::Abbruch&, const std::function<void(double)>&) override {
        throw OcrNichtBereit("modell_fehlt");
      }
      void schliessen() override {}
    };
    return std::make_shared<Ohne>();
  };
  dienste_setzen(ohne_modell);
  try {
    los();
    FAIL();
  } catch (const fehler::KonverterFehler& k) {
    EXPECT_EQ(k.code, "K-MODELL-FEHLT");
    EXPECT_EQ(k.meldung.k(), "tonwerk.m.modellOcr");
  }
  EXPECT_EQ(ocr_im_speicher(), 0u);
}

TEST_F(TextAusBild, OverlappingJobsShareOneRecogniserAndLeaveNoneBehind) {
  erkenner->antwort.text = "Text";
  std::mutex m;
  std::condition_variable cv;
  int drin = 0;
  // Each recognition waits until both jobs are inside it.
  erkenner->vorher = [&] {
    std::unique_lock l(m);
    ++drin;
    cv.notify_all();
    cv.wait(l, [&] { return drin >= 2; });
  };
  const auto job = [&](const fs::path& teil) {
    erkennung::Erkannt e(d / "bild.png", erkennung::Typ::BILD, "png", "PNG");
    (*arbeiter("text_aus_bild"))(e, {}, {}, {}, teil, {}, fehler::Abbruch());
  };
  std::thread eins(job, d / "eins");
  std::thread zwei(job, d / "zwei");
  eins.join();
  zwei.join();
  EXPECT_EQ(gebaut, 1);  // both were inside one recognition at once: one recogniser
  EXPECT_EQ(ocr_im_speicher(), 0u);
  EXPECT_EQ(testing::read_file(d / "eins"), "Text\r\n");
  EXPECT_EQ(testing::read_file(d / "zwei"), "Text\r\n");
}

}  // namespace
}  // namespace quorvel::konverter::ziele_tonwerk
