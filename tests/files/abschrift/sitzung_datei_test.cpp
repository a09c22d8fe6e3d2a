#include "files/abschrift/sitzung_datei.h"

#include <gtest/gtest.h>

#include "core/atomic_file.h"
#include "data_folders.h"
#include "sessions/besitzer_kennung.h"
#include "test_files.h"

#include <chrono>
#include <cstdlib>

namespace quorvel::abschrift::sitzung_datei {
namespace {

using testing::read_file;
using testing::write_file;

class SitzungDatei : public testing::DataFolderTest {
 protected:
  void TearDown() override {
    atomic_file::set_fault_injector({});
    DataFolderTest::TearDown();
  }
  fs::path ordner() const { return work() / "aufnahme"; }
  Json kopf() const {
    NeueAngaben o;
    o.begonnen = 1767256200;
    return neue_angaben("k", {work() / "quelle.m4a"}, o);
  }
};

TEST_F(SitzungDatei, IdsOfMissingSourcesAreTheDigestOfTheirRawText) {
  EXPECT_EQ(kennung_fuer({"/nicht/da/besprechung.m4a"}), "a2e5e297efac3a6006415c18031ec9c6");
  EXPECT_EQ(kennung_fuer({"/nicht/da/a.opus", "/nicht/da/b.opus"}, true, "K"), "4970877777948365ba972ec23692c811");
  EXPECT_EQ(kennung_fuer({"/nicht/da/./x/../besprechung.m4a"}), "a2e5e297efac3a6006415c18031ec9c6");
}

TEST_F(SitzungDatei, TheIdFollowsTheSourcesStateOrderModeAndOwner) {
  const fs::path a = work() / "a.m4a";
  const fs::path b = work() / "b.m4a";
  write_file(a, "aaaa");
  write_file(b, "bbbb");
  const std::string id = kennung_fuer({a});
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(kennung_fuer({a}), id);
  EXPECT_NE(kennung_fuer({a}, true), id);
  EXPECT_NE(kennung_fuer({a}, false, "konto-2"), id);
  EXPECT_NE(kennung_fuer({a, b}, true), kennung_fuer({b, a}, true));

  fs::last_write_time(a, fs::last_write_time(a) + std::chrono::seconds(5));
  EXPECT_NE(kennung_fuer({a}), id) << "same content, other time";

  const fs::path spaeter = work() / "spaeter.m4a";
  const std::string vorher = kennung_fuer({spaeter});
  write_file(spaeter, "x");
  EXPECT_NE(kennung_fuer({spaeter}), vorher);
}

TEST_F(SitzungDatei, LetterCaseCountsOnlyUnderWindowsRules) {
  EXPECT_EQ(kennung_fuer({"/Daten/Besprechung.M4A"}, false, {}, platform::PathRules::Windows),
            kennung_fuer({"/daten/besprechung.m4a"}, false, {}, platform::PathRules::Windows));
  EXPECT_NE(kennung_fuer({"/Daten/Besprechung.M4A"}), kennung_fuer({"/daten/besprechung.m4a"}));
}

TEST_F(SitzungDatei, ANewHeadHasItsMembersInOrder) {
  NeueAngaben o;
  o.begonnen = 1767256200;
  o.dauer_s = 12.34567;
  const Json a = neue_angaben("k1", {work() / "quelle.m4a"}, o);
  std::vector<std::string> namen;
  for (const auto& [k, v] : a.items()) namen.push_back(k);
  EXPECT_EQ(namen, (std::vector<std::string>{"version", "kennung", "zustand", "herkunft", "quelle", "spuren",
                                             "kanaele", "begonnen", "dauer_s", "datei", "video", "original",
                                             "abschrift"}));
  EXPECT_EQ(a["dauer_s"], 12.346);
  EXPECT_EQ(a["abschrift"], Json::parse(R"({"zustand": "wartet"})"));
  EXPECT_EQ(a["kanaele"], Json::parse(R"({"datei": 1})"));

  o.verlauf = true;
  o.titel = "Urlaub";
  o.besitzer = "schluessel";
  const Json v = neue_angaben("k1", {work() / "quelle.m4a"}, o);
  EXPECT_EQ(v["titel"], "Urlaub");
  EXPECT_EQ(v["teile"], Json::array());
  EXPECT_EQ(v["besitzer"], sitzung::besitzer_kennung("schluessel"));
  EXPECT_EQ(v.dump().find("schluessel\""), std::string::npos);
  EXPECT_THROW(neue_angaben("k1", {}, o), std::invalid_argument);
}

TEST_F(SitzungDatei, TheSourceDescriptionTellsVideoBySuffix) {
  const fs::path film = work() / "Film.MKV";
  write_file(film, "12345");
  const Json f = original_von(film);
  EXPECT_EQ(f["art"], "video");
  EXPECT_EQ(f["groesse"], 5);
  EXPECT_EQ(f["name"], "Film.MKV");
  EXPECT_GT(f["geaendert_ns"].get<std::int64_t>(), 0);
  const Json fehlt = original_von(work() / "fehlt.opus");
  EXPECT_EQ(fehlt["art"], "audio");
  EXPECT_EQ(fehlt["groesse"], 0);
  EXPECT_EQ(fehlt["geaendert_ns"], 0);
}

TEST_F(SitzungDatei, AChangeMergesTheTranscriptionStateAndReplacesOtherFields) {
  Json a = kopf();
  a["abschrift"] = Json::parse(R"({"zustand": "fehler", "code": "A-ERKENNUNG"})");
  a["titel"] = "Alt";
  schreibe(ordner(), a);
  const Json neu = aendere(ordner(), Json::parse(R"({"abschrift": {"zustand": "laeuft", "aktiv_um": 5.0},
                                                     "titel": "Neu", "abtastpunkte": 7})"));
  EXPECT_EQ(neu["abschrift"], Json::parse(R"({"zustand": "laeuft", "code": "A-ERKENNUNG", "aktiv_um": 5.0})"));
  EXPECT_EQ(*lies(ordner()), neu);
  EXPECT_EQ(neu["titel"], "Neu");
  EXPECT_EQ(std::prev(neu.end()).key(), "abtastpunkte");
  EXPECT_TRUE(aendere(ordner(), Json::parse(R"({"abschrift": null})"))["abschrift"].is_null());
  EXPECT_FALSE(fs::exists(ordner() / "sitzung.json.teil"));
}

TEST_F(SitzungDatei, TheHeadIsWrittenIndentedWithRawUtf8) {
  schreibe(ordner(), Json::parse(R"({"titel": "Kündigung", "teile": [1]})"));
  EXPECT_EQ(read_file(ordner() / "sitzung.json"), "{\n \"titel\": \"Kündigung\",\n \"teile\": [\n  1\n ]\n}");
}

TEST_F(SitzungDatei, AnUnreadableHeadIsNoneAndAChangeCreatesNothing) {
  fs::create_directories(ordner());
  EXPECT_THROW(aendere(ordner(), Json::parse(R"({"titel": "x"})")), std::system_error);
  EXPECT_FALSE(fs::exists(ordner() / "sitzung.json"));
  for (const std::string inhalt : {"[1, 2]", "\xEF\xBB\xBF{}", "{\"titel\": \"\xFF\"}", "{"}) {
    write_file(ordner() / "sitzung.json", inhalt);
    EXPECT_FALSE(lies(ordner())) << inhalt;
  }
  write_file(ordner() / "sitzung.json", "[1, 2]");
  try {
    aendere(ordner(), Json::parse(R"({"titel": "x"})"));
    FAIL();
  } catch (const std::system_error& e) {
    EXPECT_NE(std::string(e.what()).find("Kopfdatei nicht lesbar"), std::string::npos);
  }
  EXPECT_EQ(read_file(ordner() / "sitzung.json"), "[1, 2]");
}

TEST_F(SitzungDatei, ARefusedReplaceIsTriedAgainAndAtLastPassedOn) {
  schreibe(ordner(), kopf());
  const std::string vorher = read_file(ordner() / "sitzung.json");
  int verweigert = 0;
  int grenze = 2;
  atomic_file::set_fault_injector([&](atomic_file::Step s, const fs::path&) -> std::error_code {
    if (s == atomic_file::Step::Rename && verweigert < grenze) {
      ++verweigert;
      return std::make_error_code(std::errc::permission_denied);
    }
    return {};
  });
  aendere(ordner(), Json::parse(R"({"titel": "Zweiter Versuch"})"));
  EXPECT_EQ(verweigert, 2);
  EXPECT_EQ((*lies(ordner()))["titel"], "Zweiter Versuch");

  verweigert = 0;
  grenze = 100;
  const std::string zwischen = read_file(ordner() / "sitzung.json");
  EXPECT_THROW(aendere(ordner(), Json::parse(R"({"titel": "nie"})")), std::system_error);
  EXPECT_EQ(verweigert, 6);
  EXPECT_EQ(read_file(ordner() / "sitzung.json"), zwischen);
  EXPECT_NE(zwischen, vorher);
}

TEST_F(SitzungDatei, SpeakerNamesKeepOnlyValidIdsAndCleanNames) {
  const Json roh = Json::parse(R"({"S1": "  Anna \n  Berg ", "S01": "x", "S1000": "y", "S2": "   ",
                                   "S3": 4, "S999": "Z"})");
  EXPECT_EQ(saubere_namen(roh), Json::parse(R"({"S1": "Anna Berg", "S999": "Z"})"));
  const std::string lang(50, 'n');
  EXPECT_EQ(saubere_namen(Json::parse(R"({"S4": ")" + lang + R"("})"))["S4"], std::string(40, 'n'));
  EXPECT_EQ(saubere_namen(Json::parse(R"({"S5": "ä\u2003ö"})"))["S5"], "ä ö");
  EXPECT_EQ(saubere_namen(Json::parse("[1]")), Json::object());

