#include <gtest/gtest.h>

#include "core/atomic_file.h"
#include "core/crypto_store.h"
#include "core/daten_start.h"
#include "core/json_text.h"
#include "core/kaputt_sicherung.h"
#include "core/sha256.h"
#include "platform/papierkorb.h"
#include "fixture.h"
#include "update/datensicherung/start_dienst.h"

namespace quorvel::datensicherung {
namespace {

using testing::CHAT;
using testing::FACH;

Json j(const char* text) { return Json::parse(text); }

class Einspielen : public testing::Fixture {
 protected:
  void TearDown() override {
    atomic_file::set_fault_injector(nullptr);
    platform::papierkorb::simulieren(std::nullopt);
    Fixture::TearDown();
  }
  Json paket_mit(Json dateien) {
    Json p = {{"format", FORMAT}, {"version", 1}, {"erstellt", "2026-01-01 08:00:00"}, {"dateien", dateien}};
    p["pruefsumme"] = sha256::hex(kanonisch(dateien));
    return p;
  }
  Json alles_lesen(const std::string& name) { return lesen(*eintrag_fuer(name, daten(), lokal())).first; }
  std::size_t anzahl(const fs::path& ordner) {
    std::error_code ec;
    if (!fs::exists(ordner, ec)) return 0;
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(ordner), fs::directory_iterator()));
  }
};

TEST_F(Einspielen, APackageMergesFileByFileAfterASnapshot) {
  schreiben(daten() / "config.json", R"({"x": 0.9, "hier": 1, "input_device": "jetzt", "settings_version": 12})");
  ASSERT_TRUE(crypto_store::write_json_atomic(daten() / "history-k.json", j(R"([{"id":"A"},{"id":"B"}])"), "k"));
  ASSERT_TRUE(crypto_store::write_json_atomic(daten() / "history_trash-k.json", j(R"([{"id":"C"}])"), "k"));
  ASSERT_TRUE(crypto_store::write_json_atomic(daten() / "stats-k.json", j(R"({"n": 120})"), "k"));
  schreiben(daten() / "woerter_buch.jsonl", "a\nb\n");
  schreiben(lokal() / "ziziru-chats" / FACH / ("chat-" + CHAT + ".qvv"), "jetzt");
  schreiben(lokal() / "ziziru-chats" / FACH / "uebersicht.qvv", "liste");
  const std::string neuer_chat = "chat-" + std::string(32, 'e') + ".qvv";
  const std::string weg_chat = std::string(32, 'd');
  schreiben(lokal() / "ziziru-chats" / FACH / ("weg-" + weg_chat + ".qvv"), "undo");

  const std::string chats = "lokal/ziziru-chats/" + FACH + "/";
  const Json p = paket_mit({{"config.json", j(R"({"x": 0.5, "dort": 2, "input_device": "alt", "telemetrie_optin": true})")},
                            {"history-k.json", j(R"([{"id":"B"},{"id":"C"},{"id":"D"}])")},
                            {"stats-k.json", j(R"({"n": 80})")},
                            {"woerter_buch.jsonl", "b\nc\n"},
                            {"../ausbruch.json", j("{}")},
                            {"account.bin", "x"},
                            {chats + "chat-" + CHAT + ".qvv", "YWx0"},
                            {chats + neuer_chat, "bmV1"},
                            {chats + "chat-" + weg_chat + ".qvv", "Z2Vsb2VzY2h0"},
                            {chats + "chat-" + std::string(32, 'f') + ".qvv", 5}});
  const Json bericht = anwenden(p, daten(), "2.0", true, lokal());

  EXPECT_EQ(bericht["geschrieben"], Json::array({"config.json", "history-k.json", "woerter_buch.jsonl", chats + neuer_chat}));
  EXPECT_EQ(bericht["unveraendert"], Json::array({"stats-k.json", chats + "chat-" + CHAT + ".qvv"}));
  EXPECT_EQ(bericht["uebersprungen"],
            Json::array({Json::array({"../ausbruch.json", "unbekannter Name"}),
                         Json::array({"account.bin", "unbekannter Name"}),
                         Json::array({chats + "chat-" + weg_chat + ".qvv", "seither gelöscht"}),
                         Json::array({chats + "chat-" + std::string(32, 'f') + ".qvv", "kein Inhalt"})}));
  EXPECT_EQ(bericht["fehler"], Json::array());

  EXPECT_EQ(alles_lesen("config.json").dump(),
            R"({"x":0.5,"hier":1,"input_device":"jetzt","settings_version":0,"dort":2})");
  EXPECT_EQ(alles_lesen("history-k.json"), j(R"([{"id":"A"},{"id":"B"},{"id":"D"}])"));
  EXPECT_EQ(alles_lesen("stats-k.json"), j(R"({"n": 120})"));
  EXPECT_EQ(lesen_datei(daten() / "woerter_buch.jsonl"), "a\nb\nc\n");
  const fs::path ordner = lokal() / "ziziru-chats" / FACH;
  EXPECT_EQ(lesen_datei(ordner / ("chat-" + CHAT + ".qvv")), "jetzt");
  EXPECT_EQ(lesen_datei(ordner / neuer_chat), "neu");
  EXPECT_FALSE(fs::exists(ordner / ("chat-" + weg_chat + ".qvv")));
  EXPECT_FALSE(fs::exists(ordner / "uebersicht.qvv"));
  EXPECT_EQ(lesen_datei(ordner / "uebersicht.qvv.vor-wiederherstellen-20260301-090000"), "liste");

  // The snapshot holds the state before the first write.
  ASSERT_TRUE(bericht["vorher"].is_string());
  const fs::path vorher = bericht["vorher"].get<std::string>();
  EXPECT_EQ(vorher, daten() / "Sicherungen" / "vor-wiederherstellen-20260301-090000.qvs");
  const Json alt = auspacken(lesen_datei(vorher));
  EXPECT_EQ(alt["dateien"]["config.json"]["x"], 0.9);
  EXPECT_EQ(alt["dateien"]["history-k.json"], j(R"([{"id":"A"},{"id":"B"}])"));

  // Played again, nothing changes and no second snapshot is taken.
  const Json noch_mal = anwenden(p, daten(), "2.0", true, lokal());
  EXPECT_EQ(noch_mal["geschrieben"], Json::array());
  EXPECT_TRUE(noch_mal["vorher"].is_null());
  EXPECT_EQ(anzahl(daten() / "Sicherungen"), 1u);
  EXPECT_TRUE(anwenden(paket_mit(Json::object()), daten())["vorher"].is_null());
}

