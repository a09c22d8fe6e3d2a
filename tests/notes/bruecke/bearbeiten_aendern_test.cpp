// Changing a note from the page: at once in the list, then one job each.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <chrono>

#include "bearbeiten_hilfe.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

using namespace std::chrono_literals;
using testhilfe::BuchFixture;
using testhilfe::satz;

struct Aendern : BuchFixture {
  std::vector<nlohmann::ordered_json> drei() {
    return {satz("a.md", "A", 1, "2026-11-12T10:00:00+01:00"), satz("b.md", "B", 2, "2026-11-12T09:00:00+01:00"),
            satz("kaputt.md", "kaputt", 2, "2026-11-11T09:00:00+01:00", false, "<<roh>>")};
  }
  // The list as the first change signal after a slot showed it.
  std::optional<std::vector<std::string>> erste_liste;
  void beobachten(SprachnotizenBruecke& b) {
    QObject::connect(&b, &SprachnotizenBruecke::notizenChanged, [&] {
      if (!erste_liste) erste_liste = ids(b);
    });
  }
};

TEST_F(Aendern, ALevelOutsideOneToThreeOrWithoutServiceIsIgnored) {
  auto b = bruecke(drei());
  QSignalSpy fertig(b.get(), &SprachnotizenBruecke::_sig_fertig);
  for (int p : {0, 4, -1, 100}) b->prioritaet_setzen("a.md", p);
  SprachnotizenBruecke ohne(nullptr, optionen(buch));
  ohne.prioritaet_setzen("a.md", 1);
  ohne.erledigt_setzen("a.md", true);
  ohne.titel_setzen("a.md", "Neu");
  ohne.text_setzen("a.md", "x");
  EXPECT_EQ(fertig.count(), 0);
  EXPECT_TRUE(spur->alle().empty());
  EXPECT_EQ(gebaut, 1);
}

TEST_F(Aendern, ANewLevelMovesTheTileAtOnceAndGoesToTheService) {
  auto b = bruecke(drei());
  beobachten(*b);
  QSignalSpy fertig(b.get(), &SprachnotizenBruecke::_sig_fertig);
  b->prioritaet_setzen("a.md", 3);
  ASSERT_TRUE(erste_liste);
  EXPECT_EQ(*erste_liste, (std::vector<std::string>{"b.md", "kaputt.md", "a.md"}));
  b->prio_anzeige_setzen("b.md", 1);  // shown as stored while 3 is not the highest
  b->prio_anzeige_setzen("b.md", 7);
  EXPECT_EQ(spur->alle(), (std::vector<std::string>{"prio a.md 3", "prio b.md 1"}));
  ASSERT_EQ(fertig.count(), 2);
  EXPECT_EQ(fertig[0][0].toString(), "prio");
}

TEST_F(Aendern, AnUnreadableNoteKeepsLevelDoneStateAndTypedText) {
  auto b = bruecke(drei());
  QSignalSpy geaendert(b.get(), &SprachnotizenBruecke::notizenChanged);
  QSignalSpy fertig(b.get(), &SprachnotizenBruecke::_sig_fertig);
  b->prioritaet_setzen("kaputt.md", 1);
  b->erledigt_setzen("kaputt.md", true);
  b->text_aendern("kaputt.md", "neu");
  uhr->advance(1s);
  EXPECT_EQ(geaendert.count(), 0);
  EXPECT_EQ(fertig.count(), 0);
  EXPECT_FALSE(b->_uhr_aktiv("text"));
}

TEST_F(Aendern, AnUnreadableNoteStillGetsTitleAndDirectTextSentForTheServiceToRefuse) {
  auto b = bruecke(drei());
  b->titel_setzen("kaputt.md", "Neu");
  b->text_setzen("kaputt.md", "neu");
  EXPECT_EQ(spur->alle(), (std::vector<std::string>{"titel kaputt.md Neu", "text kaputt.md neu"}));
}

TEST_F(Aendern, ANoteTheListDoesNotShowYetStillGetsItsJob) {
  auto b = bruecke(drei());
  QSignalSpy geaendert(b.get(), &SprachnotizenBruecke::notizenChanged);
  b->prioritaet_setzen("neu.md", 1);
  b->erledigt_setzen("neu.md", true);
  EXPECT_EQ(spur->alle(), (std::vector<std::string>{"prio neu.md 1", "erledigt neu.md ja"}));
  // The local step found nothing to change.
  EXPECT_EQ(geaendert.count(), 0);
}

