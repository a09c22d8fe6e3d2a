#include "sessions/sitzung/ordner.h"

#include <gtest/gtest.h>

#include <regex>

#include "core/atomic_file.h"
#include "data_folders.h"
#include "test_files.h"

namespace quorvel::sitzung {
namespace {
namespace fs = std::filesystem;
using nlohmann::ordered_json;

class SitzungOrdner : public ::testing::Test {
 protected:
  void TearDown() override { atomic_file::set_fault_injector(nullptr); }

  fs::path basis = testing::fresh_directory("sitzungen");
  fs::path ablage = testing::fresh_directory("ablage");

  fs::path sitzung(const std::string& name, const ordered_json& kopf, std::vector<std::string> spuren = {}) {
    const fs::path o = basis / name;
    fs::create_directories(o);
    for (const auto& s : spuren) fs::create_directories(o / s);
    schreibe_angaben(o, kopf);
    return o;
  }
  fs::path nutzerdatei(const std::string& name) {
    const fs::path p = ablage / name;
    testing::write_file(p, "RIFF");
    return p;
  }
};

TEST_F(SitzungOrdner, NewFolderIsA32HexNameUnderTheBaseAndCreatesNothing) {
  const fs::path a = neuer_ordner(basis), b = neuer_ordner(basis);
  EXPECT_EQ(a.parent_path(), basis);
  EXPECT_TRUE(std::regex_match(a.filename().string(), std::regex("[0-9a-f]{32}")));
  EXPECT_NE(a, b);
  EXPECT_FALSE(fs::exists(a));
}

TEST_F(SitzungOrdner, HeaderBytesAreOneSpaceIndentedWithRawUtf8AndReadBackEqual) {
  ordered_json kopf;
  kopf["dauer_s"] = 1.5;
  kopf["spuren"] = {"mikro", "desktop"};
  kopf["kanaele"] = {{"mikro", 1}};
  kopf["ziel_ordner"] = "C:/Büro";
  kopf["leer"] = ordered_json::object();
  kopf["l"] = ordered_json::array();
  schreibe_angaben(basis, kopf);
  EXPECT_EQ(testing::read_file(basis / META),
            "{\n \"dauer_s\": 1.5,\n \"spuren\": [\n  \"mikro\",\n  \"desktop\"\n ],\n \"kanaele\": {\n  \"mikro\": 1\n "
            "},\n \"ziel_ordner\": \"C:/Büro\",\n \"leer\": {},\n \"l\": []\n}");
  EXPECT_EQ(lies_angaben(basis), kopf);
  EXPECT_EQ(lies_angaben(basis).begin().key(), "dauer_s");
}

TEST_F(SitzungOrdner, FailedWriteKeepsThePreviousHeader) {
  schreibe_angaben(basis, {{"zustand", "laeuft"}});
  for (auto schritt : {atomic_file::Step::Write, atomic_file::Step::Flush, atomic_file::Step::Rename}) {
    atomic_file::set_fault_injector([schritt](atomic_file::Step s, const fs::path&) {
      return s == schritt ? std::make_error_code(std::errc::no_space_on_device) : std::error_code();
    });
    EXPECT_THROW(schreibe_angaben(basis, {{"zustand", "aufgenommen"}}), std::system_error);
    EXPECT_EQ(lies_angaben(basis)["zustand"], "laeuft");
  }
}

TEST_F(SitzungOrdner, UnreadableHeadersRaiseTheirKind) {
  EXPECT_THROW(lies_angaben(basis / "fehlt"), std::system_error);
  const std::pair<const char*, std::string> faelle[] = {
      {"kein JSON", "{\"zustand\": "},
      {"kein UTF-8", "{\"quelle\": \"\xC3\x28\"}"},
      {"Byte-Order-Mark", "\xEF\xBB\xBF{}"},
      {"kein Objekt", "[1, 2]"},
  };
  for (const auto& [fall, inhalt] : faelle) {
    testing::write_file(basis / META, inhalt);
    EXPECT_THROW(lies_angaben(basis), KopfUngueltig) << fall;
  }
}

TEST_F(SitzungOrdner, MembershipOfBothListsFollowsHeaderAndDisk) {
  const fs::path da = nutzerdatei("da.m4a");
  const std::string weg = (ablage / "weg.m4a").string();
  struct Fall {
    const char* name;
    ordered_json kopf;
    std::vector<std::string> spuren;
    bool unterbrochen, fertig;
  } faelle[] = {
      {"laeuft_ohne_spur", {{"zustand", "laeuft"}}, {}, true, false},
      {"pause_gespeichert", {{"zustand", "pause"}, {"datei", da.string()}}, {}, true, false},
      {"aufgenommen_mikro", {{"zustand", "aufgenommen"}}, {SPUR_MIKRO}, true, false},
      {"fehler_desktop_leer", {{"zustand", "fehler"}, {"datei", ""}}, {SPUR_DESKTOP}, true, false},
      {"aufgenommen_ohne_spur", {{"zustand", "aufgenommen"}}, {}, false, false},
      {"unbekannt_mit_spur", {{"zustand", "bereit"}}, {SPUR_MIKRO}, false, false},
      {"ohne_zustand", {{"quelle", "mikro"}}, {SPUR_MIKRO}, false, false},
      {"aufgenommen_gespeichert", {{"zustand", "aufgenommen"}, {"datei", da.string()}}, {SPUR_MIKRO}, false, true},
      {"fehler_gespeichert", {{"zustand", "fehler"}, {"datei", da.string()}}, {}, false, true},
      {"datei_geloescht", {{"zustand", "aufgenommen"}, {"datei", weg}}, {SPUR_MIKRO}, false, false},
      {"datei_ist_ordner", {{"zustand", "aufgenommen"}, {"datei", ablage.string()}}, {}, false, false},
  };
  for (const auto& f : faelle) sitzung(f.name, f.kopf, f.spuren);
  fs::create_directories(basis / "ohne_kopf" / SPUR_MIKRO);
  fs::create_directories(basis / "kaputt" / SPUR_MIKRO);
  testing::write_file(basis / "kaputt" / META, "{\"zustand\": \"laeuft\"");
  testing::write_file(basis / "liste" / META, "[\"laeuft\"]");

  const auto unterbr = unterbrochene(basis);
  std::vector<std::string> fertig_ordner;
  for (const auto& e : fertige(basis)) fertig_ordner.push_back(fs::path(e["ordner"].get<std::string>()).filename());
  for (const auto& f : faelle) {
    EXPECT_EQ(std::count(unterbr.begin(), unterbr.end(), basis / f.name), f.unterbrochen ? 1 : 0) << f.name;
    EXPECT_EQ(std::count(fertig_ordner.begin(), fertig_ordner.end(), f.name), f.fertig ? 1 : 0) << f.name;
  }
  EXPECT_EQ(unterbr.size(), 4u);
  EXPECT_EQ(fertig_ordner.size(), 2u);
}

TEST_F(SitzungOrdner, MissingOrFileBaseGivesEmptyLists) {
  EXPECT_TRUE(unterbrochene(basis / "fehlt").empty());
  EXPECT_TRUE(fertige(basis / "fehlt").empty());
  testing::write_file(basis / "datei", "x");
  EXPECT_TRUE(unterbrochene(basis / "datei").empty());
  EXPECT_TRUE(fertige(basis / "datei").empty());
}

TEST_F(SitzungOrdner, InterruptedAreSortedByPathIgnoringCase) {
  for (const char* n : {"c", "B", "a", "D"}) sitzung(n, {{"zustand", "laeuft"}});
  EXPECT_EQ(unterbrochene(basis), (std::vector<fs::path>{basis / "a", basis / "B", basis / "c", basis / "D"}));
}

TEST_F(SitzungOrdner, FinishedEntryMembers) {
  const fs::path datei = nutzerdatei("s.m4a");
  const fs::path video = nutzerdatei("s.mp4");
  const fs::path o = sitzung("voll", {{"zustand", "aufgenommen"},
                                      {"datei", datei.string()},
                                      {"ton", 2},
                                      {"dauer_s", 12.345},
                                      {"quelle", "beides"},
                                      {"begonnen", "2026-03-01T10:00:00+01:00"},
                                      {"video", video.string()},
                                      {"bild_gewaehlt", 1},
                                      {"bild_fehler", ""},
                                      {"erkennung_datei", (basis / "voll" / ERKENNUNG_DATEI).string()}});
  testing::write_file(o / ERKENNUNG_DATEI, "RIFF");
  const ordered_json soll = {{"ordner", o.string()},          {"datei", datei.string()},
                             {"erkennung", (o / ERKENNUNG_DATEI).string()},
                             {"gemischt", true},              {"dauer_s", 12.345},
                             {"quelle", "beides"},            {"begonnen", "2026-03-01T10:00:00+01:00"},
                             {"video", video.string()},       {"bild_fehlt", false},
                             {"bild_fehler", ""},             {"herkunft", "aufnahme"}};
  auto liste = fertige(basis);
  ASSERT_EQ(liste.size(), 1u);
  EXPECT_EQ(liste[0].dump(), soll.dump());

  // the MP4 and the recognition file gone: no video, the screen missed, and
  // a mixed session has no recognition input of its own
  fs::remove(video);
  fs::remove(o / ERKENNUNG_DATEI);
  liste = fertige(basis);
  EXPECT_EQ(liste[0]["video"], "");
  EXPECT_EQ(liste[0]["bild_fehlt"], true);
  EXPECT_EQ(liste[0]["erkennung"], "");
}

TEST_F(SitzungOrdner, HeaderWithoutTonFeedsTheUserFileToRecognition) {
  const fs::path datei = nutzerdatei("alt.wav");
  struct Fall {
    ordered_json herkunft;
    const char* soll;
  } faelle[] = {{nullptr, "aufnahme"}, {"datei", "datei"}, {"aufnahme", "aufnahme"}, {"Datei", "aufnahme"}, {1, "aufnahme"}};
  for (const auto& f : faelle) {
    fs::remove_all(basis);
    // an empty screen choice and an empty ton count as not set
    ordered_json kopf = {{"zustand", "aufgenommen"}, {"datei", datei.string()}, {"bild_gewaehlt", ""}, {"ton", ""}};
    if (!f.herkunft.is_null()) kopf["herkunft"] = f.herkunft;
    sitzung("s", kopf);
    const auto liste = fertige(basis);
    ASSERT_EQ(liste.size(), 1u);
    EXPECT_EQ(liste[0]["gemischt"], false);
    EXPECT_EQ(liste[0]["erkennung"], datei.string());
    EXPECT_EQ(liste[0]["dauer_s"], 0.0);
    EXPECT_EQ(liste[0]["herkunft"], f.soll) << f.herkunft.dump();
    EXPECT_EQ(liste[0]["bild_fehlt"], false);
  }
}

TEST_F(SitzungOrdner, FinishedSortNewestInstantFirstStableAndUndatedLast) {
  const fs::path datei = nutzerdatei("x.wav");
  // 09:30+00:00 is later than 10:00+01:00 although it sorts lower as text
  const std::pair<const char*, const char*> starts[] = {
      {"leer", ""},
      {"winter", "2026-01-10T10:00:00+01:00"},
      {"utc", "2026-01-10T09:30:00+00:00"},
      {"neu", "2026-06-01T08:00:00+02:00"},
      {"kaputt", "gestern"},
      {"gleich1", "2026-01-01T00:00:00Z"},
      {"gleich2", "2026-01-01T01:00:00+01:00"},
  };
  for (const auto& [name, um] : starts) sitzung(name, {{"zustand", "aufgenommen"}, {"datei", datei.string()}, {"begonnen", um}});
  std::vector<std::string> ordnung;
  for (const auto& e : fertige(basis)) ordnung.push_back(fs::path(e["ordner"].get<std::string>()).filename());
  ASSERT_EQ(ordnung.size(), 7u);
  EXPECT_EQ((std::vector<std::string>(ordnung.begin(), ordnung.begin() + 3)), (std::vector<std::string>{"neu", "utc", "winter"}));
  // equal instants keep the listing order; the undated follow the dated
  std::vector<std::string> listing;
  for (const auto& e : fs::directory_iterator(basis)) listing.push_back(e.path().filename());
  auto vor = [&](const std::string& a, const std::string& b) {
    return std::find(listing.begin(), listing.end(), a) < std::find(listing.begin(), listing.end(), b);
  };
  const bool g1_zuerst = vor("gleich1", "gleich2");
  EXPECT_EQ(ordnung[3], g1_zuerst ? "gleich1" : "gleich2");
  EXPECT_EQ(ordnung[4], g1_zuerst ? "gleich2" : "gleich1");
  const bool leer_zuerst = vor("leer", "kaputt");
  EXPECT_EQ(ordnung[5], leer_zuerst ? "leer" : "kaputt");
}

TEST(UtcSekunden, ReadsOnlyTheStartForm) {
  const std::pair<const char*, std::optional<long long>> faelle[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"1970-01-01T01:00:00+01:00", 0},
      {"1969-12-31T19:00:00-05:00", 0},
      {"2000-03-01T00:00:00+00:00", 951868800},
      {"2026-12-31T23:59:59+14:00", 1798711199},
      {"", std::nullopt},
      {"2026-13-01T00:00:00Z", std::nullopt},
      {"2026-01-01 00:00:00Z", std::nullopt},
      {"2026-01-01T00:00:00+0100", std::nullopt},
      {"2026-01-01T00:00:00", std::nullopt},
  };
  for (const auto& [text, soll] : faelle) EXPECT_EQ(utc_sekunden(text), soll) << text;
}

TEST_F(SitzungOrdner, ForgetDeletesOnlyASessionFolderDirectlyUnderTheBase) {
  const fs::path datei = nutzerdatei("bleibt.wav");
  const std::string kennung = "0123456789abcdef0123456789abcdef";
  const fs::path echt = sitzung(kennung, {{"zustand", "aufgenommen"}, {"datei", datei.string()}}, {SPUR_MIKRO});
  const fs::path fremd = sitzung("eigene_daten", {{"zustand", "aufgenommen"}});
  const fs::path gross = sitzung("0123456789ABCDEF0123456789ABCDEF", {{"zustand", "aufgenommen"}});
  const fs::path tief = sitzung(kennung + "/innen/" + kennung, {{"zustand", "aufgenommen"}});
  const fs::path draussen = testing::fresh_directory("draussen") / kennung;
  fs::create_directories(draussen);
  std::error_code ec;
  fs::create_directory_symlink(draussen, basis / "fedcba9876543210fedcba9876543210", ec);
  ASSERT_FALSE(ec);

  for (const fs::path& p : {fremd, gross, tief, draussen, basis / ".." / fs::path(basis).filename() / "eigene_daten",
                            basis / "fedcba9876543210fedcba9876543210", basis, fs::path()}) {
    vergiss(basis, p);
  }
  EXPECT_TRUE(fs::exists(fremd / META));
  EXPECT_TRUE(fs::exists(gross / META));
  EXPECT_TRUE(fs::exists(tief / META));
  EXPECT_TRUE(fs::is_directory(draussen));

  vergiss(basis, echt);
  EXPECT_FALSE(fs::exists(echt));
  EXPECT_TRUE(fs::exists(datei));
  vergiss(basis, echt);  // gone already: nothing, no error
  vergiss(basis / "fehlt", basis / "fehlt" / kennung);
}

}  // namespace
}  // namespace quorvel::sitzung
