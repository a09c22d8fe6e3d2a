#include "notes/dashboard/notdienst.h"

#include "data_folders.h"
#include "notes/sprachnotizen/ablage_ordner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace quorvel::notiz_dashboard {
namespace {

namespace fs = std::filesystem;
namespace ablage = sprachnotizen::ablage;
namespace typen = sprachnotizen::typen;

std::string lesen(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Another program edits the note's file while a change is under way: the
// folder store's guard must notice it.
class FremdeHandAblage : public ablage::Ablage {
 public:
  std::string fremder_inhalt;
  std::vector<Notiz> lesen(const fs::path& o) override { return echt_.lesen(o); }
  Notiz aendern(const fs::path& o, const NotizId& id, const ablage::Aenderung& f) override {
    return echt_.aendern(o, id, [&](Notiz& n) {
      f(n);
      std::ofstream(o / id, std::ios::binary | std::ios::app) << fremder_inhalt;
    });
  }
  NotizId aendern_und_umbenennen(const fs::path& o, const NotizId& id, const ablage::Aenderung& f) override {
    return echt_.aendern_und_umbenennen(o, id, f);
  }
  NotizId in_papierkorb(const fs::path& o, const NotizId& id) override { return echt_.in_papierkorb(o, id); }
  NotizId aus_papierkorb(const fs::path& o, const NotizId& id) override { return echt_.aus_papierkorb(o, id); }
  Notiz neu(const std::string& titel, typen::Prioritaet p, typen::Quelle q, const std::string& text) override {
    return echt_.neu(titel, p, q, text);
  }
  NotizId speichern_neu(const fs::path& o, const Notiz& n) override { return echt_.speichern_neu(o, n); }

 private:
  ablage::OrdnerAblage echt_;
};

class Notdienst : public quorvel::testing::DataFolderTest {
 protected:
  fs::path ordner() const { return work() / "Notizen"; }
  AblageNotdienst dienst(std::shared_ptr<ablage::Ablage> a = nullptr) {
    return AblageNotdienst(ordner(), {[this] { ++aenderungen; }, {}, {}}, std::move(a));
  }
  std::optional<Notiz> notiz(const NotizId& id) { return ablage::lesen_einzeln(ordner(), id); }
  int aenderungen = 0;
};

TEST_F(Notdienst, BlankTextStoresNothing) {
  auto d = dienst();
  for (const std::string text : {"", "   ", " \t\n\xC2\xA0 "}) {
    EXPECT_EQ(d.text_aufnehmen(text, typen::Quelle::GETIPPT), std::nullopt);
  }
  EXPECT_EQ(aenderungen, 0);
  EXPECT_FALSE(fs::exists(ordner()));
}

TEST_F(Notdienst, NewNoteTakesStatedTitleAndPriorityElseTheRules) {
  auto d = dienst();
  const auto mit = d.text_aufnehmen("  Titel: Zahnarzt. Priorit\xC3\xA4t eins, morgen anrufen  ", typen::Quelle::GETIPPT);
  ASSERT_TRUE(mit.has_value());
  EXPECT_EQ(aenderungen, 1);
  auto n = notiz(*mit);
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(n->titel, "Zahnarzt");
  EXPECT_EQ(n->prioritaet, typen::Prioritaet::EINS);
  EXPECT_EQ(n->quelle, typen::Quelle::GETIPPT);
  EXPECT_EQ(n->text, "Titel: Zahnarzt. Priorit\xC3\xA4t eins, morgen anrufen");
  EXPECT_EQ(n->status, typen::Status::OFFEN);

  const auto ohne = d.text_aufnehmen("Milch und Brot kaufen", "handy");
  ASSERT_TRUE(ohne.has_value());
  n = notiz(*ohne);
  ASSERT_TRUE(n.has_value());
  EXPECT_FALSE(n->titel.empty());
  EXPECT_NE(n->titel, "Zahnarzt");
  EXPECT_EQ(n->prioritaet, typen::Prioritaet::ZWEI);
  EXPECT_EQ(n->quelle, typen::Quelle::HANDY);
  EXPECT_EQ(d.notizen().size(), 2u);
}

TEST_F(Notdienst, SameTitleTwiceGetsAUniqueId) {
  auto d = dienst();
  const auto a = d.text_aufnehmen("Titel: Gleich. eins", typen::Quelle::GETIPPT);
  const auto b = d.text_aufnehmen("Titel: Gleich. zwei", typen::Quelle::GETIPPT);
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(notiz(*a)->text, "Titel: Gleich. eins");
  EXPECT_EQ(notiz(*b)->text, "Titel: Gleich. zwei");
}

TEST_F(Notdienst, PriorityOutsideTheScaleChangesNothing) {
  auto d = dienst();
  const NotizId id = *d.text_aufnehmen("Etwas erledigen", typen::Quelle::GETIPPT);
  const std::string vorher = lesen(ordner() / id);
  aenderungen = 0;
  for (long long p : {0LL, 4LL, -1LL}) EXPECT_THROW(d.prioritaet_setzen(id, p), std::invalid_argument) << p;
  EXPECT_EQ(lesen(ordner() / id), vorher);
  EXPECT_EQ(aenderungen, 0);
  d.prioritaet_setzen(id, 3);
  EXPECT_EQ(notiz(id)->prioritaet, typen::Prioritaet::DREI);
  EXPECT_EQ(aenderungen, 1);
}

TEST_F(Notdienst, StatusTextAndTitleChanges) {
  auto d = dienst();
  const NotizId id = *d.text_aufnehmen("Etwas erledigen", typen::Quelle::GETIPPT);
  d.erledigt_setzen(id, true);
  EXPECT_EQ(notiz(id)->status, typen::Status::ERLEDIGT);
  d.erledigt_setzen(id, false);
  EXPECT_EQ(notiz(id)->status, typen::Status::OFFEN);
  d.text_setzen(id, "  neu\n  mit Leerraum ");
  EXPECT_EQ(notiz(id)->text, "  neu\n  mit Leerraum ") << "the text is stored unchanged";

  const NotizId neu = d.umbenennen(id, " \t Neuer   Titel\n\n hier ");
  EXPECT_NE(neu, id);
  EXPECT_FALSE(fs::exists(ordner() / id));
  ASSERT_TRUE(notiz(neu).has_value());
  EXPECT_EQ(notiz(neu)->titel, "Neuer Titel hier");
  EXPECT_EQ(aenderungen, 5);

  EXPECT_THROW(d.umbenennen(neu, " \t "), ablage::AblageFehler);
  EXPECT_EQ(notiz(neu)->titel, "Neuer Titel hier");
  EXPECT_EQ(aenderungen, 5);
}

TEST_F(Notdienst, TrashAndBackUnderANewNameWhenTheOldOneIsTaken) {
  auto d = dienst();
  const NotizId id = *d.text_aufnehmen("Titel: Einkauf. Brot", typen::Quelle::GETIPPT);
  const NotizId korb = d.loeschen(id);
  EXPECT_FALSE(fs::exists(ordner() / id));
  EXPECT_TRUE(d.notizen().empty());
  EXPECT_EQ(d.wiederherstellen(korb), id);
  EXPECT_EQ(notiz(id)->text, "Titel: Einkauf. Brot");

  const NotizId korb2 = d.loeschen(id);
  const NotizId besetzt = *d.text_aufnehmen("Titel: Einkauf. Milch", typen::Quelle::GETIPPT);
  ASSERT_EQ(besetzt, id);
  const NotizId zurueck = d.wiederherstellen(korb2);
  EXPECT_NE(zurueck, id);
  EXPECT_EQ(notiz(zurueck)->text, "Titel: Einkauf. Brot");
  EXPECT_EQ(notiz(id)->text, "Titel: Einkauf. Milch");
  EXPECT_EQ(aenderungen, 6);
}

TEST_F(Notdienst, EditElsewhereReachesTheCallerAndKeepsTheOtherContent) {
  auto fremd = std::make_shared<FremdeHandAblage>();
  auto d = dienst(fremd);
  const NotizId id = *d.text_aufnehmen("Etwas erledigen", typen::Quelle::GETIPPT);
  fremd->fremder_inhalt = "\nvon woanders";
  const std::string vorher = lesen(ordner() / id);
  aenderungen = 0;
  EXPECT_THROW(d.text_setzen(id, "meins"), ablage::AblageFehler);
  EXPECT_EQ(lesen(ordner() / id), vorher + "\nvon woanders");
  EXPECT_EQ(aenderungen, 0);
  EXPECT_THROW(d.prioritaet_setzen("gibt-es-nicht.md", 1), ablage::AblageFehler);
  EXPECT_EQ(aenderungen, 0);
}

TEST_F(Notdienst, ListeningCallsDoNothingAndTheStateStaysOff) {
  auto d = dienst();
  d.zuhoeren(true);
  d.jetzt_aufnehmen();
  d.aufnahme_beenden();
  d.schliessen();
  EXPECT_EQ(d.zustand(), "aus");
  EXPECT_EQ(d.pegel(), 0.0);
  EXPECT_FALSE(AblageNotdienst::hoeren_verfuegbar);
  EXPECT_EQ(aenderungen, 0);
  EXPECT_TRUE(d.notizen().empty()) << "a missing folder lists nothing";
  EXPECT_FALSE(fs::exists(ordner()));
}

TEST_F(Notdienst, WithoutFolderOrCallbacks) {
  AblageNotdienst d;
  const char* profil = std::getenv("USERPROFILE");
  ASSERT_NE(profil, nullptr);
  EXPECT_EQ(d.ordner(), fs::path(profil) / "Documents" / "Quorvel Notizen");
  AblageNotdienst still(ordner());
  const NotizId id = *still.text_aufnehmen("Ohne Zuhörer", typen::Quelle::SPRACHE);
  still.erledigt_setzen(id, true);
  EXPECT_EQ(notiz(id)->status, typen::Status::ERLEDIGT);
}

}  // namespace
}  // namespace quorvel::notiz_dashboard
