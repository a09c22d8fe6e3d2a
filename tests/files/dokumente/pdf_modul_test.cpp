#include "files/konverter/dokumente/pdf_lesen.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "data_folders.h"
#include "einfaches_pdf.h"
#include "files/konverter/dokumente/dokumente.h"
#include "files/konverter/fehler.h"
#include "files/konverter/ziele_tonwerk/dienste.h"
#include "files/tonwerk/vorlesen.h"
#include "platform/process.h"
#include "test_files.h"

// Poppler is read through the PDF module beside the executable, loaded on
// the first PDF.
namespace quorvel::konverter::dokumente {
namespace {

namespace fs = std::filesystem;

bool poppler_abgebildet() {
  std::ifstream karte("/proc/self/maps");
  for (std::string zeile; std::getline(karte, zeile);)
    if (zeile.find("libpoppler") != std::string::npos) return true;
  return false;
}

fs::path ein_pdf(const std::string& hinweis) {
  const fs::path datei = quorvel::testing::fresh_directory(hinweis) / "eins.pdf";
  quorvel::testing::write_file(datei, testing::einfaches_pdf({"Seite eins"}));
  return datei;
}

// A fresh process has not mapped Poppler; the first PDF maps it.
TEST(PdfModul, PopplerIsMappedOnlyOnceAPdfIsRead) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path pdf = ein_pdf("pdf_modul");
  EXPECT_EXIT(
      {
        if (poppler_abgebildet()) std::_Exit(1);
        const auto bloecke = lies_pdf(pdf);
        if (bloecke.size() != 1 || bloecke[0].text() != "Seite eins") std::_Exit(2);
        std::_Exit(poppler_abgebildet() ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "")
      << "1: mapped at start, 2: the PDF read wrong, 3: read without Poppler";
}

// Run by the test below, from a copy of this program in a folder without the
// module: a PDF fails as it fails when the PDF library cannot read it.
TEST(PdfModul, DISABLED_WithoutTheModule) {
  ASSERT_FALSE(fs::exists(pdf_modul_pfad())) << pdf_modul_pfad();
  const fs::path pdf = ein_pdf("ohne_modul");
  try {
    lies_pdf(pdf);
    ADD_FAILURE() << "the converter read a PDF without the module";
  } catch (const fehler::KonverterFehler& f) {
    EXPECT_EQ(f.code, "K-DATEI-DEFEKT");
  }
  try {
    tonwerk::vorlesen::_pdf_text(pdf);
    ADD_FAILURE() << "reading aloud read a PDF without the module";
  } catch (const ziele_tonwerk::VorlesenNichtBereit& f) {
    EXPECT_EQ(f.code, "pdf_defekt");
  }
  EXPECT_FALSE(poppler_abgebildet());
}

TEST(PdfModul, WithoutTheModuleAPdfFailsAsWithABrokenLibrary) {
  const fs::path ordner = quorvel::testing::fresh_directory("ohne_modul_programm");
  const fs::path selbst = platform::own_executable();
  ASSERT_FALSE(selbst.empty());
  ASSERT_TRUE(fs::exists(selbst.parent_path() / "quorvel_pdf.so")) << "the module is beside the tests";
  const fs::path kopie = ordner / selbst.filename();
  std::error_code ec;
  fs::create_hard_link(selbst, kopie, ec);
  if (ec) fs::copy_file(selbst, kopie);
  platform::ProcessRequest auftrag;
  auftrag.program = kopie.string();
  auftrag.arguments = {"--gtest_also_run_disabled_tests", "--gtest_filter=PdfModul.DISABLED_WithoutTheModule"};
  auftrag.timeout = std::chrono::minutes(2);  // a limit for a hung child, not a measure
  const auto lauf = platform::run_process(auftrag);
  ASSERT_TRUE(lauf.ok()) << lauf.error_text;
  EXPECT_EQ(lauf.value.exit_code, 0) << lauf.value.out << lauf.value.err;
  EXPECT_NE(lauf.value.out.find("[  PASSED  ] 1 test"), std::string::npos) << lauf.value.out;
}

}  // namespace
}  // namespace quorvel::konverter::dokumente