  Json a = kopf();
  a["sprecher_namen"] = Json::parse(R"({"S1": "Alt"})");
  schreibe(ordner(), a);
  EXPECT_EQ(sprecher_namen_setzen(ordner(), Json::object()), Json::object());
  EXPECT_EQ((*lies(ordner()))["sprecher_namen"], Json::object());
}

TEST_F(SitzungDatei, SpeakerIdsGoIntoTheSentencesOnlyWhereTheyChange) {
  schreibe(ordner(), kopf());
  const fs::path erg = ordner() / "erkennung" / "ergebnis.json";
  write_file(erg, R"({"version": 1, "saetze": [{"text": "a"}, {"text": "b"}, {"text": "c"}]})");
  EXPECT_EQ(sprecher_setzen(ordner(), Json::parse(R"(["S1", null, "S2", "S3"])")), 2);
  const std::string danach = read_file(erg);
  EXPECT_EQ(sprecher_setzen(ordner(), Json::parse(R"(["S1", null, "S2"])")), 0);
  EXPECT_EQ(read_file(erg), danach);

  EXPECT_EQ(sprecher_setzen(ordner(), Json::parse(R"({"1": "S2", "7": "S3", "0": "S0", "2": "S1000"})")), 1);
  const auto saetze = lies_saetze(ordner());
  ASSERT_EQ(saetze.size(), 3u);
  EXPECT_EQ(saetze[0]["sprecher"], "S1");
  EXPECT_EQ(saetze[1]["sprecher"], "S2");
  EXPECT_EQ(saetze[2]["sprecher"], "S2");
  EXPECT_EQ(saetze[0]["text"], "a");

  const std::string stand = read_file(erg);
  EXPECT_THROW(sprecher_setzen(ordner(), Json::parse(R"({"x": "S1"})")), std::invalid_argument);
  EXPECT_THROW(sprecher_setzen(ordner(), Json("S1")), std::invalid_argument);
  EXPECT_EQ(read_file(erg), stand);
  EXPECT_EQ(sprecher_setzen(work() / "ohne", Json::parse(R"(["S1"])")), 0);
}

}  // namespace
}  // namespace quorvel::abschrift::sitzung_datei
