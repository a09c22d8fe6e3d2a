#include <gtest/gtest.h>

#include <mutex>

#include "ausgabe_szene.h"
#include "dictation/injection/injector/fluss.h"
#include "dictation/injection/injector/text_injector.h"
#include "dictation/injection/injector/zwischenablage_rueckweg.h"

namespace quorvel::injector {
namespace {

struct Injektor : TextInjector {
  using TextInjector::_bestellte_kopie;
  using TextInjector::_kein_ziel;
  using TextInjector::_rest_in_ablage;
  using TextInjector::_salat;
  using TextInjector::TextInjector;

  // What a one-shot dictation without a target window leaves behind.
  void wie_nach_einem_diktat_ohne_ziel() {
    blocked = true;
    grund = GRUND_ZWISCHENABLAGE;
    meldung = "alt";
    _rest_in_ablage = _salat = _kein_ziel = true;
    _bestellte_kopie = "Diktat";
    abweichung = Abweichung{"einfuegen", "tippen", "kein_fokus"};
    hinweis_key = "inject.weg.alt";
    zustellstatus = "bestaetigt";
    bilanz->gefordert(9);
  }
};

class StromStartTest : public szene::AusgabeSzene {
 protected:
  void TearDown() override {
    std::lock_guard guard(_rueckweg().lock);
    _rueckweg().letzte.reset();
    AusgabeSzene::TearDown();
  }
};

TEST_F(StromStartTest, AStreamStartsCleanAfterADictationWithoutTarget) {
  struct Fall {
    bool fliessend;
    bool strikt;
    std::vector<std::string> zeilen;
    std::optional<Abweichung> abweichung;
    std::string hinweis_key;
  };
  const std::string ersetzt =
      "BILANZ NIE ABGERECHNET (strom): Zustellbilanz(0/9), 9 Zeichen offen - eine neue Zustellung hat sie ersetzt";
  const Fall faelle[] = {
      {true, false, {ersetzt, "strom beginnt, gewaehlt=fliessend"}, std::nullopt, ""},
      {false, false,
       {ersetzt, "strom beginnt, gewaehlt=einfuegen",
        "WEGWECHSEL: gewaehlt=einfuegen, genommen=tippen, grund=strom, 0 Zeichen - die Einstellung bleibt "
        "unveraendert, das naechste Diktat versucht wieder einfuegen"},
       Abweichung{"einfuegen", "tippen", "strom"}, "inject.weg.strom"},
      {false, true,
       {ersetzt, "strom beginnt, gewaehlt=einfuegen",
        "WEGWECHSEL VERWEIGERT (Zwangsmodus): gewaehlt=einfuegen, vorgeschlagen=tippen, grund=strom, 0 Zeichen "
        "offen"},
       Abweichung{"einfuegen", "", "strom"}, STRENG_TEXT},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(::testing::Message() << f.fliessend << f.strikt);
    Injektor injektor({.method = "paste", .strikt = f.strikt});
    injektor.bilanz = _neue_bilanz("insert");
    injektor.wie_nach_einem_diktat_ohne_ziel();
    {
      std::lock_guard guard(_rueckweg().lock);
      _rueckweg().letzte = "Diktat";
    }
    _strom_merker().bereits = 40;
    _strom_merker().gewartet = 0.3;
    _strom_merker().ende = 1.0;
    zeilen.clear();
    const auto alt = injektor.bilanz;

    injektor._strom_start(f.fliessend);

    EXPECT_FALSE(injektor.blocked);
    EXPECT_EQ(injektor.grund, "");
    EXPECT_EQ(injektor.meldung, "");
    EXPECT_FALSE(injektor._rest_in_ablage || injektor._salat || injektor._kein_ziel);
    EXPECT_FALSE(injektor._bestellte_kopie);
    EXPECT_FALSE(_rueckweg().letzte);
    EXPECT_NE(injektor.bilanz, alt);
    EXPECT_EQ(injektor.bilanz, _bilanz());
    EXPECT_EQ(injektor.bilanz->soll, 0);
    EXPECT_EQ(injektor.zustellstatus, "unbestaetigt");
    EXPECT_EQ(_strom_merker().bereits, 0);
    EXPECT_EQ(_strom_merker().gewartet, 0.0);
    EXPECT_FALSE(_strom_merker().ende);
    EXPECT_EQ(zeilen, f.zeilen);
    EXPECT_EQ(injektor.abweichung, f.abweichung);
    EXPECT_EQ(injektor.hinweis_key, f.hinweis_key);
  }
}

}  // namespace
}  // namespace quorvel::injector
