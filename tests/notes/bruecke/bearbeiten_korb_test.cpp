// Deleting into the trash and taking the last deletion back.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <chrono>

#include "bearbeiten_hilfe.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

using namespace std::chrono_literals;
using testhilfe::BuchFixture;
using testhilfe::satz;

struct Korb : BuchFixture {
  std::vector<nlohmann::ordered_json> zwei() {
    return {satz("Milch.md", "Milch", 1), satz("kaputt.md", "kaputt", 2, "2026-11-11T09:00:00+01:00", false)};
  }
};

TEST_F(Korb, ADeletedTileGoesAtOnceAndTheJobCarriesItsTitle) {
  auto b = bruecke(zwei());
  std::optional<std::vector<std::string>> erste;
  QObject::connect(b.get(), &SprachnotizenBruecke::notizenChanged, [&] {
    if (!erste) erste = ids(*b);
  });
  QSignalSpy fertig(b.get(), &SprachnotizenBruecke::_sig_fertig);
  b->papierkorb("Milch.md");
  EXPECT_EQ(erste, std::vector<std::string>{"kaputt.md"});
  EXPECT_EQ(spur->alle(), std::vector<std::string>{"loeschen Milch.md"});
  EXPECT_EQ(jobs(fertig), (std::vector<std::pair<std::string, QVariant>>{{"loeschen", QVariant("Milch")}}));
  EXPECT_EQ(ergebnisse(fertig, "loeschen")[0].value("ok"), "Milch ~2.md");
}

TEST_F(Korb, AnUnreadableFileIsNeverDeletedFromThePage) {
  auto b = bruecke(zwei());
  QSignalSpy geaendert(b.get(), &SprachnotizenBruecke::notizenChanged);
  b->loeschen("kaputt.md");
  EXPECT_EQ(geaendert.count(), 0);
  EXPECT_TRUE(spur->alle().empty());
  EXPECT_EQ(ids(*b), (std::vector<std::string>{"Milch.md", "kaputt.md"}));
}

TEST_F(Korb, ANoteTheListDoesNotShowIsStillDeletedWithoutTitle) {
  auto b = bruecke(zwei());
  QSignalSpy fertig(b.get(), &SprachnotizenBruecke::_sig_fertig);
  b->loeschen("spaeter.md");
  EXPECT_EQ(spur->alle(), std::vector<std::string>{"loeschen spaeter.md"});
  EXPECT_EQ(jobs(fertig)[0].second, QVariant(""));
}

TEST_F(Korb, TheWaitingTextOfADeletedNoteIsDropped) {
  auto b = bruecke(zwei());
  b->text_aendern("Milch.md", "halb getippt");
  b->loeschen("Milch.md");
  uhr->advance(1s);
  b->texte_speichern();
  EXPECT_EQ(spur->alle(), std::vector<std::string>{"loeschen Milch.md"});
}

TEST_F(Korb, WithNothingToUndoOrNoServiceUndoDoesNothing) {
  auto b = bruecke(zwei());
  QSignalSpy korb(b.get(), &SprachnotizenBruecke::korbChanged);
  b->rueckgaengig();
  b->korb_vergessen();
  SprachnotizenBruecke ohne(nullptr, optionen(buch));
  ohne.loeschen("Milch.md");
  ohne.rueckgaengig();
  EXPECT_EQ(korb.count(), 0);
  EXPECT_TRUE(spur->alle().empty());
}

}  // namespace
}  // namespace quorvel::sprachnotizen_bruecke
