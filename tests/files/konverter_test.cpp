#include "files/konverter/konverter.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "konverter_korpus.h"
#include "test_files.h"

namespace quorvel::konverter {
namespace {

namespace fs = std::filesystem;

std::size_t faeden() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// The usual order of use through the package's own names, on the caller's
// thread alone: no thread and no process of its own.
TEST(Konverter, DetectListCheckAndEstimateStartNoThread) {
  const fs::path film = testing::korpus::ordner() / "film.mp4";
  const std::string vorher = testing::read_file(film);
  const std::size_t zahl = faeden();
  const Faehigkeiten f = faehigkeiten();
  const Erkannt e = erkenne(film);
  EXPECT_EQ(e.typ, Typ::VIDEO);
  const std::vector<Ziel> ziele = ziele_fuer(e, f);
  ASSERT_FALSE(ziele.empty());
  const Passung p = pruefe_passung(e, "webm", f);
  EXPECT_TRUE(p.passt);
  const Schaetzung s = schaetze(e, *ziel_finden(e, "webm", f), Optionen{}, f);
  EXPECT_GT(s.bytes, 0);
  EXPECT_EQ(QUALITAET_NAMEN(Qualitaet::BESTE), "Beste Qualität");
  EXPECT_EQ(faeden(), zahl);
  EXPECT_EQ(testing::read_file(film), vorher);
}

TEST(Konverter, AJobLeavesTheSourceAsItWasAndWritesBesideIt) {
  const fs::path ordner = testing::fresh_directory("job");
  fs::copy_file(testing::korpus::ordner() / "film.mp4", ordner / "film.mp4");
  const std::string vorher = testing::read_file(ordner / "film.mp4");
  Status ende = Status::WARTET;
  T meldung;
  {
    Warteschlange q([&](const Ereignis& ev) {
      if (ev.art == "fehler") meldung = ev.meldung;
    });
    q.hinzufuegen(Auftrag(ordner / "film.mp4", "webm"));
    ASSERT_TRUE(q.warte_bis_fertig());
    ende = q.eintraege().front().status;
  }
  EXPECT_EQ(ende, Status::FERTIG) << meldung.text();
  EXPECT_EQ(testing::read_file(ordner / "film.mp4"), vorher);
  EXPECT_EQ(std::distance(fs::directory_iterator(ordner), fs::directory_iterator()), 2);  // no part file left
  try {
    throw KonverterAbbruch();
  } catch (const std::exception&) {
  }
  EXPECT_FALSE(Abbruch().gesetzt());
  EXPECT_THROW(throw KonverterFehler(T("x")), std::runtime_error);
  EXPECT_GT(schaetze_gemessen(erkenne(ordner / "film.mp4"), *ziel_finden(erkenne(ordner / "film.mp4"), "webm")).bytes, 0);
  EXPECT_EQ(Ergebnis{}.gruppe, "umwandeln");
}

}  // namespace
}  // namespace quorvel::konverter
