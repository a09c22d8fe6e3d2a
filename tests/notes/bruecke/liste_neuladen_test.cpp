// The list reload, the one handler of every job's result and the list the
// pages see: order, highlight of a note that arrived, and the page's readiness.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <chrono>

#include "bruecke_fixture.h"
#include "notes/bruecke/konstanten.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

using namespace std::chrono_literals;
using testhilfe::app;
using testhilfe::auftraege;
using testhilfe::Lebendig;
using testhilfe::Spur;

QVariantMap satz(const char* id, int prio = 2, const char* erstellt = "2026-12-01T10:00:00") {
  return {{"id", id}, {"titel", id}, {"text", ""}, {"prio", prio}, {"erledigt", false}, {"erstellt", erstellt}};
}
QVariantMap gut(const QVariant& ok, const QVariant& daten = {}) { return {{"ok", ok}, {"daten", daten}}; }
QVariantMap schlecht(const QString& fehler, const QVariant& daten = {}) {
  return {{"fehler", fehler}, {"daten", daten}};
}
QStringList ids(const SprachnotizenBruecke& b) {
  QStringList l;
  for (const auto& r : b.notizen()) l << r.toMap().value("id").toString();
  return l;
}

struct Neuladen : ::testing::Test {
  void SetUp() override { app(); }
  std::shared_ptr<platform::VirtualClock> uhr = std::make_shared<platform::VirtualClock>();
  std::shared_ptr<Spur> spur = std::make_shared<Spur>();
  std::shared_ptr<Lebendig> dienst = std::make_shared<Lebendig>(spur, "/notizen");
  SprachnotizenBruecke::Optionen optionen() {
    return testhilfe::virtuell(uhr, [d = dienst] { return d; });
  }
};

// The service's change notices come in bursts; the folder is read once,
// 40 ms after the last of them.
TEST_F(Neuladen, ThreeNoticesTenMillisecondsApartGiveOneReadFortyAfterTheLast) {
  auto o = optionen();
  o.synchron = false;
  SprachnotizenBruecke b(nullptr, o);
  testhilfe::Ergebnisse fertig(b);
  b.aktivieren();
  QTRY_COMPARE_WITH_TIMEOUT(fertig.namen.size(), 1u, 60000);
  for (int i = 0; i < 3; ++i) {
    b._neu_laden_bald();
    if (i < 2) uhr->advance(10ms);
  }
  EXPECT_TRUE(b._uhr_aktiv("lesen"));
  uhr->advance(39ms);
  EXPECT_TRUE(b._uhr_aktiv("lesen"));
  uhr->advance(1ms);
  EXPECT_FALSE(b._uhr_aktiv("lesen"));
  uhr->advance(1s);
  // A marker queued behind on the same worker arrives after every earlier result.
  b._ausfuehren("marke", [] { return QVariant(); });
  QTRY_VERIFY_WITH_TIMEOUT(!fertig.namen.empty() && fertig.namen.back() == "marke", 60000);
  EXPECT_EQ(fertig.namen, (std::vector<std::string>{"liste", "liste", "marke"}));
  b.schliessen();
}

TEST_F(Neuladen, AReloadBeforeTheServiceExistsDoesNothing) {
  SprachnotizenBruecke b(nullptr, optionen());
  QSignalSpy fertig(&b, &SprachnotizenBruecke::_sig_fertig);
  QSignalSpy meldung(&b, &SprachnotizenBruecke::meldung);
  b._neu_laden();
  b._neu_laden_bald();
  EXPECT_EQ(fertig.count(), 0);
  EXPECT_EQ(meldung.count(), 0);
  EXPECT_TRUE(b.meldungText().isEmpty());
}

// Which results show in the message line, which only in the signal, and
// which ask for another read of the folder.
TEST_F(Neuladen, EachJobsOutcomeReachesTheMessageLineTheSignalAndTheReloadAsItShould) {
  struct Fall {
    const char* name;
    bool fehler;
    bool zeile;
    bool signal;
    bool neu;
  };
  SprachnotizenBruecke b(nullptr, optionen());
  b.aktivieren();
  for (const Fall& f : {Fall{"liste", true, true, true, false},       Fall{"aufnehmen", true, true, true, true},
                        Fall{"aufnehmen", false, false, false, true}, Fall{"titel", true, true, true, true},
                        Fall{"loeschen", true, true, true, true},     Fall{"zurueck", false, false, false, true},
                        Fall{"stopp", true, false, true, true},       Fall{"verwerfen", true, false, true, true},
                        Fall{"sprechen", true, false, true, true},    Fall{"zuhoeren", true, false, true, true},
                        Fall{"nachholen", true, false, true, true},   Fall{"einstellungen", true, false, true, true},
                        Fall{"ton", true, false, true, true},         Fall{"handlung", true, false, true, true},
                        Fall{"ordner", true, false, true, true},      Fall{"ordner", false, false, false, true},
                        Fall{"vorwaermen", true, true, true, true},   Fall{"unbekannt", true, true, true, true},
                        Fall{"schluessel_pruefen", true, false, false, false}}) {
    b._fertig("liste", gut(QVariantList{}));  // a clean line before each case
    b._fertig("prio", gut({}));
    QSignalSpy fertig(&b, &SprachnotizenBruecke::_sig_fertig);
    QSignalSpy meldung(&b, &SprachnotizenBruecke::meldung);
    b._fertig(f.name, f.fehler ? schlecht("Platte voll") : gut({}));
    EXPECT_EQ(b.meldungText() == "Platte voll", f.zeile) << f.name;
    ASSERT_EQ(meldung.count(), f.signal ? 1 : 0) << f.name;
    if (f.signal) {
      EXPECT_EQ(meldung[0], (QVariantList{"fehler", "Platte voll"})) << f.name;
    }
    EXPECT_EQ(auftraege(fertig), f.neu ? std::vector<std::string>{"liste"} : std::vector<std::string>{}) << f.name;
  }
}

