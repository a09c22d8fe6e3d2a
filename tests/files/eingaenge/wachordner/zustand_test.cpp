#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/atomic_file.h"
#include "hilfe.h"

using namespace wachordner_test;
using Json = nlohmann::ordered_json;

namespace {

class WachordnerZustand : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    ordner = work() / "Eingang";
    fs::create_directories(ordner);
    zpfad = work() / "daten" / "wachordner.json";
  }
  void TearDown() override {
    quorvel::atomic_file::set_fault_injector(nullptr);
    DataFolderTest::TearDown();
  }
  std::unique_ptr<wo::Wachordner> bauen() {
    return std::make_unique<wo::Wachordner>(ordner, zpfad, verarbeiter, optionen(uhren, 0.0));
  }
  void zustand(const std::string& text) {
    fs::create_directories(zpfad.parent_path());
    std::ofstream(zpfad, std::ios::binary) << text;
  }
  Json gespeichert() const { return Json::parse(lies(zpfad)); }
  // A state document of this folder with `dateien`.
  std::string dokument(const Json& dateien, const Json& ab_ns = 5) const {
    Json d;
    d["v"] = 1;
    d["ordner"] = ordner.string();
    d["ab_ns"] = ab_ns;
    d["dateien"] = dateien;
    return d.dump();
  }

  fs::path ordner, zpfad;
  Uhren uhren;
  std::shared_ptr<Verarbeiter> verarbeiter = std::make_shared<Verarbeiter>();
};

}  // namespace

TEST_F(WachordnerZustand, TheSavedFileHasItsFixedFormWithLettersUnescaped) {
  uhren.ein_ns = 1700000000000000000;
  const auto datei = ordner / "Müll.mp3";
  schreibe(datei, 3, 1234500000);
  auto w = bauen();
  w->neu_beginnen();
  w->tick();
  ASSERT_EQ(w->tick(), 1);
  const std::string p = datei.string();
  const std::string erwartet = "{\n \"v\": 1,\n \"ordner\": \"" + ordner.string() +
                               "\",\n \"ab_ns\": 1700000000000000000,\n \"dateien\": {\n  \"" + p +
                               "\": {\n   \"pfad\": \"" + p +
                               "\",\n   \"fingerabdruck\": \"3:1234500000\",\n   \"status\": \"fertig\",\n"
                               "   \"versuche\": 0,\n   \"zeit\": 1800000000.0,\n   \"ergebnis\": \"" +
                               p + ".txt\"\n  }\n }\n}";
  EXPECT_EQ(lies(zpfad), erwartet);
  EXPECT_FALSE(fs::exists(zpfad.string() + ".teil"));
}

TEST_F(WachordnerZustand, LoadingKeepsWhatBelongsHereAndDropsTheRest) {
  struct Fall {
    std::string name;
    std::string inhalt;
    int offen;
    std::int64_t ab_ns;
  };
  const Json laufend = {{"pfad", "a"}, {"fingerabdruck", "1:2"}, {"status", "laeuft"}, {"versuche", 2}};
  const Json gemischt = {{"a", {{"status", "wartet"}}},   {"b", {{"status", "erledigt"}}}, {"c", "kein Objekt"},
                         {"d", {{"status", "fehler"}}},   {"e", {{"status", "fertig"}}},   {"f", {{"status", 7}}},
                         {"g", {{"status", "laeuft"}}}};
  Json fremd = Json::parse(dokument(gemischt));
  fremd["ordner"] = (work() / "Anderswo").string();
  Json ohne_ab = Json::parse(dokument(gemischt));
  ohne_ab.erase("ab_ns");
  Json ohne_dateien = Json::parse(dokument(gemischt, 9));
  ohne_dateien.erase("dateien");
  const std::vector<Fall> faelle = {
      {"fehlt", "", 0, 0},
      {"kaputt", "{\"v\": 1, \"ordner\": ", 0, 0},
      {"kein Objekt", "[1, 2]", 0, 0},
      {"kein utf-8",
       [&] {
         std::string d = dokument(gemischt);
         d.replace(d.find("erledigt"), 8, "erl\xff");
         return d;
       }(),
       0, 0},
      {"mit BOM", "\xEF\xBB\xBF" + dokument(gemischt), 0, 0},
      {"ordner null", "{\"ordner\": null, \"ab_ns\": 3}", 0, 0},
      {"anderer Ordner", fremd.dump(), 0, 0},
      {"gleicher Ordner anders geschrieben",
       [&] {
         Json d = Json::parse(dokument(gemischt));
         d["ordner"] = (ordner / "." / "").string();
         return d.dump();
       }(),
       2, 5},
      {"laeuft wird wartet", dokument({{"x", laufend}}), 1, 5},
      {"ohne ab_ns", ohne_ab.dump(), 2, 0},
      {"ab_ns als Text", dokument(gemischt, "42"), 2, 42},
      {"ab_ns leer", dokument(gemischt, ""), 2, 0},
      {"ohne dateien", ohne_dateien.dump(), 0, 9},
      {"dateien null", dokument(nullptr), 0, 5},
  };
  for (const auto& f : faelle) {
    fs::remove(zpfad);
    if (f.name != "fehlt") zustand(f.inhalt);
    auto w = bauen();
    EXPECT_EQ(w->zahlen(), std::make_pair(0, f.offen)) << f.name;
    EXPECT_EQ(w->ab_ns(), f.ab_ns) << f.name;
  }
}

