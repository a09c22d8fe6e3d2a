#include "files/sprecher/fehler.h"

#include <gtest/gtest.h>

#include <new>
#include <set>
#include <string>
#include <system_error>

namespace quorvel::sprecher::fehler {
namespace {

TEST(SprecherFehler, UnknownCodesBecomeRechnenAndTheMessageIsTheCode) {
  for (const char* c : {"aufnahme", "laeuft", "", "Zu_kurz", "quatsch"}) {
    const SprecherFehler f(c, "d");
    EXPECT_EQ(f.code, "rechnen") << c;
    EXPECT_STREQ(f.what(), "rechnen");
  }
  const SprecherFehler k("zu_kurz");
  EXPECT_STREQ(k.what(), "zu_kurz");
  EXPECT_EQ(k.detail, "");
}

TEST(SprecherFehler, DetailKeepsItsFirst300CodePoints) {
  const std::string ae = "\xC3\xA4";
  std::string lang;
  for (int i = 0; i < 1000; ++i) lang += ae;
  std::string dreihundert;
  for (int i = 0; i < 300; ++i) dreihundert += ae;
  EXPECT_EQ(SprecherFehler("datei", lang).detail, dreihundert);
  EXPECT_EQ(SprecherFehler("datei", dreihundert).detail, dreihundert);
}

TEST(SprecherFehler, EveryCodeHasItsOwnSentence) {
  std::set<std::string_view> codes;
  for (const auto& t : FEHLERTEXTE) codes.insert(t.code);
  for (const auto c : CODES) {
    EXPECT_TRUE(codes.count(c)) << c;
    EXPECT_EQ(text_fuer(c).code, c);
  }
  EXPECT_EQ(text_fuer("laeuft").text, "Es läuft schon eine Sprechertrennung.");
  EXPECT_EQ(text_fuer("gibtsnicht").schluessel, "sprecher_fehler_rechnen");
}

TEST(SprecherFehler, MemoryShortageByTypeOrWording) {
  EXPECT_TRUE(ist_speichermangel(std::bad_alloc()));
  EXPECT_TRUE(ist_speichermangel(std::bad_array_new_length()));
  EXPECT_TRUE(ist_speichermangel(std::runtime_error("Failed to allocate memory for requested buffer")));
  EXPECT_TRUE(ist_speichermangel(std::runtime_error("onnx: BAD_ALLOC in arena")));
  EXPECT_TRUE(ist_speichermangel(std::runtime_error("bad allocation")));
  EXPECT_FALSE(ist_speichermangel(std::runtime_error("allocation of the tensor did not work")));
  EXPECT_FALSE(ist_speichermangel(std::system_error(std::make_error_code(std::errc::no_such_file_or_directory))));
}

TEST(SprecherFehler, GuardedStretchesKeepOwnErrorsAndMapTheRest) {
  EXPECT_EQ(aus_ausnahme(std::make_exception_ptr(SprecherFehler("zu_gross", "x")), "datei").detail, "x");
  EXPECT_EQ(aus_ausnahme(std::make_exception_ptr(std::bad_alloc()), "datei").code, "speicher");
  const auto f = aus_ausnahme(std::make_exception_ptr(std::runtime_error("kaputt")), "modell_fehlt");
  EXPECT_EQ(f.code, "modell_fehlt");
  EXPECT_EQ(f.detail, "std::runtime_error: kaputt");
  EXPECT_EQ(aus_ausnahme(std::make_exception_ptr(7), "datei").code, "datei");
}

}  // namespace
}  // namespace quorvel::sprecher::fehler
