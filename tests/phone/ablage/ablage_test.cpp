#include "phone/ablage/ablage.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "data_folders.h"
#include "test_files.h"

namespace quorvel::handy::ablage {
namespace {
namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

constexpr const char* ID_A = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* ID_B = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

umschlag::Kopf kopf(const std::string& notiz_id, const std::string& geraet = "gA", const std::string& mime = "audio/mp4") {
  umschlag::Kopf k;
  k.geraet_id = geraet;
  k.notiz_id = notiz_id;
  k.erstellt = 1700000000123;
  k.dauer_ms = 4200;
  k.mime = mime;
  return k;
}

class Notizablage : public testing::DataFolderTest {
 protected:
  void TearDown() override {
    atomic_file::set_fault_injector({});
    file_ops::set_fault_injector({});
    DataFolderTest::TearDown();
  }
  fs::path ordner() const { return work() / "handy"; }
  fs::path liste_datei() const { return ordner() / "notizen.json"; }
  Ablage neu() { return Ablage(work(), [this] { return uhr_ms; }); }
  std::int64_t uhr_ms = 1700000001000;
};

TEST_F(Notizablage, WritesTheListInItsFileFormAndCreatesFoldersOnlyWhenStoring) {
  Ablage a = neu();
  EXPECT_TRUE(a.liste().empty());
  EXPECT_FALSE(fs::exists(ordner()));

  FreieNotiz text{.notiz_id = "telegram-7", .quelle = "telegram", .quelle_name = "Telegram", .erstellt_ms = 5,
                  .dauer_ms = 0, .mime = "text/plain", .endung = "x.y", .audio = std::nullopt,
                  .text = "Grüße \"du\"\n"};
  EXPECT_TRUE(a.lege_ab_frei(text).second);
  EXPECT_FALSE(fs::exists(ordner() / "ton"));
  uhr_ms += 1;
  const auto [eintrag, neu_] = a.lege_ab(kopf(ID_A, "gA", "audio/ogg"), "Jörgs Handy", "OGG-BYTES");
  ASSERT_TRUE(neu_);
  EXPECT_EQ(read_file(ordner() / "ton" / (std::string(ID_A) + ".ogg")), "OGG-BYTES");
  EXPECT_EQ(read_file(liste_datei()),
            "[\n {\n  \"notiz_id\": \"telegram-7\",\n  \"geraet_id\": \"telegram\",\n  \"geraet_name\": \"Telegram\",\n"
            "  \"quelle\": \"telegram\",\n  \"erstellt\": 5,\n  \"dauer_ms\": 0,\n  \"mime\": \"text/plain\",\n"
            "  \"datei\": \"\",\n  \"angekommen\": 1700000001000,\n  \"status\": \"fertig\",\n"
            "  \"text\": \"Grüße \\\"du\\\"\\n\",\n  \"text_roh\": \"Grüße \\\"du\\\"\\n\",\n"
            "  \"abgeschrieben\": 1700000001000\n },\n {\n  \"notiz_id\": \"" + std::string(ID_A) + "\",\n"
            "  \"geraet_id\": \"gA\",\n  \"geraet_name\": \"Jörgs Handy\",\n  \"erstellt\": 1700000000123,\n"
            "  \"dauer_ms\": 4200,\n  \"mime\": \"audio/ogg\",\n  \"datei\": \"ton/" + std::string(ID_A) + ".ogg\",\n"
            "  \"angekommen\": 1700000001001,\n  \"status\": \"wartet_auf_abschrift\",\n  \"text\": \"\"\n }\n]");

  // A fresh store reads the same entries back, keys in place.
  Ablage wieder = neu();
  ASSERT_EQ(wieder.liste().size(), 2u);
  EXPECT_EQ(wieder.liste(), a.liste());
  EXPECT_TRUE(wieder.loesche("telegram-7"));
  EXPECT_TRUE(wieder.loesche(ID_A));
  EXPECT_EQ(read_file(liste_datei()), "[]");
  EXPECT_FALSE(fs::exists(ordner() / "ton" / (std::string(ID_A) + ".ogg")));
}

TEST_F(Notizablage, ADamagedListIsSetAsideWithoutReplacingAnEarlierOne) {
  struct Fall {
    const char* name;
    std::string inhalt;
  };
  const Fall faelle[] = {{"no JSON", "[{"}, {"an object", "{\"a\": 1}"}, {"numbers", "[1, 2]"},
                         {"not UTF-8", "[{\"text\": \"\xff\"}]"}, {"byte-order mark", "\xEF\xBB\xBF[]"}};
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    fs::remove_all(ordner());
    write_file(ordner() / "notizen.kaputt-1700000001.json", "earlier");
    write_file(liste_datei(), f.inhalt);
    Ablage a = neu();
    EXPECT_TRUE(a.liste().empty());
    EXPECT_EQ(read_file(ordner() / "notizen.kaputt-1700000001.json"), "earlier");
    EXPECT_EQ(read_file(ordner() / "notizen.kaputt-1700000001-1.json"), f.inhalt);
    a.lege_ab(kopf(ID_A), "H", "x");
    EXPECT_EQ(Ablage(work()).liste().size(), 1u);
  }
}

TEST_F(Notizablage, NoListIsWrittenOverADamagedOneThatCouldNotBeSetAside) {
  write_file(liste_datei(), "kaputt");
  file_ops::set_fault_injector([](file_ops::Op op, const fs::path&) {
    return op == file_ops::Op::Rename ? std::make_error_code(std::errc::device_or_resource_busy) : std::error_code();
  });
  Ablage a = neu();
  EXPECT_THROW(a.lege_ab(kopf(ID_A), "H", "x"), std::system_error);
  EXPECT_EQ(read_file(liste_datei()), "kaputt");
  EXPECT_FALSE(fs::exists(ordner() / "ton" / (std::string(ID_A) + ".m4a")));
  EXPECT_TRUE(a.liste().empty());

  file_ops::set_fault_injector({});
  EXPECT_TRUE(a.lege_ab(kopf(ID_A), "H", "x").second);
  EXPECT_EQ(read_file(ordner() / "notizen.kaputt-1700000001.json"), "kaputt");
  EXPECT_EQ(Ablage(work()).liste().size(), 1u);
}

TEST_F(Notizablage, TheDuplicateRuleWritesNothingAndNeverLetsAForeignIdOverwrite) {
  Ablage a = neu();
  ASSERT_TRUE(a.lege_ab(kopf(ID_A, "gA"), "H", "ORIGINAL").second);
  const std::string vorher = read_file(liste_datei());
  // Any further write would fail loudly.
  atomic_file::set_fault_injector(
      [](atomic_file::Step, const fs::path&) { return std::make_error_code(std::errc::no_space_on_device); });
  const auto [gleich, neu_] = a.lege_ab(kopf(ID_A, "gA"), "H", "OTHER");
  EXPECT_FALSE(neu_);
  EXPECT_EQ(gleich, a.liste().front());
  try {
    a.lege_ab(kopf(ID_A, "gB"), "H", "FOREIGN");
    FAIL() << "a foreign id was taken";
  } catch (const umschlag::UmschlagFormat& e) {
    EXPECT_STREQ(e.what(), "notiz_id gehoert einem anderen Geraet");
  }
  FreieNotiz frei{.notiz_id = ID_A, .quelle = "discord", .quelle_name = "Discord", .mime = "text/plain"};
  EXPECT_FALSE(a.lege_ab_frei(frei).second);
  EXPECT_EQ(read_file(ordner() / "ton" / (std::string(ID_A) + ".m4a")), "ORIGINAL");
  EXPECT_EQ(read_file(liste_datei()), vorher);
}

TEST_F(Notizablage, AFailedListWriteTakesTheAudioBackAndKeepsTheOldList) {
  Ablage a = neu();
  a.lege_ab(kopf(ID_A), "H", "a");
  atomic_file::set_fault_injector([this](atomic_file::Step s, const fs::path& ziel) {
    return s == atomic_file::Step::Rename && ziel == liste_datei() ? std::make_error_code(std::errc::no_space_on_device)
                                                                    : std::error_code();
  });
  EXPECT_THROW(a.lege_ab(kopf(ID_B), "H", "b"), std::system_error);
  FreieNotiz frei{.notiz_id = "discord-1", .quelle = "discord", .quelle_name = "Discord", .mime = "audio/ogg",
                  .endung = "ogg", .audio = std::string("c")};
  EXPECT_THROW(a.lege_ab_frei(frei), std::system_error);
  EXPECT_THROW(a.aktualisiere(ID_A, {{"status", "fertig"}}), std::system_error);
  EXPECT_THROW(a.loesche(ID_A), std::system_error);
  EXPECT_FALSE(fs::exists(ordner() / "ton" / (std::string(ID_B) + ".m4a")));
  EXPECT_FALSE(fs::exists(ordner() / "ton" / "discord-1.ogg"));
  EXPECT_TRUE(fs::exists(ordner() / "ton" / (std::string(ID_A) + ".m4a")));
  ASSERT_EQ(a.liste().size(), 1u);
  EXPECT_EQ(a.liste()[0]["status"], "wartet_auf_abschrift");
  // The id is free again for the phone's next try.
  atomic_file::set_fault_injector({});
  EXPECT_TRUE(a.lege_ab(kopf(ID_B), "H", "b").second);
}

TEST_F(Notizablage, ChatIdsAndExtensionsAreCheckedBeforeAnythingIsWritten) {
  struct Fall {
    std::string id;
    std::optional<std::string> audio;
    std::string endung;
    bool gut;
  };
  const Fall faelle[] = {
      {"telegram-123", std::nullopt, "", true}, {"", std::nullopt, "", false},
      {"a_b", std::nullopt, "", false},          {"a.b", std::nullopt, "", false},
      {"a b", std::nullopt, "", false},          {"ä", std::nullopt, "", false},
      {"../x", std::nullopt, "", false},         {"t-1", std::string("s"), "", false},
      {"t-2", std::string("s"), "m.4a", false},  {"t-3", std::string("s"), "M4A", true},
      {"t-4", std::nullopt, "../..", true},
  };
  Ablage a = neu();
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.id + "." + f.endung);
    FreieNotiz n{.notiz_id = f.id, .quelle = "telegram", .quelle_name = "Telegram", .mime = "audio/ogg",
                 .endung = f.endung, .audio = f.audio};
    if (f.gut) {
      EXPECT_TRUE(a.lege_ab_frei(n).second);
    } else {
      try {
        a.lege_ab_frei(n);
        ADD_FAILURE() << "accepted";
      } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Kennung oder Endung ungueltig");
      }
      EXPECT_FALSE(a.finde(f.id));
    }
  }
  EXPECT_EQ(read_file(ordner() / "ton" / "t-3.M4A"), "s");
  EXPECT_EQ(a.finde("t-4")->at("datei"), "");
}

