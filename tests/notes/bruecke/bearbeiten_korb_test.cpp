// Deleting into the trash and taking the last deletion back.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>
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

namespace quorvel::sprachnotizen_bruecke {
namespace {

using namespace std::chrono_literals;
using testhilfe::BuchFixture;
using testhilfe::notiz;
using testhilfe::satz;

struct KorbToast : BuchFixture {
  std::unique_ptr<SprachnotizenBruecke> mit_zwei() {
    buch->liste = {notiz("Milch.md", "Milch", 1), notiz("Brot.md", "Brot")};
    return bruecke({satz("Milch.md", "Milch", 1), satz("Brot.md", "Brot")});
  }
};

TEST_F(KorbToast, DeleteToastUndoAndTheRestoredNoteIsHighlighted) {
  auto b = mit_zwei();
  buch->liste = {notiz("Brot.md", "Brot")};
  b->loeschen("Milch.md");
  EXPECT_EQ(b->korbId(), "Milch ~2.md");
  EXPECT_EQ(b->korbTitel(), "Milch");
  const QVariantMap toast = b->toast();
  EXPECT_EQ(toast.value("schluessel"), "nd.toast.im_korb");
  EXPECT_EQ(toast.value("werte").toMap(), (QVariantMap{{"titel", "Milch"}}));
  EXPECT_EQ(toast.value("knopf"), "nd.toast.rueckgaengig");
  EXPECT_EQ(toast.value("symbol"), 1);
  EXPECT_FALSE(toast.contains("korb")) << "the trash name stays inside the bridge";
  EXPECT_EQ(ids(*b), std::vector<std::string>{"Brot.md"});

  buch->liste = {notiz("Milch.md", "Milch", 1), notiz("Brot.md", "Brot")};
  uhr->advance(7s);
  EXPECT_EQ(b->toast_handlung(), "");
  EXPECT_EQ(b->korbId(), "");
  EXPECT_TRUE(b->toast().isEmpty());
  EXPECT_EQ(spur->alle().back(), "zurueck Milch ~2.md");
  EXPECT_EQ(ids(*b), (std::vector<std::string>{"Milch.md", "Brot.md"}));
  EXPECT_EQ(b->neuId(), "Milch.md");
}

TEST_F(KorbToast, TheUndoEndsWithTheToastWhicheverToastThatIs) {
  auto b = mit_zwei();
  b->loeschen("Milch.md");
  uhr->advance(7999ms);
  EXPECT_EQ(b->korbId(), "Milch ~2.md");
  uhr->advance(1ms);
  EXPECT_EQ(b->korbId(), "");
  EXPECT_TRUE(b->toast().isEmpty());
  spur->aufrufe.clear();
  b->rueckgaengig();
  EXPECT_TRUE(spur->alle().empty());
}

TEST_F(KorbToast, ASecondDeletionReplacesToastAndUndo) {
  auto b = mit_zwei();
  b->loeschen("Milch.md");
  uhr->advance(3s);
  buch->korb_name = "Brot ~1.md";
  b->loeschen("Brot.md");
  EXPECT_EQ(b->toast().value("werte").toMap().value("titel"), "Brot");
  uhr->advance(7s);  // 10 s after the first, 7 after the second
  EXPECT_EQ(b->korbId(), "Brot ~1.md");
  b->rueckgaengig();
  EXPECT_EQ(spur->alle().back(), "zurueck Brot ~1.md");
}

TEST_F(KorbToast, GivingTheUndoUpLeavesTheToastWhoseButtonThenRestoresNothing) {
  auto b = mit_zwei();
  b->loeschen("Milch.md");
  QSignalSpy korb(b.get(), &SprachnotizenBruecke::korbChanged);
  b->korb_vergessen();
  EXPECT_EQ(korb.count(), 1);
  EXPECT_EQ(b->korbTitel(), "");
  EXPECT_FALSE(b->toast().isEmpty());
  spur->aufrufe.clear();
  b->toast_handlung();
  const auto aufrufe = spur->alle();
  EXPECT_EQ(std::count(aufrufe.begin(), aufrufe.end(), "zurueck Milch ~2.md"), 0);
}

TEST_F(KorbToast, AFailedDeletionShowsWhyAndTheNoteComesBack) {
  buch->fehler["loeschen"] = "Notiz nicht gefunden: Milch.md";
  auto b = mit_zwei();
  b->loeschen("Milch.md");
  EXPECT_EQ(b->meldungText(), "Notiz nicht gefunden: Milch.md");
  EXPECT_EQ(b->korbId(), "");
  EXPECT_TRUE(b->toast().isEmpty());
  EXPECT_EQ(ids(*b), (std::vector<std::string>{"Milch.md", "Brot.md"}));
}

TEST_F(KorbToast, ADeletionWithoutTrashNameOffersNoUndo) {
  buch->korb_name.clear();
  auto b = mit_zwei();
  QSignalSpy korb(b.get(), &SprachnotizenBruecke::korbChanged);
  b->loeschen("Milch.md");
  EXPECT_EQ(korb.count(), 1);
  EXPECT_TRUE(b->toast().isEmpty());
}

}  // namespace
}  // namespace quorvel::sprachnotizen_bruecke