TEST_F(Aendern, DoneIsShownAtOnce) {
  auto b = bruecke(drei());
  std::optional<int> erledigt;
  QObject::connect(b.get(), &SprachnotizenBruecke::notizenChanged, [&] {
    if (!erledigt) erledigt = b->erledigtAnzahl();
  });
  b->erledigt_setzen("a.md", true);
  EXPECT_EQ(erledigt, 1);
  EXPECT_EQ(spur->alle(), std::vector<std::string>{"erledigt a.md ja"});
}

TEST_F(Aendern, ATitleIsSentCleanedOnceAndNeverBlank) {
  auto b = bruecke(drei());
  QSignalSpy fertig(b.get(), &SprachnotizenBruecke::_sig_fertig);
  b->titel_setzen("a.md", "  Zwei   Worte\n");
  b->titel_setzen("b.md", " \t\n ");
  b->titel_setzen("b.md", "B");  // already its title
  ASSERT_EQ(fertig.count(), 1);
  EXPECT_EQ(spur->alle(), std::vector<std::string>{"titel a.md Zwei Worte"});
  EXPECT_EQ(jobs(fertig)[0], (std::pair<std::string, QVariant>{"titel", QVariant("a.md")}));
  EXPECT_EQ(fertig[0][1].toMap().value("ok"), "a.md");
}

TEST_F(Aendern, TypedTextWaitsForAPauseAndThenGoesOnePerNote) {
  auto b = bruecke(drei());
  QSignalSpy fertig(b.get(), &SprachnotizenBruecke::_sig_fertig);
  QSignalSpy geaendert(b.get(), &SprachnotizenBruecke::notizenChanged);
  b->text_aendern("a.md", "e");
  uhr->advance(500ms);
  b->text_aendern("a.md", "ei");
  b->text_aendern("b.md", "x");
  uhr->advance(500ms);
  b->text_aendern("a.md", "ein");
  EXPECT_EQ(geaendert.count(), 0) << "no list signal per keystroke";
  EXPECT_EQ(b->notizen()[0].toMap().value("text"), "ein");
  EXPECT_TRUE(b->_uhr_aktiv("text"));
  uhr->advance(799ms);
  EXPECT_EQ(fertig.count(), 0);
  uhr->advance(1ms);
  EXPECT_EQ(spur->alle(), (std::vector<std::string>{"text a.md ein", "text b.md x"}));
  EXPECT_FALSE(b->_uhr_aktiv("text"));
  uhr->advance(5s);
  EXPECT_EQ(spur->alle().size(), 2u);
}

TEST_F(Aendern, TypingTheShownTextAgainNeitherWaitsNorRestartsTheTimer) {
  auto b = bruecke({satz("a.md", "A", 2, "2026-11-12T10:00:00+01:00", true, "alt")});
  b->text_aendern("a.md", "alt");
  EXPECT_FALSE(b->_uhr_aktiv("text"));
  b->text_aendern("a.md", "neu");
  uhr->advance(600ms);
  b->text_aendern("a.md", "neu");  // no change: the 800 ms are not restarted
  uhr->advance(200ms);
  EXPECT_EQ(spur->alle(), std::vector<std::string>{"text a.md neu"});
}

TEST_F(Aendern, SavingEarlySendsAtOnceAndTheTimerSendsNothingLater) {
  auto b = bruecke(drei());
  b->text_aendern("a.md", "jetzt");
  b->text_aendern("notiz-fehlt.md", "auch");
  b->texte_speichern();
  EXPECT_EQ(spur->alle(), (std::vector<std::string>{"text a.md jetzt", "text notiz-fehlt.md auch"}));
  EXPECT_FALSE(b->_uhr_aktiv("text"));
  uhr->advance(2s);
  b->texte_speichern();
  EXPECT_EQ(spur->alle().size(), 2u);
}

TEST_F(Aendern, ClosingSendsTheWaitingTexts) {
  auto b = bruecke(drei());
  b->text_aendern("b.md", "letzte Worte");
  b->schliessen();
  EXPECT_EQ(spur->alle().front(), "text b.md letzte Worte");
}

}  // namespace
}  // namespace quorvel::sprachnotizen_bruecke
