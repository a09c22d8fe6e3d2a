#include "notes/sprachnotizen/auswerten.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <map>

namespace quorvel::sprachnotizen::auswerten {
namespace {

using typen::Notiz;
using typen::Prioritaet;
using typen::Quelle;
using typen::Status;

// The notes folder in memory: what a test compares before and after is the
// whole list, so "never changes an existing note" is checked on every field.
class SpeicherAblage final : public ablage::Ablage {
 public:
  std::vector<Notiz> lesen(const std::filesystem::path&) override { return notizen; }
  Notiz aendern(const std::filesystem::path&, const NotizId& id, const ablage::Aenderung& a) override {
    if (verweigern) throw ablage::AblageFehler("Notiz wurde gerade woanders geändert");
    Notiz& n = finden(id);
    Notiz kopie = n;
    a(kopie);
    kopie.id = n.id;
    kopie.lesbar = n.lesbar;
    n = kopie;
    return n;
  }
  NotizId aendern_und_umbenennen(const std::filesystem::path& o, const NotizId& id,
                                 const ablage::Aenderung& a) override {
    Notiz n = aendern(o, id, a);
    finden(id).id = n.titel + ".md";
    return n.titel + ".md";
  }
  NotizId in_papierkorb(const std::filesystem::path&, const NotizId& id) override {
    if (verweigern) throw ablage::AblageFehler("weg");
    finden(id);
    std::erase_if(notizen, [&](const Notiz& n) { return n.id == id; });
    korb.push_back(id);
    return id;
  }
  NotizId aus_papierkorb(const std::filesystem::path&, const NotizId& id) override {
    throw ablage::AblageFehler("Nicht im Papierkorb: " + id);
  }
  Notiz neu(const std::string& titel, Prioritaet p, Quelle q, const std::string& text) override {
    return Notiz{"", titel, p, Status::OFFEN, q, "2026-12-31T12:00:00+01:00", text};
  }
  NotizId speichern_neu(const std::filesystem::path&, const Notiz& n) override {
    Notiz neu = n;
    neu.id = n.titel + ".md";
    notizen.push_back(neu);
    return neu.id;
  }
  Notiz& finden(const NotizId& id) {
    for (auto& n : notizen) {
      if (n.id == id) return n;
    }
    throw ablage::AblageFehler("Notiz fehlt");
  }

  std::vector<Notiz> notizen;
  std::vector<NotizId> korb;
  bool verweigern = false;
};

class FesterTitel final : public titelgeber::Titelgeber {
 public:
  std::string_view name() const override { return "fest"; }
  titelgeber::TitelVorschlag vorschlagen(std::string_view) override {
    if (fehler) throw std::runtime_error("Modell weg");
    return {"Vom Modell", Prioritaet::DREI};
  }
  bool fehler = false;
};

Notiz notiz(const std::string& titel, const std::string& text = "", Status s = Status::OFFEN) {
  return Notiz{titel + ".md", titel, Prioritaet::ZWEI, s, Quelle::SPRACHE, "2026-11-12T21:30:00+01:00", text};
}

class NotizAuswerten : public ::testing::Test {
 protected:
  NotizAuswerten() {
    ablage.notizen = {notiz("Einkaufsliste", "Milch"), notiz("Kundenzeiten"), notiz("Kanalreinigung"),
                      notiz("Daily Quests")};
  }
  Ausgang aus(const std::string& text, Optionen o = {}, Quelle q = Quelle::SPRACHE) {
    return wortlaut_auswerten(text, q, k, o);
  }
  const Notiz* gefunden(const std::string& id) {
    for (const auto& n : ablage.notizen) {
      if (n.id == id) return &n;
    }
    return nullptr;
  }