TEST_F(Einspielen, WhatThisMachineSawNeitherTravelsNorComesBack) {
  schreiben(daten() / "config.json", R"({"x": 1, "ks_last_reached": 2000, "ks_last_ausgestellt": 1900,
      "ks_max_epoch": 7, "ks_shattered_versions": ["1.0.1"], "ks_self_shattered": false,
      "letzte_version": "2.0.0", "setup_grund": "", "update_fertig_auf": "2.0.0"})");
  const Json hier = alles_lesen("config.json");
  const Json gebaut = paket_bauen("2.0.0", daten(), lokal())["dateien"]["config.json"];
  EXPECT_EQ(gebaut, (Json{{"x", 1}}));

  // An older package that still carries them brings none of them back: the
  // kill switch would find its reach time days old and the start would take
  // itself for a new installation.
  const Json alt = paket_mit({{"config.json", j(R"({"x": 2, "ks_last_reached": 1000, "ks_last_ausgestellt": 900,
      "ks_max_epoch": 3, "ks_shattered_versions": [], "ks_self_shattered": true, "letzte_version": "1.0.0",
      "setup_grund": "neuinstallation", "update_fertig_auf": "1.0.0"})")}});
  anwenden(alt, daten(), "2.0.0", false, lokal());
  Json erwartet = hier;
  erwartet["x"] = 2;
  Json jetzt = alles_lesen("config.json");
  jetzt.erase("settings_version");
  EXPECT_TRUE(json_text::equal_ignoring_order(jetzt, erwartet)) << jetzt.dump();
}

TEST_F(Einspielen, UnreadableCurrentStateIsKeptAsideBeforeItIsReplaced) {
  schreiben(daten() / "config.json", "{kaputt");
  ASSERT_TRUE(crypto_store::zeile_anhaengen(daten() / "notfall.jsonl", j(R"({"id":1})")));
  {
    std::ofstream(daten() / "notfall.jsonl", std::ios::app) << "nicht lesbar\nauch nicht\n";
  }
  const Json p = paket_mit({{"config.json", j(R"({"a":1})")}, {"notfall.jsonl", j(R"([{"id":2}])")}});
  const Json bericht = anwenden(p, daten(), "", true, lokal());
  EXPECT_EQ(bericht["geschrieben"], Json::array({"config.json", "notfall.jsonl"}));
  EXPECT_EQ(alles_lesen("config.json"), j(R"({"a":1,"settings_version":0})"));
  EXPECT_EQ(alles_lesen("notfall.jsonl"), j(R"([{"id":1},{"id":2}])"));
  std::vector<std::string> gruende;
  for (const auto& m : kaputt_sicherung::offene_meldungen(daten() / kaputt_sicherung::ORDNER_NAME)) {
    gruende.push_back(m.value("grund", ""));
  }
  EXPECT_EQ(gruende.size(), 2u);
  EXPECT_TRUE(gruende[0].starts_with("vor dem Einspielen: JsonFehler: ")) << gruende[0];
  EXPECT_EQ(gruende[1], "vor dem Einspielen: 2 unlesbare Zeile(n)");
}

TEST_F(Einspielen, AFailedWriteLeavesTheRestWrittenAndAFailedSnapshotWritesNothing) {
  schreiben(daten() / "config.json", R"({"a": 1})");
  schreiben(daten() / "woerter_buch.jsonl", "a\n");
  const Json p = paket_mit({{"config.json", j(R"({"a":2})")}, {"woerter_buch.jsonl", "b\n"}});

  platform::dpapi::set_knob(platform::dpapi::Knob::NoDpapi);
  EXPECT_THROW(anwenden(p, daten()), NichtMoeglich);
  platform::dpapi::set_knob(platform::dpapi::Knob::Works);
  EXPECT_EQ(lesen_datei(daten() / "config.json"), R"({"a": 1})");
  EXPECT_EQ(lesen_datei(daten() / "woerter_buch.jsonl"), "a\n");

  atomic_file::set_fault_injector([&](atomic_file::Step s, const fs::path& ziel) {
    return s == atomic_file::Step::Write && ziel == daten() / "config.json" ? std::make_error_code(std::errc::io_error)
                                                                             : std::error_code();
  });
  const Json bericht = anwenden(p, daten());
  ASSERT_EQ(bericht["fehler"].size(), 1u);
  EXPECT_EQ(bericht["fehler"][0][0], "config.json");
  EXPECT_TRUE(bericht["fehler"][0][1].get<std::string>().starts_with("Dateifehler: ")) << bericht["fehler"];
  EXPECT_EQ(bericht["geschrieben"], Json::array({"woerter_buch.jsonl"}));
  EXPECT_EQ(lesen_datei(daten() / "config.json"), R"({"a": 1})");
  EXPECT_EQ(lesen_datei(daten() / "woerter_buch.jsonl"), "a\nb\n");
}

class Vormerken : public Einspielen {
 protected:
  void SetUp() override {
    Einspielen::SetUp();
    schreiben(daten() / "config.json", R"({"sprache": "de", "sicherung_aktiv": true})");
    ASSERT_TRUE(crypto_store::write_json_atomic(daten() / "history-k.json", j(R"([{"id":"A"}])"), "k"));
    schreiben(lokal() / "vorlagen" / ("vorlagen-" + FACH + ".json"), R"({"vorlagen": [{"id": "V"}]})");
  }
};

TEST_F(Vormerken, ARestoreIsScheduledAndAppliedAtTheNextStart) {
  const auto sicherung = sicherung_anlegen("regelmaessig", {.ordner = work(), .appdata = daten(), .lad = lokal()});
  ASSERT_TRUE(sicherung);
  weiter(60);
  schreiben(daten() / "config.json", R"({"sprache": "en", "sicherung_aktiv": false})");
  ASSERT_TRUE(crypto_store::write_json_atomic(daten() / "history-k.json", j(R"([{"id":"B"}])"), "k"));

  const fs::path geplant = wiederherstellen_vormerken(*sicherung, daten());
  EXPECT_EQ(geplant, daten() / "Sicherungen" / "ausstehend-20260301-090100.qvs");
  EXPECT_EQ(j(lesen_datei(daten() / AUSSTEHEND_MARKE).c_str()),
            j(R"({"datei": "ausstehend-20260301-090100.qvs", "am": "2026-03-01 09:01:00"})"));
  EXPECT_EQ(alles_lesen("history-k.json"), j(R"([{"id":"B"}])"));

  weiter(60);
  const Json bericht = ausstehendes_anwenden(daten(), "2.0", lokal());
  ASSERT_TRUE(bericht.is_object());
  EXPECT_EQ(bericht["fehler"], Json::array());
  EXPECT_EQ(alles_lesen("config.json"), j(R"({"sprache": "de", "sicherung_aktiv": false, "settings_version": 0})"));
  EXPECT_EQ(alles_lesen("history-k.json"), j(R"([{"id":"B"},{"id":"A"}])"));
  EXPECT_FALSE(fs::exists(daten() / AUSSTEHEND_MARKE));
  EXPECT_FALSE(fs::exists(geplant));
  EXPECT_TRUE(fs::exists(daten() / "Sicherungen" / "vor-wiederherstellen-20260301-090200.qvs"));
  EXPECT_TRUE(ausstehendes_anwenden(daten(), "2.0", lokal()).is_null());
}

TEST_F(Vormerken, TheStartsDataStepSnapshotsTheOldVersionThenAppliesWhatWasScheduled) {
  daten_start::Dienste d;
  d.datensicherung = start_dienst;
  daten_start::set_dienste(d);
  stand_schreiben(daten(), "1.0");
  const fs::path geplant = vormerken(paket_bauen("", daten(), lokal()), daten());
  schreiben(daten() / "config.json", R"({"sprache": "en"})");
  const Json bericht = daten_start::vor_dem_laden("2.0", daten(), lokal());
  daten_start::set_dienste({});
  ASSERT_TRUE(bericht["update_sicherung"].is_string()) << bericht.dump();
  EXPECT_EQ(fs::path(bericht["update_sicherung"].get<std::string>()).filename(),
            "vor-update-1.0-zu-2.0-20260301-090000.qvs");
  ASSERT_TRUE(bericht["eingespielt"].is_object()) << bericht.dump();
  EXPECT_EQ(bericht["eingespielt"]["geschrieben"][0], "config.json");
  EXPECT_EQ(bericht["eingespielt"]["fehler"], Json::array());
  EXPECT_EQ(alles_lesen("config.json")["sprache"], "de");
  EXPECT_FALSE(fs::exists(geplant));
  EXPECT_EQ(stand_lesen(daten()), "2.0");
}

TEST_F(Vormerken, AMovePackageTravelsUnderItsPasswordOnly) {
  EXPECT_THROW(umzug_exportieren(work() / "paket", "kurz", "", work() / "leer", work() / "leer"), NichtMoeglich);
  try {
    umzug_exportieren(work() / "paket", "kurz", "", work() / "leer", work() / "leer");
  } catch (const NichtMoeglich& e) {
    EXPECT_STREQ(e.what(), "Es gibt noch nichts zum Mitnehmen.");
  }
  const fs::path erst = umzug_exportieren(work() / "paket", "Umzug-2026!", "1.0", daten(), lokal());
  const fs::path zweit = umzug_exportieren(work() / "paket", "Umzug-2026!", "1.0", daten(), lokal());
  const fs::path zip = umzug_exportieren(work() / "paket.zip", "Umzug-2026!", "1.0", daten(), lokal());
  EXPECT_EQ(erst, work() / "paket.qvu");
  EXPECT_EQ(zweit, work() / "paket (2).qvu");
  EXPECT_EQ(zip, work() / "paket.zip.qvu");

  // On the new PC: a wrong password changes nothing.
  const fs::path neu = work() / "neu";
  fs::create_directories(neu);
  platform::papierkorb::Simulation korb;
  korb.ablage = work() / "Papierkorb";
  platform::papierkorb::simulieren(korb);
  EXPECT_THROW(umzug_vormerken(erst, "Umzug-2027!", neu, true), PasswortFalsch);
  EXPECT_EQ(anzahl(neu), 0u);
  EXPECT_TRUE(fs::exists(erst));

  const Json bericht = umzug_vormerken(erst, "Umzug-2026!", neu, true);
  EXPECT_EQ(bericht["paket_von"], "2026-03-01 09:00:00");
  EXPECT_EQ(bericht["paket_im_papierkorb"], true);
  EXPECT_FALSE(fs::exists(erst));
  EXPECT_TRUE(fs::exists(work() / "Papierkorb" / "paket.qvu"));
  // A bin that refuses: still scheduled, the package stays.
  korb.code = 5;
  platform::papierkorb::simulieren(korb);
  EXPECT_EQ(umzug_vormerken(zweit, "Umzug-2026!", work() / "dritt", true)["paket_im_papierkorb"], false);
  EXPECT_TRUE(fs::exists(zweit));
  const Json eingespielt = ausstehendes_anwenden(neu, "1.0", neu / "lokal");
  ASSERT_TRUE(eingespielt.is_object());
  EXPECT_EQ(lesen(*eintrag_fuer("history-k.json", neu)).first, j(R"([{"id":"A"}])"));
  EXPECT_EQ(j(lesen_datei(neu / "config.json").c_str()), j(R"({"sprache": "de", "settings_version": 0})"));
  EXPECT_TRUE(fs::exists(neu / "lokal" / "vorlagen" / ("vorlagen-" + FACH + ".json")));
}

TEST_F(Vormerken, ABadMarkerIsDroppedWithoutReadingAnyPackage) {
  const fs::path geplant = vormerken(paket_bauen("", daten(), lokal()), daten());
  const std::vector<std::string> marken = {
      "{kaputt", R"([1])", R"({"datei": ""})", R"({"datei": false})", R"({"datei": "a/b.qvs"})",
      R"({"datei": "a\\b.qvs"})", R"({"datei": ".."})", R"({"datei": "c:x.qvs"})", R"({"datei": "fehlt.qvs"})",
      R"({"datei": " ausstehend-20260301-090000.qvs"})"};
  for (const auto& m : marken) {
    SCOPED_TRACE(m);
    schreiben(daten() / AUSSTEHEND_MARKE, m);
    EXPECT_TRUE(ausstehendes_anwenden(daten(), "", lokal()).is_null());
    EXPECT_FALSE(fs::exists(daten() / AUSSTEHEND_MARKE));
  }
  EXPECT_TRUE(fs::exists(geplant));
  EXPECT_EQ(anzahl(daten() / "Sicherungen"), 1u);

  // A package that applies with a failed write stays; the marker goes.
  schreiben(daten() / AUSSTEHEND_MARKE, R"({"datei": "ausstehend-20260301-090000.qvs"})");
  schreiben(daten() / "config.json", R"({"sprache": "fr"})");
  atomic_file::set_fault_injector([&](atomic_file::Step s, const fs::path& ziel) {
    return s == atomic_file::Step::Rename && ziel == daten() / "config.json" ? std::make_error_code(std::errc::io_error)
                                                                              : std::error_code();
  });
  const Json bericht = ausstehendes_anwenden(daten(), "", lokal());
  ASSERT_TRUE(bericht.is_object());
  EXPECT_EQ(bericht["fehler"].size(), 1u);
  EXPECT_FALSE(fs::exists(daten() / AUSSTEHEND_MARKE));
  EXPECT_TRUE(fs::exists(geplant));
}

}  // namespace
}  // namespace quorvel::datensicherung
