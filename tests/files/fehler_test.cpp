#include "files/konverter/fehler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <new>

#include "data_folders.h"
#include "test_files.h"

namespace quorvel::konverter::fehler {
namespace {

namespace fs = std::filesystem;

TEST(KonverterFehler, ASentenceAloneHasTheDefaultCodeAndKeepsItsKey) {
  const KonverterFehler f(T("konv.m.leer", "Leer."));
  EXPECT_EQ(f.code, "K-FEHLER");
  EXPECT_EQ(f.technisch, "");
  EXPECT_STREQ(f.what(), "Leer.");
  EXPECT_EQ(f.meldung.k(), "konv.m.leer");
}

TEST(KonverterFehler, AConverterErrorComesBackAsItIs) {
  struct Eigener : KonverterFehler {
    using KonverterFehler::KonverterFehler;
  };
  const auto f = aus_ausnahme(std::make_exception_ptr(Eigener(T("k.x", "Eigen"), "innen", "K-EIGEN")));
  EXPECT_EQ(f.code, "K-EIGEN");
  EXPECT_EQ(f.technisch, "innen");
  EXPECT_EQ(f.meldung.k(), "k.x");
}

class AusAusnahme : public quorvel::testing::DataFolderTest {};

// Every kind of failure by its type: never by its text, which may name a
// file; the technical cause carries no path either.
TEST_F(AusAusnahme, MapsEachKindToItsCode) {
  fs::create_directories(work());
  const fs::path quelle = work() / "quelle.mp4";
  quorvel::testing::write_file(quelle, "x");
  const fs::path teil = work() / ".quelle.0123abcdp1.konverter-teil.mp4";
  quorvel::testing::write_file(teil, "x");
  const auto fs_fehler = [](const fs::path& p, std::errc e) {
    return std::make_exception_ptr(fs::filesystem_error("op", p, std::make_error_code(e)));
  };
  struct Fall {
    std::exception_ptr exc;
    const char* code;
  };
  const Fall faelle[] = {
      {std::make_exception_ptr(std::bad_alloc()), "K-SPEICHER"},
      {fs_fehler(quelle, std::errc::permission_denied), "K-DATEI-GESPERRT"},
      {fs_fehler(quelle, std::errc::operation_not_permitted), "K-DATEI-GESPERRT"},
      {fs_fehler(work(), std::errc::permission_denied), "K-RECHTE"},
      {fs_fehler(teil, std::errc::permission_denied), "K-RECHTE"},
      {fs_fehler(work() / "weg.mp4", std::errc::permission_denied), "K-RECHTE"},
      {fs_fehler({}, std::errc::permission_denied), "K-RECHTE"},
      {std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::permission_denied))), "K-RECHTE"},
      {fs_fehler(quelle, std::errc::no_such_file_or_directory), "K-DATEI-FEHLT"},
      {fs_fehler(quelle, std::errc::no_space_on_device), "K-PLATZ"},
      {std::make_exception_ptr(BildZuGross("x")), "K-BILD-ZU-GROSS"},
      {std::make_exception_ptr(BildUnlesbar("x")), "K-DATEI-DEFEKT"},
      {std::make_exception_ptr(FfmpegFehler(-5, "x")), "K-DATEI-DEFEKT"},
      {std::make_exception_ptr(FfmpegUngueltig(-1094995529, "x")), "K-DATEI-DEFEKT"},
      {std::make_exception_ptr(ZipUngueltig(19)), "K-DATEI-DEFEKT"},
      {std::make_exception_ptr(TextDefekt("x")), "K-TEXT-DEFEKT"},
      {std::make_exception_ptr(std::logic_error("x")), "K-UNBEKANNT"},
      {std::make_exception_ptr(KonverterAbbruch()), "K-UNBEKANNT"},
      {std::make_exception_ptr(42), "K-UNBEKANNT"},
  };
  for (const auto& f : faelle) {
    const auto k = aus_ausnahme(f.exc);
    EXPECT_EQ(k.code, f.code);
    EXPECT_EQ(k.meldung, satz_fuer(f.code));
    EXPECT_EQ(k.technisch.find(work().string()), std::string::npos) << k.technisch;
    EXPECT_TRUE(k.ursache == f.exc);
  }
}

TEST(KonverterFehler, TheSentencesOfTheMapping) {
  EXPECT_EQ(satz_fuer("K-UNBEKANNT").text(), "Das Umwandeln hat nicht geklappt. Die Originaldatei ist unverändert.");
  EXPECT_EQ(satz_fuer("K-UNBEKANNT").k(), "konv.m.unbekannt");
  EXPECT_EQ(satz_fuer("K-DATEI-FEHLT").text(), "Die Datei gibt es nicht mehr. Wurde sie verschoben oder gelöscht?");
}

TEST(Abbruch, SetOnceStaysSetAndEveryCheckRaises) {
  const Abbruch a;
  EXPECT_FALSE(a.gesetzt());
  EXPECT_NO_THROW(a.pruefen());
  const Abbruch kopie = a;  // the queue's entry and the worker share one token
  kopie.setzen();
  kopie.setzen();
  EXPECT_TRUE(a.gesetzt());
  EXPECT_THROW(a.pruefen(), KonverterAbbruch);
  EXPECT_THROW(a.pruefen(), KonverterAbbruch);
}

}  // namespace
}  // namespace quorvel::konverter::fehler