  SpeicherAblage ablage;
  FesterTitel titel;
  Kontext k{titel, ablage, "/notizen"};
};

TEST(NotizWorte, WordsAndAnnouncements) {
  EXPECT_EQ(woerter("(Milch) kaufen!"), (std::vector<std::string>{"milch", "kaufen"}));
  EXPECT_EQ(woerter("Termin am 12.03. um 14:30 Uhr"),
            (std::vector<std::string>{"termin", "am", "12.03", "um", "14:30", "uhr"}));
  EXPECT_TRUE(woerter("... !!! ???").empty());
  const std::pair<std::string, std::string> faelle[] = {
      {"Neue Notiz: Milch kaufen", "Milch kaufen"},
      {"Mach mir eine neue Notiz für Milch kaufen", "Milch kaufen"},
      {"Neue Notiz, dass ich Milch kaufen muss", "ich Milch kaufen muss"},
      {"Notiz: Zahnarzt anrufen", "Zahnarzt anrufen"},
      {"Notiz Zahnarzt anrufen", "Notiz Zahnarzt anrufen"},
      {"Bitte Notiz Zahnarzt anrufen", "Bitte Notiz Zahnarzt anrufen"},
      {"Ok also bitte mach mir eine neue Notiz Milch", "Ok also bitte mach mir eine neue Notiz Milch"},
      {"Lies die Notiz vor", "Lies die Notiz vor"},
      {"Neue Notiz", "Neue Notiz"},
      {"Neue Notiz:   Milch,   Eier  ", "Milch,   Eier"},
  };
  for (const auto& [ein, aus] : faelle) EXPECT_EQ(befehl_entfernen(ein), aus) << ein;
  for (const char* leer : {"äh, okay. Danke!", "Fertig mit", "x", "ähm x", "... !!! ???"}) EXPECT_TRUE(ohne_inhalt(leer)) << leer;
  for (const char* voll : {"5", "ab", "x y", "Milch"}) EXPECT_FALSE(ohne_inhalt(voll)) << voll;
}

TEST_F(NotizAuswerten, Outcomes) {
  const auto vorher = ablage.notizen;
  EXPECT_EQ(aus("Hey Quorvel. Quorvel stopp."), Ausgang{Leer{false}});
  EXPECT_EQ(aus("Hey Quorvel, Fertig mit. Quorvel stopp"), Ausgang{Leer{true}});
  EXPECT_EQ(ablage.notizen, vorher);

  EXPECT_EQ(aus("Hey Quorvel, neue Notiz: Milch kaufen, Quorvel stopp"), Ausgang{Gespeichert{"Vom Modell.md"}});
  const Notiz* neu = gefunden("Vom Modell.md");
  ASSERT_TRUE(neu);
  EXPECT_EQ(neu->text, "Milch kaufen,");
  EXPECT_EQ(neu->prioritaet, Prioritaet::DREI);

  EXPECT_EQ(aus("ergänze Einkaufsliste: Eier"), (Ausgang{Befehl{"Ergänzt: Einkaufsliste", "Einkaufsliste", {}, "Einkaufsliste.md"}}));
  EXPECT_EQ(gefunden("Einkaufsliste.md")->text, "Milch\n\nEier");
  EXPECT_EQ(aus("Kundenzeiten auf Priorität eins", {std::nullopt, true, true}),
            (Ausgang{Befehl{"Priorität 1: Kundenzeiten", "Kundenzeiten", {}, "Kundenzeiten.md"}}));
  EXPECT_EQ(gefunden("Kundenzeiten.md")->prioritaet, Prioritaet::DREI);
  EXPECT_EQ(aus("Kanalreinigung ist erledigt"), (Ausgang{Befehl{"Erledigt: Kanalreinigung", "Kanalreinigung", {}, "Kanalreinigung.md"}}));
  EXPECT_EQ(gefunden("Kanalreinigung.md")->status, Status::ERLEDIGT);
  EXPECT_EQ(aus("lösche Daily Quests"), (Ausgang{Befehl{"Gelöscht: Daily Quests", "Daily Quests", "Daily Quests.md", {}}}));
  EXPECT_EQ(aus("benenne Einkaufsliste um in Wocheneinkauf"),
            (Ausgang{Befehl{"Umbenannt: Wocheneinkauf", "Wocheneinkauf", {}, "Wocheneinkauf.md"}}));
}

TEST_F(NotizAuswerten, AnEditWithoutTargetBecomesANewNote) {
  const Ausgang a = aus("ergänze Wunschliste: ja");
  EXPECT_EQ(a, (Ausgang{NeuStattBearbeitet{"Vom Modell.md", "Wunschliste"}}));
  // A storage refusal turns the found edit into a new note named after its target.
  ablage.verweigern = true;
  ablage.notizen.pop_back();
  EXPECT_EQ(aus("ergänze Kundenzeiten: Pausen"), (Ausgang{NeuStattBearbeitet{"Vom Modell.md", "Kundenzeiten"}}));
  // A refused command is filed as an ordinary note.
  titel.fehler = true;
  EXPECT_EQ(aus("lösche Kanalreinigung"), Ausgang{Gespeichert{"Lösche Kanalreinigung.md"}});
  EXPECT_TRUE(gefunden("Kanalreinigung.md"));
}

TEST_F(NotizAuswerten, CatchUpAndPhoneNotesNeverChangeANote) {
  for (Optionen o : {Optionen{std::string("2026-11-01T08:00:00+01:00"), false, true}, Optionen{std::string(""), false, true},
                     Optionen{std::nullopt, false, false}}) {
    SpeicherAblage frisch;
    frisch.notizen = ablage.notizen;
    Kontext k2{titel, frisch, "/notizen"};
    const auto vorher = frisch.notizen;
    const Ausgang a = wortlaut_auswerten("lösche Einkaufsliste", Quelle::HANDY, k2, o);
    ASSERT_TRUE(std::holds_alternative<Gespeichert>(a));
    frisch.notizen.pop_back();
    EXPECT_EQ(frisch.notizen, vorher);
    // The new note's time is the recording's, unless none was given.
    SpeicherAblage leer;
    Kontext k3{titel, leer, "/notizen"};
    wortlaut_auswerten("lösche Einkaufsliste", Quelle::HANDY, k3, o);
    ASSERT_EQ(leer.notizen.size(), 1u);
    EXPECT_EQ(leer.notizen[0].erstellt,
              o.erstellt && !o.erstellt->empty() ? *o.erstellt : std::string("2026-12-31T12:00:00+01:00"));
    EXPECT_EQ(leer.notizen[0].quelle, Quelle::HANDY);
  }
}

TEST_F(NotizAuswerten, TitlesAndPriorityOfANewNote) {
  titel.fehler = true;
  aus("Die Kurbel klemmt wieder, Titel soll Kurbelwelle Quorbel heißen, Priorität drei", {std::nullopt, true, true});
  const Notiz& n = ablage.notizen.back();
  EXPECT_EQ(n.titel, "Kurbelwelle Quorvel");
  EXPECT_EQ(n.prioritaet, Prioritaet::EINS);
  // A crank stays a crank; only the misheard name is rewritten.
  EXPECT_EQ(n.text, "Die Kurbel klemmt wieder, Titel soll Kurbelwelle Quorvel heißen, Priorität drei");
  aus("Zahnarzt anrufen. Priorität drei");
  EXPECT_EQ(ablage.notizen.back().titel, "Zahnarzt anrufen");
  EXPECT_EQ(ablage.notizen.back().prioritaet, Prioritaet::DREI);
}

// A recogniser that answers each track from a script.
class SkriptErkenner final : public erkennung::Transkribierer {
 public:
  erkennung::Erkennung transkribieren(std::span<const float>, const std::string& sprache) override {
    sprachen.push_back(sprache);
    auto naechste = antworten.front();
    antworten.pop_front();
    if (naechste.second == 1) throw erkennung::ErkennungFehler("Server weg");
    if (naechste.second == 2) throw std::runtime_error("kaputt");
    if (naechste.second == 3) throw Abbruch();
    return naechste.first;
  }
  std::deque<std::pair<erkennung::Erkennung, int>> antworten;
  std::vector<std::string> sprachen;
};

TEST(NotizWahl, Plausibility) {
  const std::pair<const char*, double> faelle[] = {
      {"... !!! ???", 0.0},
      {"Vielen Dank fürs Zuschauen", 0.1},
      {"Bitte abonniert den Kanal", 0.1},
      {"Untertitelung von amara.org", 0.1},
      {"ja ja ja ja ja ja", 1.0 / 3},
      {"ok ok ok ok ok ok ok ok", 0.25},
      {"a a a b b b", 2.0 / 3},
      {"eins zwei drei eins zwei drei", 1.0},
      {"123 456 789", 0.05},
      {"Notiz 1 2 3 4 5", 5.0 / 6},
      {"Termin am 12.03. um 14:30 Uhr", 13.0 / 24 / 0.6},
  };
  for (auto [text, p] : faelle) EXPECT_NEAR(plausibilitaet(text), p, 1e-9) << text;
}

TEST(NotizWahl, ChoiceAndGoodEnough) {
  using E = erkennung::Erkennung;
  EXPECT_FALSE(sicher_genug(E{"Bitte Milch kaufen", std::nullopt}));
  EXPECT_FALSE(sicher_genug(E{"Milch kaufen", 0.99}));
  EXPECT_TRUE(sicher_genug(E{"Bitte Milch kaufen", 0.85}));
  EXPECT_FALSE(sicher_genug(E{"Bitte Milch kaufen", 0.849}));
  EXPECT_EQ(waehle({E{"Milch und Brot kaufen", 0.9}, E{"Milch und Brot kaufen gehen", 0.9}}), 1u);
  EXPECT_EQ(waehle({E{"eins zwei drei vier", 0.80}, E{"eins zwei drei vier", 0.805}}), 0u);
  EXPECT_EQ(waehle({E{"Heute Abend noch den Rasen mähen und danach einkaufen", 0.9},
                    E{"Heute Abend noch den Rasen mähen und danach einkaufen gehen", 0.85}}),
            1u);
  EXPECT_EQ(waehle({E{"", 0.9}, E{"Milch kaufen", std::nullopt}, E{"Milch kaufen", 0.5}}), 1u);
  EXPECT_EQ(waehle({E{"Milch kaufen", 0.0}, E{"Brot holen gehen", 0.0}}), 1u);
  EXPECT_EQ(waehle({E{"Milch kaufen", 1.5}, E{"Milch kaufen", 1.0}}), 0u);
  EXPECT_EQ(waehle({E{"...", 0.9}, E{}}), std::nullopt);
  EXPECT_EQ(waehle({}), std::nullopt);
  EXPECT_EQ(beste({}), std::nullopt);
}

TEST_F(NotizAuswerten, RecordingToOutcome) {
  using E = erkennung::Erkennung;
  const std::vector<Spur> zwei{{"A", wav::Audio(10)}, {"B", wav::Audio(10)}};
  SkriptErkenner e;
  Zeiten z;
  SprachnotizOptionen o;
  o.zeiten = &z;
  EXPECT_THROW(
      {
        try {
          sprachnotiz({}, e, k, o);
        } catch (const AuswertungFehler& f) {
          EXPECT_STREQ(f.what(), "keine Aufnahme");
          throw;
        }
      },
      AuswertungFehler);
  EXPECT_TRUE(z.erkennung_s.empty());
  EXPECT_FALSE(z.ablegen_s);

  e.antworten = {{E{}, 1}, {E{}, 2}};
  try {
    sprachnotiz(zwei, e, k, o);
    FAIL();
  } catch (const AuswertungFehler& f) {
    EXPECT_STREQ(f.what(), "Erkennung fehlgeschlagen (A: Server weg; B: interner Fehler (kaputt))");
  }
  EXPECT_EQ(z.erkennung_s.size(), 2u);

  e.antworten = {{E{}, 2}, {E{"Milch kaufen", std::nullopt}, 0}};
  EXPECT_EQ(sprachnotiz(zwei, e, k, o), Ausgang{Gespeichert{"Vom Modell.md"}});
  EXPECT_TRUE(z.ablegen_s);
  EXPECT_FALSE(z.uebersprungen);

  e.antworten = {{E{"Bitte Milch kaufen", 0.9}, 0}, {E{"nie gefragt", 0.9}, 0}};
  sprachnotiz(zwei, e, k, o);
  EXPECT_EQ(z.erkennung_s.size(), 1u);
  EXPECT_EQ(z.uebersprungen, 1u);
  EXPECT_EQ(e.antworten.size(), 1u);

  e.antworten = {{E{"...", 0.9}, 0}, {E{}, 0}};
  EXPECT_EQ(sprachnotiz(zwei, e, k, o), Ausgang{Leer{false}});

  e.antworten = {{E{}, 3}, {E{"nie", 0.9}, 0}};
  EXPECT_THROW(sprachnotiz(zwei, e, k, o), Abbruch);
  EXPECT_EQ(e.sprachen.back(), "de");
}

}  // namespace
}  // namespace quorvel::sprachnotizen::auswerten