TEST_F(Notizablage, UpdatesKeepKeysInPlaceAndHandedOutCopiesChangeNothing) {
  Ablage a = neu();
  a.lege_ab(kopf(ID_A), "H", "x");
  const Eintrag felder = {{"status", "fertig"}, {"text", "Hallo"}, {"text_roh", "hallo"}, {"fehler_grund", ""},
                          {"abgeschrieben", 9}};
  auto e = a.aktualisiere(ID_A, felder);
  ASSERT_TRUE(e);
  std::vector<std::string> schluessel;
  for (const auto& [k, v] : e->items()) schluessel.push_back(k);
  const std::vector<std::string> erwartet = {"notiz_id", "geraet_id", "geraet_name", "erstellt", "dauer_ms",
                                             "mime", "datei", "angekommen", "status", "text", "text_roh",
                                             "fehler_grund", "abgeschrieben"};
  EXPECT_EQ(schluessel, erwartet);
  e = a.aktualisiere(ID_A, {{"status", "fehler"}, {"fehler_grund", "Zeitgrenze erreicht"}});
  EXPECT_EQ(e->at("status"), "fehler");
  EXPECT_EQ(*e, Ablage(work()).liste().front());

  e->at("text") = "changed";
  auto liste = a.liste();
  liste[0]["text"] = "changed too";
  EXPECT_EQ(a.finde(ID_A)->at("text"), "Hallo");

  const std::string vorher = read_file(liste_datei());
  EXPECT_FALSE(a.aktualisiere(ID_B, felder));
  EXPECT_FALSE(a.loesche(ID_B));
  EXPECT_EQ(read_file(liste_datei()), vorher);
}