TEST_F(Neuladen, AFailedReadKeepsTheListAndABrokenOneGivesAnEmptyList) {
  SprachnotizenBruecke b(nullptr, optionen());
  b.aktivieren();
  b._fertig("liste", gut(QVariantList{satz("a"), satz("b")}));
  b._fertig("liste", schlecht("Lesefehler"));
  EXPECT_EQ(ids(b), (QStringList{"a", "b"}));
  QSignalSpy notizen(&b, &SprachnotizenBruecke::notizenChanged);
  for (const QVariant& kaputt : {QVariant(), QVariant("keine Liste"), QVariant(QVariantList{1, "x", QVariant()})}) {
    b._fertig("liste", gut(kaputt));
    EXPECT_TRUE(ids(b).isEmpty());
  }
  EXPECT_EQ(notizen.count(), 3);
  EXPECT_EQ(b.meldungText(), "Lesefehler");
}

TEST_F(Neuladen, TheListIsSortedByLevelThenNewestThenId) {
  SprachnotizenBruecke b(nullptr, optionen());
  QSignalSpy bereit(&b, &SprachnotizenBruecke::bereitChanged);
  b._fertig("liste", gut(QVariantList{satz("b", 2, "2026-12-01T09:00:00"), satz("p1", 1, "2026-01-01T00:00:00"),
                                      satz("spaet", 2, "2026-12-02T09:00:00"), satz("a", 2, "2026-12-01T09:00:00")}));
  EXPECT_EQ(ids(b), (QStringList{"p1", "spaet", "a", "b"}));
  EXPECT_TRUE(b.bereit());
  b._fertig("liste", gut(QVariantList{satz("a")}));
  EXPECT_EQ(bereit.count(), 1);  // the first list only
}

// One note more and none less is the one that just arrived; a rename
// (one gone, one new) is not.
TEST_F(Neuladen, OnlyASingleAddedNoteIsHighlightedNeverOnTheFirstList) {
  struct Schritt {
    QVariantList liste;
    QString hervor;
  };
  SprachnotizenBruecke b(nullptr, optionen());
  QSignalSpy hervor(&b, &SprachnotizenBruecke::hervorChanged);
  for (const Schritt& s : {Schritt{{satz("a")}, ""}, Schritt{{satz("a"), satz("b")}, "b"},
                           Schritt{{satz("a"), satz("b2")}, ""}, Schritt{{satz("a"), satz("b2"), satz("c"), satz("d")}, ""},
                           Schritt{{satz("b2"), satz("c"), satz("e")}, ""}}) {
    hervor.clear();
    b._hervorhebung_ablaufen();
    hervor.clear();
    b._fertig("liste", gut(s.liste));
    EXPECT_EQ(b.neuId(), s.hervor) << s.liste.size();
    EXPECT_EQ(hervor.count(), s.hervor.isEmpty() ? 0 : 1);
  }
}

// A note the page made or restored is highlighted when a list first holds
// it, also among others, and stays expected until then.
TEST_F(Neuladen, AnExpectedNoteIsHighlightedWhenItFirstArrives) {
  SprachnotizenBruecke b(nullptr, optionen());
  b._fertig("aufnehmen", gut("neu.md", "w1"));
  b._fertig("liste", gut(QVariantList{satz("a"), satz("b")}));
  EXPECT_EQ(b.neuId(), "");
  b._fertig("liste", gut(QVariantList{satz("a"), satz("b"), satz("neu.md"), satz("x")}));
  EXPECT_EQ(b.neuId(), "neu.md");
  EXPECT_EQ(b.sprungNr(), 1);
  b._fertig("zurueck", gut("alt.md"));
  b._fertig("liste", gut(QVariantList{satz("a"), satz("alt.md")}));
  EXPECT_EQ(b.neuId(), "alt.md");
  b._fertig("aufnehmen", schlecht("voll"));
  b._fertig("aufnehmen", gut(QVariant(), "w2"));  // nothing stored: nothing expected
  b._fertig("liste", gut(QVariantList{satz("a")}));
  EXPECT_EQ(b.sprungNr(), 2);
}