TEST_F(WachordnerZustand, ARunningEntryComesBackWaitingWithItsFieldsAndAnotherFolderIsReplaced) {
  const Json laufend = {{"pfad", "a.mp3"}, {"fingerabdruck", "1:2"}, {"status", "laeuft"},
                        {"versuche", 2},   {"naechster_versuch", 77}, {"grund", "KonverterFehler"}};
  zustand(dokument({{"schluessel", laufend}}));
  {
    auto w = bauen();
    w->neu_beginnen();
  }
  Json erwartet = laufend;
  erwartet["status"] = "wartet";
  EXPECT_EQ(gespeichert()["dateien"]["schluessel"], erwartet);

  ordner = work() / "Neu";
  fs::create_directories(ordner);
  auto w = bauen();
  EXPECT_EQ(w->zahlen(), std::make_pair(0, 0));
  w->neu_beginnen();
  EXPECT_EQ(gespeichert()["ordner"], ordner.string());
  EXPECT_TRUE(gespeichert()["dateien"].empty());
}

TEST_F(WachordnerZustand, AStoredSwitchOnTimeThatIsNoIntegerStopsTheStart) {
  for (const Json& ab : {Json("bald"), Json::array({1}), Json(1e300)}) {
    zustand(dokument(Json::object(), ab));
    EXPECT_THROW(bauen(), wo::ZustandUngueltig) << ab.dump();
  }
}

TEST_F(WachordnerZustand, SavingPrunesOnlyTheOldestFinishedEntriesBeyondTheLimit) {
  for (const int fertige : {1, 0, 3}) {
    Json dateien = Json::object();
    for (int i = 0; i < 4001; ++i) {
      Json e = {{"pfad", std::to_string(i)}, {"status", i % 2 ? "fehler" : "wartet"}, {"zeit", 100 + i}};
      // The finished ones are newest but one, so age decides, not position.
      if (i < fertige) e = {{"status", "fertig"}, {"zeit", 50000 - i}};
      dateien["k" + std::to_string(i)] = e;
    }
    zustand(dokument(dateien));
    bauen()->neu_beginnen();
    const Json d = gespeichert()["dateien"];
    EXPECT_EQ(d.size(), fertige ? 4000u : 4001u) << fertige;
    if (fertige == 3) {
      EXPECT_TRUE(d.contains("k0"));
      EXPECT_FALSE(d.contains("k2"));  // the oldest finished one
      EXPECT_EQ(d.begin().key(), "k0");
    }
  }
}

TEST_F(WachordnerZustand, HistoryTakesTheNewestPlacesAndLeavesWaitingOnesOut) {
  Json dateien = Json::object();
  for (int i = 0; i < 40; ++i) {
    const char* status = i >= 10 && i % 3 == 0 ? "wartet" : (i % 2 ? "fertig" : "fehler");
    dateien["k" + std::to_string(i)] = {{"pfad", "/ein/ordner/datei" + std::to_string(i) + ".mp3"},
                                        {"status", status},
                                        {"zeit", 1000 + i}};
  }
  zustand(dokument(dateien));
  auto w = bauen();
  const auto v = w->verlauf();
  // Places 10..39: ten of them wait.
  ASSERT_EQ(v.size(), 20u);
  EXPECT_EQ(v.front().name, "datei38.mp3");
  EXPECT_EQ(v.front().zeit, 1038.0);
  for (std::size_t i = 1; i < v.size(); ++i) EXPECT_GT(v[i - 1].zeit, v[i].zeit);
  EXPECT_EQ(w->verlauf(0).size(), 0u);
  EXPECT_EQ(w->zahlen(), std::make_pair(0, 10));
}

TEST_F(WachordnerZustand, AFailedSaveKeepsTheStateAndTheNextSaveWritesAllOfIt) {
  schreibe(ordner / "a.mp3", 4, 1000);
  auto w = bauen();
  w->neu_beginnen();
  quorvel::atomic_file::set_fault_injector([](quorvel::atomic_file::Step s, const fs::path&) {
    return s == quorvel::atomic_file::Step::Rename ? std::make_error_code(std::errc::no_space_on_device)
                                                    : std::error_code();
  });
  w->tick();
  ASSERT_EQ(w->tick(), 1);
  EXPECT_TRUE(gespeichert()["dateien"].empty());
  EXPECT_EQ(w->zahlen().first, 1);
  quorvel::atomic_file::set_fault_injector(nullptr);
  w->neu_beginnen();
  EXPECT_EQ(gespeichert()["dateien"].begin().value()["status"], "fertig");
}
