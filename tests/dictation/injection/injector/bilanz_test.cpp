#include "dictation/injection/injector/bilanz.h"

#include <gtest/gtest.h>

#include "dictation/injection/injector/erreichbarkeit.h"
#include "dictation/injection/injector/protokoll_anschluss.h"
#include "sim_desktop.h"

namespace quorvel::injector {
namespace {

class BilanzTest : public testing::SimDesktopTest {
 protected:
  void SetUp() override {
    setze_protokoll([this](const std::string& z) { zeilen.push_back(z); });
  }
  void TearDown() override { setze_protokoll({}); }
  std::vector<std::string> zeilen;
};

// A delivery's outcome as the delivery paths leave it.
struct Ausgang : Zustellausgang {
  using Zustellausgang::_blockiere;
  using Zustellausgang::_kein_ziel;
  using Zustellausgang::_pruefe_bilanz;
  using Zustellausgang::_rest_in_ablage;
  using Zustellausgang::_salat;
};

std::string gefuellt(std::string vorlage, const std::string& ist, const std::string& soll) {
  vorlage.replace(vorlage.find("{ist}"), 5, ist);
  vorlage.replace(vorlage.find("{soll}"), 6, soll);
  return vorlage;
}

TEST(Zustellbilanz, CountsNeverGoBelowZero) {
  Zustellbilanz b;
  EXPECT_EQ(b.fehlend(), 0);
  EXPECT_TRUE(b.stimmt());
  EXPECT_EQ(b.text(), "Zustellbilanz(0/0)");
  b.gefordert(12);
  b.zugestellt(5);
  EXPECT_EQ(b.fehlend(), 7);
  EXPECT_FALSE(b.stimmt());
  EXPECT_EQ(b.text(), "Zustellbilanz(5/12)");
  b.gefordert(-3);
  b.zugestellt(-3);
  EXPECT_EQ(b.text(), "Zustellbilanz(5/12)");
  b.zugestellt(20);
  EXPECT_EQ(b.fehlend(), 0);
  EXPECT_TRUE(b.stimmt());
}

TEST_F(BilanzTest, ANewBalanceReportsOnlyAnUncheckedOneThatDemandedCharacters) {
  auto alt = _neue_bilanz("insert");
  alt->gefordert(12);
  alt->zugestellt(5);
  zeilen.clear();
  auto neu = _neue_bilanz("strom");
  EXPECT_EQ(zeilen, std::vector<std::string>{
                        "BILANZ NIE ABGERECHNET (strom): Zustellbilanz(5/12), 7 Zeichen offen - "
                        "eine neue Zustellung hat sie ersetzt"});
  EXPECT_EQ(_bilanz(), neu);
  EXPECT_EQ(neu->text(), "Zustellbilanz(0/0)");

  neu->gefordert(3);
  _neue_bilanz();
  EXPECT_EQ(zeilen.back(),
            "BILANZ NIE ABGERECHNET: Zustellbilanz(0/3), 3 Zeichen offen - eine neue Zustellung "
            "hat sie ersetzt");

  zeilen.clear();
  auto geprueft = _neue_bilanz("insert");
  geprueft->gefordert(9);
  geprueft->geprueft = true;
  _neue_bilanz("insert");  // checked: its shortfall was reported by the check
  _neue_bilanz("insert");  // demanded nothing
  EXPECT_TRUE(zeilen.empty());
}

TEST_F(BilanzTest, TheFirstOutageReasonStaysUntilTheNextDelivery) {
  _neue_bilanz();
  _merke_ausfall("stumm");
  _merke_ausfall(GRUND_RECHTE);
  EXPECT_EQ(_letzter_ausfall(), "stumm");
  _neue_bilanz();
  EXPECT_EQ(_letzter_ausfall(), "");
  EXPECT_EQ(_ausfalltext(PUMPT_STUMM), "Zielfenster holt nichts ab");
  EXPECT_EQ(_letzter_ausfall(), "");
  EXPECT_EQ(_ausfalltext(PUMPT_RECHTE), "Zielfenster laeuft mit hoeheren Rechten, Eingaben verworfen");
  EXPECT_EQ(_letzter_ausfall(), GRUND_RECHTE);
}

TEST_F(BilanzTest, ATargetRunningHigherBecomesTheDictationsOutageReason) {
  _neue_bilanz();
  _pruefe_zielrechte(desk.add_window({.pid = desk.add_process({.integrity = 0x3000})}));
  EXPECT_EQ(_letzter_ausfall(), GRUND_RECHTE);
}

TEST_F(BilanzTest, TheCheckTurnsEveryShortfallIntoAReasonAndASentence) {
  struct Fall {
    const char* name;
    std::int64_t soll, ist;
    std::string ausfall;         // recorded outage reason
    std::string grund_vorher;    // set by an earlier step ("" = not blocked)
    bool rest_in_ablage, salat, kein_ziel;
    std::optional<Abweichung> abweichung;
    std::int64_t fehlend;
    std::string grund;
    std::string meldung;  // "=" : left as the caller set it
    std::vector<std::string> zeilen;
  };
  const std::string voll_rechte = gefuellt(MELDUNG_RECHTE, "7", "357");
  const std::string voll_unvollst = gefuellt(MELDUNG_UNVOLLSTAENDIG, "5", "12");
  const Fall faelle[] = {
      {"alles da", 12, 12, "", "", false, false, false, {}, 0, "", "", {}},
      {"leerer Text am Passwortfeld", 0, 0, "", GRUND_PASSWORTFELD, false, false, false, {}, 0,
       GRUND_PASSWORTFELD, "", {}},
      {"Passwortfeld", 68, 0, "", GRUND_PASSWORTFELD, false, false, false, {}, 68,
       GRUND_PASSWORTFELD, "=", {"BILANZ: Passwortfeld-Schutz, 68 Zeichen bewusst nicht geschrieben"}},
      {"Rechte schlagen die Ablage", 357, 7, GRUND_RECHTE, GRUND_ZWISCHENABLAGE, true, false, false,
       {}, 350, GRUND_RECHTE, voll_rechte,
       {"BILANZ: nur 7 von 357 Zeichen bestaetigt zugestellt, 350 fehlen (Grund: rechte)",
        "meldung: " + voll_rechte}},
      {"ohne Ursache", 12, 5, "", "", false, false, false, {}, 7, GRUND_GESCHEITERT, voll_unvollst,
       {"BILANZ: nur 5 von 12 Zeichen bestaetigt zugestellt, 7 fehlen", "meldung: " + voll_unvollst}},
      {"Rest in der Ablage", 12, 5, "", "", true, false, false, {}, 7, GRUND_ZWISCHENABLAGE,
       voll_unvollst,
       {"BILANZ: nur 5 von 12 Zeichen bestaetigt zugestellt, 7 fehlen", "meldung: " + voll_unvollst}},
      {"frueherer Grund bleibt", 12, 5, "", GRUND_ZIEL_GEWECHSELT, true, false, false, {}, 7,
       GRUND_ZIEL_GEWECHSELT, voll_unvollst,
       {"BILANZ: nur 5 von 12 Zeichen bestaetigt zugestellt, 7 fehlen", "meldung: " + voll_unvollst}},
      {"Zwangsmodus mit Rest in der Ablage", 12, 5, "", "", true, false, false,
       Abweichung{"tippen", "", "rettung"}, 7, GRUND_ZWISCHENABLAGE, "",
       {"BILANZ: Zwangsmodus, 7 Zeichen NICHT auf einem anderen Weg ausgegeben (gewaehlt=tippen, "
        "grund=rettung, Rest liegt zum Einfuegen in der Zwischenablage)"}},
      {"Zwangsmodus", 12, 5, "", "", false, false, false, Abweichung{"einfuegen", "", "strom"}, 7,
       GRUND_STRENG, "",
       {"BILANZ: Zwangsmodus, 7 Zeichen NICHT auf einem anderen Weg ausgegeben "
        "(gewaehlt=einfuegen, grund=strom)"}},
      {"erlaubter Wechsel ist kein Zwangsmodus", 12, 5, "", "", false, false, false,
       Abweichung{"einfuegen", "tippen", "strom"}, 7, GRUND_GESCHEITERT, voll_unvollst,
       {"BILANZ: nur 5 von 12 Zeichen bestaetigt zugestellt, 7 fehlen", "meldung: " + voll_unvollst}},
      {"Salat", 40, 0, "", GRUND_GESCHEITERT, false, true, false, {}, 40, GRUND_GESCHEITERT, "=",
       {"BILANZ: Salat-Riegel, 40 Zeichen bewusst nicht geschrieben - die Meldung bleibt stehen"}},
      {"kein Ziel, Text in der Ablage", 9, 0, "", GRUND_ZWISCHENABLAGE, true, false, true, {}, 9,
       GRUND_ZWISCHENABLAGE, "",
       {"BILANZ: kein Einfuegeziel, 9 Zeichen liegen zum Einfuegen bereit - gemeldet wird "
        "'zwischenablage'"}},
  };
  for (const auto& f : faelle) {
    _neue_bilanz();
    if (!f.ausfall.empty()) _merke_ausfall(f.ausfall);
    Ausgang a;
    a.bilanz = _bilanz();
    a.bilanz->gefordert(f.soll);
    a.bilanz->zugestellt(f.ist);
    if (!f.grund_vorher.empty()) a._blockiere(f.grund_vorher);
    a._rest_in_ablage = f.rest_in_ablage;
    a._salat = f.salat;
    a._kein_ziel = f.kein_ziel;
    a.abweichung = f.abweichung;
    a.meldung = "vom Aufrufer";
    zeilen.clear();
    EXPECT_EQ(a._pruefe_bilanz(), f.fehlend) << f.name;
    EXPECT_TRUE(a.bilanz->geprueft) << f.name;
    EXPECT_EQ(a.grund, f.grund) << f.name;
    EXPECT_EQ(a.blocked, !f.grund.empty()) << f.name;
    EXPECT_EQ(a.meldung, f.meldung == "=" ? "vom Aufrufer" : f.meldung) << f.name;
    EXPECT_EQ(zeilen, f.zeilen) << f.name;
    // A second check recomputes the same outcome and logs it again.
    zeilen.clear();
    EXPECT_EQ(a._pruefe_bilanz(), f.fehlend) << f.name;
    EXPECT_EQ(a.grund, f.grund) << f.name;
    EXPECT_EQ(zeilen, f.zeilen) << f.name;
  }
}

}  // namespace
}  // namespace quorvel::injector
