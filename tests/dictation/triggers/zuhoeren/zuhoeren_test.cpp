#include "dictation/triggers/zuhoeren/zuhoeren.h"

#include "zuhoeren_fixture.h"

namespace quorvel::zuhoeren::testing {
namespace {

const Meldung HOERT{"zustand", "hoert"};
const Meldung AUS{"zustand", "aus"};

TEST_F(ZuhoerenTest, KeysStartAndStopRunsAndAHoldKeyNeverTouchesAToggleRun) {
  struct Schritt {
    std::string art;
    bool gedrueckt;
    std::string zustand;
    std::string lauf_art;
  };
  const std::vector<Schritt> schritte{
      {"halten", true, "hoert", "halten"},         {"halten", false, "aus", ""},
      {"umschalten", true, "hoert", "umschalten"}, {"umschalten", false, "hoert", "umschalten"},
      {"halten", true, "hoert", "umschalten"},     {"halten", false, "hoert", "umschalten"},
      {"mikrofon", true, "hoert", "umschalten"},   {"umschalten", true, "aus", ""},
      {"halten", true, "hoert", "halten"},         {"umschalten", true, "aus", ""},
      {"halten", false, "aus", ""},
  };
  for (const auto& s : schritte) {
    z->taste(s.art, s.gedrueckt);
    EXPECT_EQ(z->zustand(), s.zustand) << s.art << " " << s.gedrueckt;
    EXPECT_EQ(z->art(), s.lauf_art) << s.art << " " << s.gedrueckt;
  }
  EXPECT_EQ(gemeldet(), (std::vector<Meldung>{HOERT, AUS, HOERT, AUS, HOERT, AUS}));

  // Neither a second start nor a stop or cancel while idle says anything.
  z->starte("lauschen");
  EXPECT_EQ(z->art(), "halten");
  z->starte("umschalten");
  EXPECT_EQ(z->art(), "halten");
  z->abbrechen();
  z->stoppe();
  z->abbrechen();
  EXPECT_EQ(gemeldet().size(), 8u);
}

TEST_F(ZuhoerenTest, SentencesAreInsertedInOrderOnlyTheFirstWithoutTheJoiningBlank) {
  z->starte("umschalten");
  spiele(saetze(1, 3));
  ASSERT_TRUE(warte_auf({"text", "satz 3"}));
  EXPECT_EQ(eingefuegte(), (std::vector<std::string>{"satz 1", " satz 2", " satz 3"}));
  z->stoppe();
  EXPECT_TRUE(z->warte_bis_fertig());
  EXPECT_EQ(gemeldet(), (std::vector<Meldung>{HOERT, {"text", "satz 1"}, {"text", "satz 2"}, {"text", "satz 3"}, AUS}));
  EXPECT_TRUE(quelle_gestoppt);

  // A new start begins without the blank again; blocks of the old run count
  // no more.
  auto alter_rueckruf = auf_ton;
  z->starte();
  alter_rueckruf(satz(7));
  spiele(satz(4));
  ASSERT_TRUE(warte_eingefuegt(4));
  z->stoppe();
  ASSERT_TRUE(z->warte_bis_fertig());
  EXPECT_EQ(eingefuegte().back(), "satz 4");
  EXPECT_EQ(eingefuegte().size(), 4u);
}

TEST_F(ZuhoerenTest, WithoutSoundTheStartIsUndoneWithKeinTon) {
  EXPECT_TRUE(z->warte_bis_fertig(0.0));  // no worker ever
  for (bool fabrik : {true, false}) {
    fabrik_scheitert = fabrik;
    start_scheitert = !fabrik;
    z->taste("umschalten", true);
    EXPECT_EQ(z->zustand(), "aus");
    EXPECT_EQ(z->art(), "");
    EXPECT_TRUE(z->warte_bis_fertig(0.0));
  }
  EXPECT_EQ(gemeldet(), (std::vector<Meldung>{{"fehler", "kein_ton"}, AUS, {"fehler", "kein_ton"}, AUS}));
  EXPECT_TRUE(quelle_gestoppt);  // a source that was built is stopped again
}

TEST_F(ZuhoerenTest, ABacklogBeyondFourDropsTheOldestWithOneReportPerBlock) {
  audio::Ereignis drin, frei;
  haelt_an(1, drin, frei);
  z->starte();
  spiele(satz(1));
  ASSERT_TRUE(drin.warten(30.0));
  for (int nr = 2; nr <= 5; ++nr) spiele(satz(nr));  // four wait
  spiele(saetze(6, 11));                                // six more in one block
  frei.setzen();
  ASSERT_TRUE(warte_eingefuegt(5));
  z->stoppe();
  ASSERT_TRUE(z->warte_bis_fertig());
  EXPECT_EQ(eingefuegte(), (std::vector<std::string>{"satz 1", " satz 8", " satz 9", " satz 10", " satz 11"}));
  auto m = gemeldet();
  EXPECT_EQ(std::count(m.begin(), m.end(), Meldung{"verworfen", "6"}), 1);
  EXPECT_EQ(std::count_if(m.begin(), m.end(), [](const Meldung& x) { return x.first == "verworfen"; }), 1);
}

TEST_F(ZuhoerenTest, RecognitionErrorsEndTheRunOnlyThreeInARow) {
  auto wirft = []() -> std::optional<std::string> { throw std::runtime_error("engine"); };
  erkennung[1] = wirft;
  erkennung[2] = wirft;
  erkennung[3] = [] { return std::optional<std::string>(); };  // nothing heard: the streak ends
  erkennung[4] = [] { return std::optional<std::string>("  "); };
  erkennung[5] = wirft;
  erkennung[6] = wirft;
  z->starte();
  spiele(saetze(1, 4));
  spiele(saetze(5, 7));
  ASSERT_TRUE(warte_eingefuegt(1));
  EXPECT_EQ(eingefuegte(), (std::vector<std::string>{"satz 7"}));
  EXPECT_EQ(z->zustand(), "hoert");

  erkennung.clear();
  z->stoppe();
  ASSERT_TRUE(z->warte_bis_fertig());
  {
    std::lock_guard l(m);
    meldungen.clear();
  }
  for (int nr = 1; nr <= 3; ++nr) erkennung[nr] = wirft;
  audio::Ereignis drin, frei;
  haelt_an(9, drin, frei);
  z->starte();
  spiele(satz(9));
  ASSERT_TRUE(drin.warten(30.0));
  spiele(saetze(1, 4));  // the fourth waits behind the three that fail
  frei.setzen();
  ASSERT_TRUE(warte([&] { return meldungen.size() >= 6; }));
  ASSERT_TRUE(z->warte_bis_fertig());
  const Meldung fehler{"fehler", "erkennung"};
  EXPECT_EQ(gemeldet(), (std::vector<Meldung>{HOERT, {"text", "satz 9"}, fehler, fehler, fehler, AUS}));
  EXPECT_EQ(z->zustand(), "aus");
  EXPECT_EQ(eingefuegte().back(), "satz 9");  // a new start begins without the blank
}

TEST_F(ZuhoerenTest, AFailedInsertionIsReportedAndTheNextSentenceStillGoesInFirst) {
  beim_einfuegen = [](const std::string& satz) {
    if (satz == "satz 1") throw std::runtime_error("kein Ziel");
  };
  z->starte();
  spiele(saetze(1, 2));
  ASSERT_TRUE(warte_auf({"text", "satz 2"}));
  z->stoppe();
  ASSERT_TRUE(z->warte_bis_fertig());
  EXPECT_EQ(eingefuegte(), (std::vector<std::string>{"satz 2"}));
  EXPECT_EQ(gemeldet(), (std::vector<Meldung>{HOERT, {"fehler", "einfuegen"}, {"text", "satz 2"}, AUS}));
}

TEST_F(ZuhoerenTest, StopStillInsertsTheBegunSentenceAfterTheQueuedOnes) {
  struct Fall {
    std::size_t sprache;
    bool eingefuegt;
  };
  for (auto [sprache, kommt] : {Fall{25, true}, Fall{19, false}}) {
    eingefuegt.clear();
    z->starte();
    spiele(saetze(1, 2));
    spiele(satz(3, sprache, 5));  // the other side is in mid-sentence
    z->stoppe();
    ASSERT_TRUE(z->warte_bis_fertig());
    std::vector<std::string> soll{"satz 1", " satz 2"};
    if (kommt) soll.push_back(" satz 3");
    EXPECT_EQ(eingefuegte(), soll) << sprache;
  }
}

TEST_F(ZuhoerenTest, ACancelDuringRecognitionInsertsNothingMore) {
  audio::Ereignis drin, frei;
  haelt_an(1, drin, frei);
  z->starte();
  spiele(saetze(1, 3));
  ASSERT_TRUE(drin.warten(30.0));
  EXPECT_FALSE(z->warte_bis_fertig(0.0));  // the worker is still busy
  z->abbrechen();
  EXPECT_TRUE(quelle_gestoppt);
  frei.setzen();
  ASSERT_TRUE(z->warte_bis_fertig());
  EXPECT_TRUE(eingefuegte().empty());
  EXPECT_EQ(gemeldet(), (std::vector<Meldung>{HOERT, AUS}));
}

TEST_F(ZuhoerenTest, AReportCallbackThatRaisesChangesNothing) {
  z->setze_melde([](const std::string&, const std::string&) { throw std::runtime_error("weg"); });
  z->starte();
  spiele(satz(1));
  ASSERT_TRUE(warte_eingefuegt(1));
  z->stoppe();
  EXPECT_EQ(z->zustand(), "aus");
  EXPECT_TRUE(z->warte_bis_fertig());
}

}  // namespace
}  // namespace quorvel::zuhoeren::testing