TEST_F(Neuladen, ADeletionOffersItsUndoOnlyWithATrashId) {
  SprachnotizenBruecke b(nullptr, optionen());
  QSignalSpy korb(&b, &SprachnotizenBruecke::korbChanged);
  QSignalSpy toast(&b, &SprachnotizenBruecke::toastChanged);
  b._fertig("loeschen", gut(QVariant(), "Einkauf"));
  EXPECT_EQ(korb.count(), 1);
  EXPECT_EQ(toast.count(), 0);
  EXPECT_EQ(b.korbId(), "");
  b._fertig("loeschen", gut("korb-7", "Einkauf"));
  EXPECT_EQ(b.korbId(), "korb-7");
  EXPECT_EQ(b.korbTitel(), "Einkauf");
  const QVariantMap t = b.toast();
  EXPECT_EQ(t.value("schluessel"), "nd.toast.im_korb");
  EXPECT_EQ(t.value("werte"), (QVariantMap{{"titel", "Einkauf"}}));
  EXPECT_EQ(t.value("knopf"), "nd.toast.rueckgaengig");
  EXPECT_EQ(t.value("symbol"), 1);
  EXPECT_FALSE(t.contains("korb"));
  EXPECT_TRUE(b._uhr_aktiv("toast"));
}

TEST_F(Neuladen, ARenameThatGaveANewIdIsAnnounced) {
  SprachnotizenBruecke b(nullptr, optionen());
  QSignalSpy umbenannt(&b, &SprachnotizenBruecke::umbenannt);
  b._fertig("titel", gut("gleich.md", "gleich.md"));
  b._fertig("titel", gut(QVariant(), "alt.md"));
  EXPECT_EQ(umbenannt.count(), 0);
  b._fertig("titel", gut("neu.md", "alt.md"));
  ASSERT_EQ(umbenannt.count(), 1);
  EXPECT_EQ(umbenannt[0], (QVariantList{"alt.md", "neu.md"}));
}

TEST_F(Neuladen, ASuccessfulEditClearsAShownLineAndLeavesAnEmptyOneAlone) {
  SprachnotizenBruecke b(nullptr, optionen());
  QSignalSpy zeile(&b, &SprachnotizenBruecke::meldungTextChanged);
  b._fertig("prio", gut({}));
  EXPECT_EQ(zeile.count(), 0);
  for (const char* name : {"prio", "erledigt", "titel", "text"}) {
    b._fertig(name, schlecht("Notiz wurde gerade woanders geändert"));
    EXPECT_EQ(b.meldungText(), "Notiz wurde gerade woanders geändert");
    b._fertig(name, gut({}));
    EXPECT_EQ(b.meldungText(), "") << name;
  }
  b._fertig("loeschen", schlecht("weg"));
  b._fertig("zurueck", gut({}));
  EXPECT_EQ(b.meldungText(), "weg");
}

TEST_F(Neuladen, TheKeyCheckTakesItsStateFromThePairAndNeverReportsElsewhere) {
  struct Fall {
    QVariantMap erg;
    int gueltig;
    QString text;
  };
  SprachnotizenBruecke b(nullptr, optionen());
  QSignalSpy schluessel(&b, &SprachnotizenBruecke::schluesselChanged);
  QSignalSpy meldung(&b, &SprachnotizenBruecke::meldung);
  int n = 0;
  for (const Fall& f : {Fall{gut(QVariantList{true, "Schlüssel gilt"}), 1, "Schlüssel gilt"},
                        Fall{gut(QVariantList{false, QVariant()}), 0, ""}, Fall{gut(QVariantList{true, ""}), 1, ""},
                        Fall{gut(QVariantList{true}), 0, ""}, Fall{gut("ja"), 0, ""},
                        Fall{schlecht("Netz weg"), 0, "Netz weg"}}) {
    b._fertig("schluessel_pruefen", f.erg);
    EXPECT_EQ(b.schluesselGueltig(), f.gueltig) << n;
    EXPECT_EQ(b.schluesselErgebnis(), f.text) << n;
    EXPECT_EQ(b.schluesselErgebnisSchluessel(), "");
    EXPECT_EQ(schluessel.count(), ++n);
  }
  EXPECT_EQ(meldung.count(), 0);
  EXPECT_EQ(b.meldungText(), "");
}

TEST_F(Neuladen, AListeningResultUpdatesWhetherListeningWorks) {
  SprachnotizenBruecke b(nullptr, optionen());
  b.aktivieren();
  ASSERT_TRUE(b.hoerenVerfuegbar());
  QSignalSpy bereitschaft(&b, &SprachnotizenBruecke::bereitschaftChanged);
  b._fertig("zuhoeren", gut(QVariantMap{{"ok", false}, {"grund", "modell"}}));
  EXPECT_FALSE(b.hoerenVerfuegbar());
  EXPECT_EQ(b.hoerenGrund(), "modell");
  EXPECT_GE(bereitschaft.count(), 1);
  b._fertig("zuhoeren", gut("kein Satz"));
  EXPECT_EQ(b.hoerenGrund(), "modell");
}

}  // namespace
}  // namespace quorvel::sprachnotizen_bruecke
