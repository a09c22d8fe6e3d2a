// Changing a note from the page: at once in the list, then one job each.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <chrono>
#include <functional>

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
  EXPECT_EQ(jobs(fertig), (std::vector<std::pair<std::string, QVariant>>{{"prio", {}}, {"prio", {}}}));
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
  // The local step finds nothing to change: the first list signal is the
  // reload after the job.
  std::optional<std::size_t> vorher;
  QObject::connect(b.get(), &SprachnotizenBruecke::notizenChanged, [&] {
    if (!vorher) vorher = spur->alle().size();
  });
  b->prioritaet_setzen("neu.md", 1);
  b->erledigt_setzen("neu.md", true);
  EXPECT_EQ(spur->alle(), (std::vector<std::string>{"prio neu.md 1", "erledigt neu.md ja"}));
  EXPECT_NE(vorher, std::optional<std::size_t>(0));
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
  buch->liste = {testhilfe::notiz("a.md", "A", 1), testhilfe::notiz("b.md", "B")};
  auto b = bruecke(drei());
  QSignalSpy fertig(b.get(), &SprachnotizenBruecke::_sig_fertig);
  b->titel_setzen("a.md", "  Zwei   Worte\n");
  b->titel_setzen("b.md", " \t\n ");
  b->titel_setzen("b.md", "B");  // already its title
  EXPECT_EQ(spur->alle(), std::vector<std::string>{"titel a.md Zwei Worte"});
  EXPECT_EQ(jobs(fertig), (std::vector<std::pair<std::string, QVariant>>{{"titel", QVariant("a.md")}}));
  EXPECT_EQ(ergebnisse(fertig, "titel")[0].value("ok"), "a.md");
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

namespace quorvel::sprachnotizen_bruecke {
namespace {

using testhilfe::BuchFixture;
using testhilfe::notiz;
using testhilfe::satz;

struct AendernErgebnis : BuchFixture {};

// What the folder holds comes back with the reload after every result, so a
// refused change vanishes and its text stays in the message line.
TEST_F(AendernErgebnis, ARefusedChangeIsTakenBackAndItsTextShown) {
  struct Fall {
    const char* art;
    std::function<void(SprachnotizenBruecke&)> tun;
  };
  const Fall faelle[] = {
      {"prio", [](SprachnotizenBruecke& b) { b.prioritaet_setzen("a.md", 3); }},
      {"erledigt", [](SprachnotizenBruecke& b) { b.erledigt_setzen("a.md", true); }},
      {"titel", [](SprachnotizenBruecke& b) { b.titel_setzen("a.md", "Anders"); }},
      {"text", [](SprachnotizenBruecke& b) { b.text_setzen("a.md", "anders"); }},
  };
  for (const auto& f : faelle) {
    buch->liste = {notiz("a.md", "A", 1, "auf der Platte")};
    buch->fehler = {{f.art, "Notiz wurde gerade woanders geändert"}};
    auto b = bruecke({satz("a.md", "A", 1, "2026-11-12T21:30:00+01:00", true, "auf der Platte")});
    QSignalSpy meldung(b.get(), &SprachnotizenBruecke::meldung);
    f.tun(*b);
    EXPECT_EQ(b->meldungText(), "Notiz wurde gerade woanders geändert") << f.art;
    ASSERT_EQ(meldung.count(), 1) << f.art;
    EXPECT_EQ(meldung[0][0].toString(), "fehler");
    const auto n = b->notizen().value(0).toMap();
    EXPECT_EQ(n.value("prio"), 1) << f.art;
    EXPECT_EQ(n.value("erledigt"), false) << f.art;
    EXPECT_EQ(n.value("titel"), "A") << f.art;
    EXPECT_EQ(n.value("text"), "auf der Platte") << f.art;
    // The next change that works clears the line.
    buch->fehler.clear();
    b->prioritaet_setzen("a.md", 2);
    EXPECT_EQ(b->meldungText(), "") << f.art;
  }
}

TEST_F(AendernErgebnis, ARenameCarriesTheWaitingTextToTheNewId) {
  buch->liste = {notiz("a.md", "A", 1)};
  buch->umbenannt_zu = "Einkauf.md";
  auto b = bruecke({satz("a.md", "A", 1)});
  QSignalSpy umbenannt(b.get(), &SprachnotizenBruecke::umbenannt);
  b->text_aendern("a.md", "halb getippt");
  b->titel_setzen("a.md", "Einkauf");
  ASSERT_EQ(umbenannt.count(), 1);
  EXPECT_EQ(umbenannt[0][0].toString(), "a.md");
  EXPECT_EQ(umbenannt[0][1].toString(), "Einkauf.md");
  b->texte_speichern();
  EXPECT_EQ(spur->alle().back(), "text Einkauf.md halb getippt");
}

TEST_F(AendernErgebnis, ARenameKeepingTheIdAnnouncesNothing) {
  buch->liste = {notiz("a.md", "A", 1)};
  auto b = bruecke({satz("a.md", "A", 1)});
  QSignalSpy umbenannt(b.get(), &SprachnotizenBruecke::umbenannt);
  b->titel_setzen("a.md", "a");
  EXPECT_EQ(umbenannt.count(), 0);
  EXPECT_EQ(spur->alle(), std::vector<std::string>{"titel a.md a"});
}

TEST_F(AendernErgebnis, TheShownNumberMapsToTheStoredLevelByTheSetting) {
  struct Fall {
    bool drei_hoechste;
    int angezeigt;
    std::string gesendet;
  };
  for (const Fall& f : {Fall{false, 1, "prio a.md 1"}, Fall{true, 1, "prio a.md 3"}, Fall{true, 3, "prio a.md 1"}}) {
    auto b = bruecke({satz("a.md", "A", 2)});
    b->einstellung_setzen("prio_drei_hoechste", f.drei_hoechste);
    spur->aufrufe.clear();
    b->prio_anzeige_setzen("a.md", f.angezeigt);
    b->prio_anzeige_setzen("a.md", 0);
    EXPECT_EQ(spur->alle(), std::vector<std::string>{f.gesendet}) << f.drei_hoechste << f.angezeigt;
  }
}

}  // namespace
}  // namespace quorvel::sprachnotizen_bruecke
