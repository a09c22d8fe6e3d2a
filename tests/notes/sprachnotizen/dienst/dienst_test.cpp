#include "notes/sprachnotizen/dienst/dienst.h"

#include "dienst_fixture.h"
#include "core/paths.h"
#include "data_folders.h"
#include "notes/sprachnotizen/groq/geheimnis.h"
#include "notes/sprachnotizen/hoeren/lauf.h"
#include "notes/sprachnotizen/protokoll.h"
#include "notes/sprachnotizen/titelgeber.h"
#include "scoped_env.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorvel::sprachnotizen::dienst {
namespace {

using testdienst::notiz;
using testing::read_file;
using testing::write_file;

TEST_F(Dienst, AFreshServiceIsOffSilentAndOnlyWatches) {
  auto d = bauen();
  EXPECT_EQ(d->zustand(), "aus");
  EXPECT_EQ(d->laufzeit_s(), 0.0);
  d->zustand_melden();
  EXPECT_EQ(spur, std::vector<std::string>{"starten"});
  EXPECT_TRUE(meldungen.empty());
  EXPECT_EQ(wache_ordner, work() / "notizen");
  EXPECT_EQ(d->unverarbeitet(), work() / "daten" / "unverarbeitet");
  EXPECT_FALSE(fs::exists(d->unverarbeitet()));
  d.reset();
  EXPECT_EQ(spur.back(), "stoppen");
}

TEST_F(Dienst, DefaultsFollowTheSettingsAndTheProfile) {
  auto o = optionen();
  o.ordner.reset();
  o.daten.reset();
  o.einstellungen = mit([](Einstellungen& e) { e.ordner_beobachten = false; });
  auto d = bauen(std::move(o));
  EXPECT_EQ(d->ordner(), fs::path(std::getenv("USERPROFILE")) / "Documents" / "Quorvel Notizen");
  EXPECT_EQ(d->daten().filename(), "Sprachnotizen");
  EXPECT_TRUE(spur.empty());  // no watch wanted, none built
  d->geaendert();
  EXPECT_EQ(spur, std::vector<std::string>{"aenderung"});
}

TEST_F(Dienst, WithoutAStorageThereIsNoService) {
  EXPECT_THROW(SprachnotizDienst::bauen(optionen(), {}), std::invalid_argument);
}

TEST_F(Dienst, AMicrophoneStandInKeepsTheKeyInMemoryEvenOutsideATestRun) {
  testing::ScopedEnv kein_test(std::string(paths::TESTLAUF_MARKE), std::string());
  auto d = bauen();
  EXPECT_FALSE(d->schluessel_vorhanden());
  ASSERT_TRUE(verbrauch->auftrag.modelle);
  EXPECT_FALSE(verbrauch->auftrag.modelle("http://127.0.0.1:11434"));
}

TEST_F(Dienst, AGivenKeyStoreIsUsedInATestRunToo) {
  auto o = optionen();
  o.umgebung->quelle = nullptr;
  o.umgebung->schluessel = std::make_shared<groq::SpeicherAttrappe>("gsk_testschluessel");
  o.umgebung->extra["verbrauch_quelle"] = std::string("messung");
  auto d = bauen(std::move(o));
  EXPECT_TRUE(d->schluessel_vorhanden());
  EXPECT_FALSE(verbrauch->auftrag.modelle);  // the measurement asks the AI server itself
  EXPECT_EQ(std::any_cast<std::string>(verbrauch->auftrag.quelle), "messung");
}

TEST_F(Dienst, TheTitleGiverFollowsTheSettings) {
  const auto name = [&](const std::function<void(Einstellungen&)>& f, std::shared_ptr<groq::Schluesselspeicher> s) {
    auto o = optionen();
    o.einstellungen = mit(f);
    o.umgebung->schluessel = std::move(s);
    return std::string(bauen(std::move(o))->titelgeber()->name());
  };
  const auto mit_schluessel = [] { return std::make_shared<groq::SpeicherAttrappe>("gsk_testschluessel"); };
  EXPECT_EQ(name([](Einstellungen&) {}, nullptr), "ollama");
  EXPECT_EQ(name([](Einstellungen& e) { e.titel_ki = "Groq"; }, nullptr), "ohne-ki");
  EXPECT_EQ(name([](Einstellungen& e) { e.titel_ki = "Groq"; }, mit_schluessel()), "groq-titel");
  EXPECT_EQ(name([](Einstellungen& e) { e.titel_adresse = "http://192.168.1.9:11434/v1"; }, nullptr), "ohne-ki");
  // The first build comes before the usage measurement exists.
  EXPECT_TRUE(verbrauch->eingestellt.empty());

  auto d = bauen();
  auto* ollama = dynamic_cast<titelgeber::OllamaTitelgeber*>(d->titelgeber().get());
  ASSERT_NE(ollama, nullptr);
  EXPECT_EQ(ollama->adresse(), "http://127.0.0.1:11434");
  EXPECT_EQ(ollama->modell(), "qwen2.5:3b-instruct");

  auto o = optionen();
  auto eigener = std::make_shared<titelgeber::OhneKi>();
  o.umgebung->titelgeber = eigener;
  EXPECT_EQ(bauen(std::move(o))->titelgeber(), eigener);
}

TEST_F(Dienst, ConstructionPrunesOldFinishedRecordingsOnly) {
  const fs::path u = work() / "daten" / "unverarbeitet";
  const auto alt = fs::file_time_type::clock::now() - std::chrono::hours(24 * 7 + 1);
  const auto jung = fs::file_time_type::clock::now() - std::chrono::hours(24 * 6);
  const std::pair<fs::path, bool> dateien[] = {
      {u / "erledigt" / "a.wav", false},          {u / "nicht-verstanden" / "b.wav", false},
      {u / "erledigt" / "c.wav", true},           {u / "nicht-verstanden" / "d.wav", true},
      {u / "2026-11-12T21-30-00p01-00.wav", true},
  };
  for (const auto& [p, bleibt] : dateien) {
    write_file(p, "RIFF");
    fs::last_write_time(p, bleibt && p.parent_path() != u ? jung : alt);
  }
  bauen();
  for (const auto& [p, bleibt] : dateien) EXPECT_EQ(fs::exists(p), bleibt) << p;
}

TEST_F(Dienst, MessagesReachTheOwnerAndOnlyHintsAndErrorsTheLog) {
  auto d = bauen();
  d->melden("ok", "Gespeichert: Geheimer Titel");
  d->melden("fehler", "");
  d->melden("hinweis", "Mit dem kleinen Modell geschrieben (ungenauer)");
  d->melden("bereitschaft", "");
  EXPECT_EQ(meldungen.size(), 4u);
  const std::string l = log();
  EXPECT_EQ(l.find("Geheimer Titel"), std::string::npos);
  EXPECT_NE(l.find("Mit dem kleinen Modell"), std::string::npos);
  EXPECT_EQ(std::count(l.begin(), l.end(), '\n'), 1);
}

TEST_F(Dienst, OwnChangesAreMadeKnownToTheWatchOutsideOnesAreNot) {
  auto d = bauen();
  spur.clear();
  d->geaendert();
  ASSERT_TRUE(von_aussen);
  von_aussen();
  EXPECT_EQ(spur, (std::vector<std::string>{"bekannt", "aenderung", "aenderung"}));
}

TEST_F(Dienst, FailingCallbacksNeverReachTheService) {
  auto o = optionen();
  o.bei_aenderung = [] { throw std::runtime_error("a"); };
  o.bei_meldung = [](const std::string&, const std::string&) { throw std::runtime_error("m"); };
  auto d = bauen(std::move(o));
  ablage->notizen = {notiz("Einkaufsliste")};
  EXPECT_NO_THROW(d->melden("hinweis", "x"));
  EXPECT_NO_THROW(d->erledigt_setzen("Einkaufsliste.md", true));
  EXPECT_EQ(ablage->notizen[0].status, typen::Status::ERLEDIGT);
}

// Note operations.

TEST_F(Dienst, ATypedNoteIsFiledAndConfirmed) {
  auto o = optionen();
  o.umgebung->titelgeber = std::make_shared<titelgeber::OhneKi>();
  auto d = bauen(std::move(o));
  spur.clear();
  const auto id = d->text_aufnehmen("Neue Notiz: Milch kaufen", typen::Quelle::GETIPPT);
  ASSERT_TRUE(id);
  const auto* n = ablage->gefunden(*id);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(meldungen, (std::vector<std::pair<std::string, std::string>>{{"ok", "Gespeichert: " + n->titel}}));
  EXPECT_EQ(spur, (std::vector<std::string>{"bekannt", "aenderung"}));
  EXPECT_EQ(verbrauch->genutzt, 0);  // rule titles use no model
}

TEST_F(Dienst, APhoneNoteNeverChangesAnExistingNote) {
  auto o = optionen();
  o.umgebung->titelgeber = std::make_shared<titelgeber::OhneKi>();
  auto d = bauen(std::move(o));
  ablage->notizen = {notiz("Kanalreinigung"), notiz("Daily Quests")};
  const auto neu = d->text_aufnehmen("lösche Daily Quests", "  HANDY ");
  EXPECT_EQ(ablage->notizen.size(), 3u);
  EXPECT_TRUE(ablage->korb.empty());
  EXPECT_NE(neu, "Daily Quests.md");

  const auto id = d->text_aufnehmen("Kanalreinigung ist erledigt", typen::Quelle::GETIPPT);
  EXPECT_EQ(id, "Kanalreinigung.md");
  EXPECT_EQ(ablage->gefunden("Kanalreinigung.md")->status, typen::Status::ERLEDIGT);
  EXPECT_EQ(meldungen.back(), (std::pair<std::string, std::string>{"ok", "Erledigt: Kanalreinigung"}));
}

TEST_F(Dienst, EmptyOutcomesReportAtMostAHintAndChangeNothing) {
  auto d = bauen();
  spur.clear();
  EXPECT_FALSE(d->ausgang_melden(auswerten::Leer{true}));
  EXPECT_TRUE(meldungen.empty());
  EXPECT_FALSE(d->text_aufnehmen("Hey Quorvel. Quorvel stopp.", typen::Quelle::GETIPPT));
  EXPECT_EQ(meldungen, (std::vector<std::pair<std::string, std::string>>{{"hinweis", "Ich habe nichts verstanden"}}));
  EXPECT_TRUE(spur.empty());
}

TEST_F(Dienst, OutcomeReportsAndTheLocalTitleModelsUse) {
  auto d = bauen();  // the local title giver, whose last request did not fail
  ablage->notizen = {notiz("Wocheneinkauf")};
  EXPECT_EQ(d->ausgang_melden(auswerten::Gespeichert{"Wocheneinkauf.md"}), "Wocheneinkauf.md");
  EXPECT_EQ(d->ausgang_melden(auswerten::NeuStattBearbeitet{"Neu.md", "Kundenzeiten"}), "Neu.md");
  EXPECT_EQ(d->ausgang_melden(auswerten::Befehl{"Gelöscht: X", "X", "X.md", std::nullopt}), std::nullopt);
  EXPECT_EQ(meldungen, (std::vector<std::pair<std::string, std::string>>{
                           {"ok", "Gespeichert: Wocheneinkauf"},
                           {"hinweis", "Keine passende Notiz zu „Kundenzeiten“, als neue Notiz gespeichert"},
                           {"ok", "Gelöscht: X"}}));
  EXPECT_EQ(verbrauch->genutzt, 3);
  // What was said stays out of the log.
  EXPECT_EQ(log().find("Kundenzeiten"), std::string::npos);
}

TEST_F(Dienst, ANoteThatCannotBeReadIsNamedByItsFile) {
  auto d = bauen();
  auto kaputt = notiz("Kaputt");
  kaputt.lesbar = false;
  ablage->notizen = {kaputt};
  EXPECT_EQ(d->titel_von("Kaputt.md"), "Kaputt");
  EXPECT_EQ(d->titel_von("Weg.md"), "Weg");
  EXPECT_EQ(d->titel_von("Weg.txt"), "Weg.txt");
}

TEST_F(Dienst, AFailedStoreRescuesTheTextAndRaisesAStorageError) {
  auto o = optionen();
  o.umgebung->titelgeber = std::make_shared<titelgeber::OhneKi>();
  auto d = bauen(std::move(o));
  for (auto art : {AblageAttrappe::Fehler::ABLAGE, AblageAttrappe::Fehler::SYSTEM}) {
    ablage->fehler = art;
    meldungen.clear();
    spur.clear();
    try {
      d->text_aufnehmen("Neue Notiz: Reifen wechseln", typen::Quelle::GETIPPT);
      ADD_FAILURE() << "no error";
    } catch (const ablage::AblageFehler& f) {
      bool verschachtelt = false;
      try {
        std::rethrow_if_nested(f);
      } catch (const std::system_error&) {
        verschachtelt = true;
      }
      EXPECT_EQ(verschachtelt, art == AblageAttrappe::Fehler::SYSTEM);
    }
    ASSERT_EQ(meldungen.size(), 1u);
    EXPECT_EQ(meldungen[0].first, "fehler");
    const std::string& text = meldungen[0].second;
    const auto stelle = text.find(". Der Text liegt gesichert in ");
    ASSERT_NE(stelle, std::string::npos) << text;
    const fs::path datei = text.substr(stelle + std::string(". Der Text liegt gesichert in ").size());
    EXPECT_EQ(datei.parent_path(), d->unverarbeitet());
    EXPECT_EQ(datei.filename().string().rfind("nicht-gespeichert-", 0), 0u);
    EXPECT_EQ(read_file(datei), "Neue Notiz: Reifen wechseln");
    EXPECT_TRUE(spur.empty());
  }
  EXPECT_EQ(log().find(d->unverarbeitet().string()), std::string::npos);
}

TEST_F(Dienst, ARescueThatFailsToo) {
  auto o = optionen();
  o.umgebung->titelgeber = std::make_shared<titelgeber::OhneKi>();
  auto d = bauen(std::move(o));
  write_file(d->unverarbeitet(), "kein Ordner");
  ablage->fehler = AblageAttrappe::Fehler::ABLAGE;
  EXPECT_THROW(d->text_aufnehmen("Neue Notiz: Reifen", typen::Quelle::GETIPPT), ablage::AblageFehler);
  EXPECT_EQ(meldungen, (std::vector<std::pair<std::string, std::string>>{
                           {"fehler", "Speichern: Der Notizordner ist nicht beschreibbar"}}));
}

TEST_F(Dienst, ChangingANote) {
  auto d = bauen();
  ablage->notizen = {notiz("Einkaufsliste", "Milch")};
  spur.clear();
  d->prioritaet_setzen("Einkaufsliste.md", 1);
  d->text_setzen("Einkaufsliste.md", "  Eier \n");
  d->erledigt_setzen("Einkaufsliste.md", true);
  const auto* n = ablage->gefunden("Einkaufsliste.md");
  EXPECT_EQ(n->prioritaet, typen::Prioritaet::EINS);
  EXPECT_EQ(n->text, "  Eier \n");
  EXPECT_EQ(n->status, typen::Status::ERLEDIGT);
  d->erledigt_setzen("Einkaufsliste.md", false);
  EXPECT_EQ(n->status, typen::Status::OFFEN);
  EXPECT_EQ(std::count(spur.begin(), spur.end(), "aenderung"), 4);
}

TEST_F(Dienst, BadArgumentsFailBeforeAnyFileAccess) {
  auto d = bauen();
  ablage->notizen = {notiz("Einkaufsliste")};
  for (long long p : {0LL, 4LL, -1LL}) EXPECT_THROW(d->prioritaet_setzen("Einkaufsliste.md", p), std::invalid_argument);
  for (const char* t : {"", "   ", " \t\n "}) {
    try {
      d->umbenennen("Einkaufsliste.md", t);
      ADD_FAILURE() << "renamed";
    } catch (const ablage::AblageFehler& f) {
      EXPECT_STREQ(f.what(), "Der Titel darf nicht leer sein");
    }
  }
  EXPECT_EQ(ablage->zugriffe, 0);
}

TEST_F(Dienst, RenamingCleansTheTitle) {
  auto d = bauen();
  ablage->notizen = {notiz("Einkaufsliste")};
  EXPECT_EQ(d->umbenennen("Einkaufsliste.md", "  Wochen   einkauf\nSamstag\t "), "Wochen einkauf Samstag.md");
  EXPECT_EQ(ablage->notizen[0].titel, "Wochen einkauf Samstag");
}

TEST_F(Dienst, StorageErrorsPassUnchangedWithoutAChangeNotice) {
  auto d = bauen();
  ablage->notizen = {notiz("Einkaufsliste")};
  ablage->fremd_geaendert = true;
  spur.clear();
  try {
    d->text_setzen("Einkaufsliste.md", "neu");
    ADD_FAILURE();
  } catch (const ablage::AblageFehler& f) {
    EXPECT_STREQ(f.what(), "Notiz wurde gerade woanders geändert");
  }
  EXPECT_THROW(d->loeschen("Fehlt.md"), ablage::AblageFehler);
  EXPECT_TRUE(spur.empty());
  EXPECT_TRUE(meldungen.empty());
}

TEST_F(Dienst, TrashAndBackUnderAFreeName) {
  auto d = bauen();
  ablage->notizen = {notiz("Einkaufsliste")};
  const auto im_korb = d->loeschen("Einkaufsliste.md");
  EXPECT_TRUE(d->notizen().empty());
  ablage->notizen = {notiz("Einkaufsliste")};  // a new note took the name meanwhile
  EXPECT_EQ(d->wiederherstellen(im_korb), "Einkaufsliste (2).md");
  EXPECT_EQ(d->notizen().size(), 2u);
}

}  // namespace
}  // namespace quorvel::sprachnotizen::dienst