TEST_F(Notizablage, DeletingNeverRemovesAFileOutsideTheAudioFolder) {
  write_file(work() / "wichtig.txt", "keep");
  write_file(ordner() / "ton" / "verweis.m4a", "");
  fs::remove(ordner() / "ton" / "verweis.m4a");
  fs::create_symlink(work() / "wichtig.txt", ordner() / "ton" / "verweis.m4a");
  write_file(liste_datei(),
             R"([{"notiz_id": "a", "datei": "ton/../../wichtig.txt"}, {"notiz_id": "b", "datei": "ton/verweis.m4a"},
                 {"notiz_id": "c", "datei": "ton/weg.m4a"}, {"notiz_id": "d", "datei": "/tmp"}])");
  Ablage a = neu();
  for (const char* id : {"a", "b", "c", "d"}) EXPECT_TRUE(a.loesche(id)) << id;
  EXPECT_EQ(read_file(work() / "wichtig.txt"), "keep");
  EXPECT_TRUE(fs::exists(fs::temp_directory_path()));
  EXPECT_TRUE(a.liste().empty());
}

TEST_F(Notizablage, ReadersAndOtherNotesDoNotWaitForALargeAudioWrite) {
  Ablage a = neu();
  a.lege_ab(kopf(ID_B), "H", "b");
  std::promise<void> im_schreiben, weiter;
  auto weiter_f = weiter.get_future().share();
  atomic_file::set_fault_injector([&, weiter_f](atomic_file::Step s, const fs::path& ziel) {
    if (s == atomic_file::Step::Flush && ziel.filename() == std::string(ID_A) + ".m4a") {
      im_schreiben.set_value();
      weiter_f.wait();
    }
    return std::error_code();
  });
  auto schreiber = std::async(std::launch::async, [&] { return a.lege_ab(kopf(ID_A), "H", "big").second; });
  im_schreiben.get_future().wait();
  // While the audio is on its way to disk the list is served and changed.
  EXPECT_EQ(a.liste().size(), 1u);
  EXPECT_FALSE(a.finde(ID_A));
  EXPECT_TRUE(a.aktualisiere(ID_B, {{"status", "fertig"}}));
  EXPECT_TRUE(a.lege_ab_frei({.notiz_id = "telegram-1", .quelle = "telegram", .quelle_name = "Telegram",
                              .mime = "text/plain", .text = "t"}).second);
  weiter.set_value();
  EXPECT_TRUE(schreiber.get());
  EXPECT_EQ(Ablage(work()).liste().size(), 3u);
}

TEST_F(Notizablage, TwoDeliveriesOfOneNoteAtOnceStoreItOnce) {
  Ablage a = neu();
  std::promise<void> im_schreiben, weiter;
  auto weiter_f = weiter.get_future().share();
  atomic_file::set_fault_injector([&, weiter_f](atomic_file::Step s, const fs::path& ziel) {
    if (s == atomic_file::Step::Flush && ziel.filename() == std::string(ID_A) + ".m4a") {
      im_schreiben.set_value();
      weiter_f.wait();
    }
    return std::error_code();
  });
  auto erster = std::async(std::launch::async, [&] { return a.lege_ab(kopf(ID_A), "H", "x").second; });
  im_schreiben.get_future().wait();
  atomic_file::set_fault_injector({});
  auto zweiter = std::async(std::launch::async, [&] { return a.lege_ab(kopf(ID_A), "H", "x").second; });
  weiter.set_value();
  EXPECT_TRUE(erster.get());
  EXPECT_FALSE(zweiter.get());
  EXPECT_EQ(a.liste().size(), 1u);
}

}  // namespace
}  // namespace quorvel::handy::ablage
