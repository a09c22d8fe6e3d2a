#include <gtest/gtest.h>

#include "core/crypto_store.h"
#include "fixture.h"

namespace quorvel::datensicherung {
namespace {

using testing::CHAT;
using testing::FACH;

class Katalog : public testing::Fixture {};

struct Fall {
  std::string name;
  bool da;
  std::string rel = {};
  std::string key = {};
  bool verschluesselt = false;
  std::string form = {};
  std::string merge = {};
};

TEST_F(Katalog, NamesResolveOnlyThroughTheFixedList) {
  const std::vector<Fall> faelle = {
      {"config.json", true, "config.json", "", false, "json", "einstellung"},
      {"launcher\\pakete.json", true, "launcher/pakete.json", "", false, "json", "einstellung"},
      {"history-ABC.json", true, "history-ABC.json", "abc", true, "json", "vereinigung"},
      {"history.json", true, "history.json", "", true, "json", "vereinigung"},
      // The archive's suffix is no part of the account key.
      {"history-abc_archiv.json", true, "history-abc_archiv.json", "abc", true, "json", "vereinigung"},
      {"history_trash-abc_archiv.json", true, "history_trash-abc_archiv.json", "abc", true, "json", "vereinigung"},
      {"history-abc_archiv_notfall.jsonl", true, "history-abc_archiv_notfall.jsonl", "abc", true, "zeilen",
       "vereinigung"},
      {"history-a b _notfall.jsonl", true, "history-a b _notfall.jsonl", "a b", true, "zeilen", "vereinigung"},
      {"stats-X.json", true, "stats-X.json", "x", true, "json", "zahl"},
      {"kopftraining-x.json", true, "kopftraining-x.json", "x", false, "json", "zahl"},
      {"woerter_buch.jsonl", true, "woerter_buch.jsonl", "", false, "text", "vereinigung"},
      {"legacy-dictionary-owner.json", true, "legacy-dictionary-owner.json", "", true, "json", "vereinigung"},
      {"lokal/vorlagen/vorlagen-" + FACH + ".json", true, "lokal/vorlagen/vorlagen-" + FACH + ".json", "", false,
       "json", "vorlagen"},
      {"lokal/vorlagen/vorlagen-" + FACH + ".json.stand.alt", true,
       "lokal/vorlagen/vorlagen-" + FACH + ".json.stand.alt", "", false, "roh", "fehlt"},
      {"lokal/vorlagen/vorlagen-" + FACH + ".versionen/v_1-a.json", true,
       "lokal/vorlagen/vorlagen-" + FACH + ".versionen/v_1-a.json", "", false, "json", "vereinigung"},
      {"lokal/ziziru-chats/" + FACH + "/chat-" + CHAT + ".qvv", true,
       "lokal/ziziru-chats/" + FACH + "/chat-" + CHAT + ".qvv", "", false, "roh", "fehlt"},
      {"History-abc.json", false},
      {"stats-.json", false},
      {"stats-a/b.json", false},
      {"../config.json", false},
      {"a/../config.json", false},
      {"..\\config.json", false},
      {"/config.json", false},
      {"C:/x/config.json", false},
      {"config.json:x", false},
      {" config.json", false},
      {"config.json ", false},
      {"config.json\u00a0", false},
      {"\u3000config.json", false},
      {"con\tfig.json", false},
      {"config.json\n", false},
      {"Sicherungen/x.qvs", false},
      {"account.bin", false},
      {"asr-device.json", false},
      {"", false},
      {"lokal/vorlagen", false},
      {"lokal/ki-keys/a.key", false},
      {"lokal/vorlagen/vorlagen-" + std::string("0123456789ABCDEF01234567") + ".json", false},
      {"lokal/vorlagen/.vorlagen-" + FACH + ".json", false},
      {"lokal/vorlagen/vorlagen-" + FACH + ".json.tmp", false},
      {"lokal/nirgends/x.json", false},
      {"lokal/ziziru-chats/" + FACH + "/../chat-" + CHAT + ".qvv", false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    const auto e = eintrag_fuer(f.name, daten(), lokal());
    ASSERT_EQ(e.has_value(), f.da);
    if (!f.da) continue;
    EXPECT_EQ(e->rel, f.rel);
    EXPECT_EQ(e->key, f.key);
    EXPECT_EQ(e->verschluesselt, f.verschluesselt);
    EXPECT_EQ(e->form, f.form);
    EXPECT_EQ(e->merge, f.merge);
    const fs::path wurzel = f.rel.starts_with("lokal/") ? lokal() : daten();
    const std::string innen = f.rel.starts_with("lokal/") ? f.rel.substr(6) : f.rel;
    EXPECT_EQ(e->pfad, wurzel / fs::path(innen));
  }
}

TEST_F(Katalog, ADataFolderOfItsOwnNeverReachesTheRealLocalData) {
  schreiben(localappdata() / "Quorvel" / "vorlagen" / ("vorlagen-" + FACH + ".json"), "{}");
  schreiben(daten() / "config.json", "{}");
  EXPECT_FALSE(eintrag_fuer("lokal/vorlagen/vorlagen-" + FACH + ".json", daten()));
  const auto liste = bestand(daten());
  ASSERT_EQ(liste.size(), 1u);
  EXPECT_EQ(liste[0].rel, "config.json");
}

TEST_F(Katalog, TheDataSetTakesKnownFilesAndLeavesChatsOutOfAMove) {
  for (const char* n : {"config.json", "account.bin", "stats.json", "history-a.json", "notes.txt"}) {
    schreiben(daten() / n, "{}");
  }
  schreiben(daten() / "launcher" / "pakete.json", "[]");
  schreiben(daten() / "launcher" / "tief" / "pakete.json", "[]");
  schreiben(daten() / "Sicherungen" / "vor-update-x.qvs", "x");
  fs::create_symlink(daten() / "config.json", daten() / "history-b.json");
  schreiben(lokal() / "vorlagen" / ("vorlagen-" + FACH + ".json"), "{}");
  schreiben(lokal() / "ziziru-chats" / FACH / ("chat-" + CHAT + ".qvv"), "x");
  schreiben(lokal() / "ki-keys" / "a.key", "geheim");

  std::vector<std::string> lokal_backup, umzug;
  for (const auto& e : bestand(daten(), lokal())) lokal_backup.push_back(e.rel);
  for (const auto& e : bestand(daten(), lokal(), true)) umzug.push_back(e.rel);
  const std::vector<std::string> erwartet = {"config.json",
                                             "history-a.json",
                                             "launcher/pakete.json",
                                             "lokal/vorlagen/vorlagen-" + FACH + ".json",
                                             "lokal/ziziru-chats/" + FACH + "/chat-" + CHAT + ".qvv",
                                             "stats.json"};
  EXPECT_EQ(lokal_backup, erwartet);
  std::vector<std::string> ohne_chats = erwartet;
  ohne_chats.erase(ohne_chats.begin() + 4);
  EXPECT_EQ(umzug, ohne_chats);

  EXPECT_EQ(nicht_dabei(false).size(), 3u);
  EXPECT_EQ(nicht_dabei(true).value("ziziru-chats", ""),
            "Ziziru-Chats sind mit Windows verschlüsselt und nur an diesem PC lesbar");
  EXPECT_TRUE(bestand(daten() / "fehlt").empty());
}

TEST_F(Katalog, EachFormIsReadLogicallyAndAFailureGivesItsReason) {
  schreiben(daten() / "woerter_buch.jsonl", "a\r\nb\rc\n");
  schreiben(lokal() / "vorlagen" / ("vorlagen-" + FACH + ".json.stand"), std::string("\x00\xff\x01", 3));
  schreiben(daten() / "config.json", "{\"b\": 1e5, \"a\": \"\u00fc\"}");
  schreiben(daten() / "discord_setup.json", "{kaputt");
  schreiben(daten() / "kopftraining.json", "null");
  ASSERT_TRUE(crypto_store::write_json_atomic(daten() / "stats-Konto.json", Json{{"n", 3}}, "konto"));
  ASSERT_TRUE(crypto_store::zeile_anhaengen(daten() / "notfall.jsonl", Json{{"id", 1}}));
  schreiben(daten() / "dictionary-k.json", "QVV1kaputt");

  const auto lies = [&](const std::string& name) { return lesen(*eintrag_fuer(name, daten(), lokal())); };
  EXPECT_EQ(lies("woerter_buch.jsonl"), std::make_pair(Json("a\nb\nc\n"), std::string()));
  EXPECT_EQ(lies("lokal/vorlagen/vorlagen-" + FACH + ".json.stand").first, "AP8B");
  EXPECT_EQ(kanonisch(lies("config.json").first), "{\"a\":\"\u00fc\",\"b\":100000.0}");
  EXPECT_EQ(lies("stats-Konto.json").first, (Json{{"n", 3}}));
  EXPECT_EQ(lies("notfall.jsonl").first, Json::array({Json{{"id", 1}}}));
  EXPECT_EQ(lies("kopftraining.json"), std::make_pair(Json(), std::string()));

  const auto kaputt = lies("discord_setup.json");
  EXPECT_TRUE(kaputt.first.is_null());
  EXPECT_TRUE(kaputt.second.starts_with("JsonFehler: ")) << kaputt.second;
  EXPECT_TRUE(lies("history-x.json").second == "nicht lesbar (fehlt)");
  EXPECT_EQ(lies("dictionary-k.json").second, "nicht lesbar (kaputt)");
  fs::remove(daten() / "config.json");
  EXPECT_TRUE(lies("config.json").second.starts_with("Dateifehler: "));
  schreiben(daten() / "woerter_buch.jsonl", "\xff\xfe");
  EXPECT_TRUE(lies("woerter_buch.jsonl").second.starts_with("Kodierungsfehler: "));
}

TEST_F(Katalog, CanonicalTextAndDeviceKeys) {
  EXPECT_EQ(kanonisch(Json::parse(R"({"b":1,"a":[1.0,"ü","\u0001\n"]})")), "{\"a\":[1.0,\"ü\",\"\\u0001\\n\"],\"b\":1}");
  const Json cfg = Json::parse(R"({"z":1,"input_device":"mic","sicherung_hash":"h","a":2,"telemetrie_optin":true})");
  EXPECT_EQ(ohne_geraet("config.json", cfg).dump(), R"({"z":1,"a":2})");
  EXPECT_EQ(ohne_geraet("stats.json", cfg), cfg);
  EXPECT_EQ(ohne_geraet("config.json", Json::array({1})), Json::array({1}));
}

}  // namespace
}  // namespace quorvel::datensicherung
