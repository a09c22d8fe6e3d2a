#include "sessions/sitzung/raeumen.h"

#include <gtest/gtest.h>

#include "data_folders.h"
#include "sessions/audio/sitzung_ton/wav_schreiber.h"
#include "sessions/sitzung/ordner.h"
#include "test_files.h"

namespace quorvel::sitzung {
namespace {
namespace fs = std::filesystem;
using nlohmann::ordered_json;

const char* const ARBEIT[] = {"mikro/ton.f32", "mikro/meta.json", "desktop/ton.f32", "spuren.wav.mitlauf"};
const char* const BILD[] = {"bild.mp4", "bild-2.mp4", "bild-2.ab", "bild-10.mp4", "bild-10.ab", "bild-kind.log"};
const char* const BLEIBT[] = {"sitzung.json", "spuren.wav", "erkennung/ergebnis.json", "bild-x.mp4", "bild-1.ab"};

class Raeumen : public ::testing::Test {
 protected:
  fs::path ordner = testing::fresh_directory("raeumen") / "0123456789abcdef0123456789abcdef";
  fs::path ablage = testing::fresh_directory("ablage");

  void SetUp() override {
    for (const char* n : ARBEIT) testing::write_file(ordner / n, "x");
    for (const char* n : BILD) testing::write_file(ordner / n, "x");
    for (const char* n : BLEIBT) testing::write_file(ordner / n, "x");
  }
  void kopf(const ordered_json& k) { schreibe_angaben(ordner, k); }
  fs::path nutzer_wav(std::uint64_t rahmen, std::uint64_t geschrieben) {
    const fs::path p = ablage / "Sitzung.wav";
    testing::write_file(p, sitzung_ton::wav_kopf(2, 48000, rahmen, 24) + std::string(geschrieben * 6, '\0'));
    return p;
  }
  int bestand(const std::initializer_list<const char*>& namen) const {
    int n = 0;
    for (const char* x : namen) n += fs::exists(ordner / x) ? 1 : 0;
    return n;
  }
  void erwarte(bool arbeit_weg, bool bild_weg) {
    for (const char* n : ARBEIT) EXPECT_EQ(fs::exists(ordner / n), !arbeit_weg) << n;
    for (const char* n : BILD) EXPECT_EQ(fs::exists(ordner / n), !bild_weg) << n;
    for (const char* n : BLEIBT) EXPECT_TRUE(fs::exists(ordner / n)) << n;
  }
};

TEST_F(Raeumen, DeletesOnlyWhatTheVerifiedFilesAllow) {
  const fs::path m4a = ablage / "Sitzung.m4a";
  testing::write_file(m4a, "ftyp");
  const fs::path leer = ablage / "leer.m4a";
  testing::write_file(leer, "");
  const fs::path mp4 = ablage / "Sitzung.mp4";
  testing::write_file(mp4, "ftyp");
  struct Fall {
    const char* name;
    ordered_json kopf;
    bool arbeit_weg, bild_weg;
  } faelle[] = {
      {"ohne datei", {{"zustand", "aufgenommen"}}, false, false},
      {"datei fehlt", {{"datei", (ablage / "weg.m4a").string()}, {"video", mp4.string()}}, false, false},
      {"datei leer", {{"datei", leer.string()}, {"video", mp4.string()}}, false, false},
      {"datei ist ordner", {{"datei", ablage.string()}}, false, false},
      {"ohne video", {{"datei", m4a.string()}}, true, false},
      {"video fehlt", {{"datei", m4a.string()}, {"video", (ablage / "weg.mp4").string()}}, true, false},
      {"video leer", {{"datei", m4a.string()}, {"video", leer.string()}}, true, false},
      {"alles da", {{"datei", m4a.string()}, {"video", mp4.string()}}, true, true},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    SetUp();
    kopf(f.kopf);
    raeume(ordner);
    erwarte(f.arbeit_weg, f.bild_weg);
    raeume(ordner);  // a second call changes nothing and fails nowhere
    erwarte(f.arbeit_weg, f.bild_weg);
  }
}

TEST_F(Raeumen, UnreadableHeaderDeletesNothing) {
  for (const char* inhalt : {"{\"datei\": ", "[1]", ""}) {
    testing::write_file(ordner / META, inhalt);
    raeume(ordner);
    erwarte(false, false);
  }
  fs::remove(ordner / META);
  raeume(ordner);
  for (const char* n : ARBEIT) EXPECT_TRUE(fs::exists(ordner / n)) << n;
}

TEST_F(Raeumen, WavUserFileMustHoldEveryRecordedFrame) {
  struct Fall {
    std::uint64_t im_kopf, geschrieben;
    ordered_json abtastpunkte;
    bool weg;
  } faelle[] = {
      {4800, 4800, 4800, true},
      {4800, 4800, 4801, false},       // the save was cut short of the recording
      {4800, 1200, 4800, false},       // header promised more than the file holds
      {4800, 4800, nullptr, false},
      {4800, 4800, "4800", false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.abtastpunkte.dump() + "/" + std::to_string(f.geschrieben));
    SetUp();
    ordered_json k = {{"datei", nutzer_wav(f.im_kopf, f.geschrieben).string()}};
    if (!f.abtastpunkte.is_null()) k["abtastpunkte"] = f.abtastpunkte;
    kopf(k);
    raeume(ordner);
    EXPECT_EQ(bestand({"mikro/ton.f32", "desktop/ton.f32", "spuren.wav.mitlauf"}), f.weg ? 0 : 3);
  }
}

TEST_F(Raeumen, TrackFoldersAlreadyGoneAreNoError) {
  const fs::path m4a = ablage / "s.m4a";
  testing::write_file(m4a, "ftyp");
  fs::remove_all(ordner / "mikro");
  fs::remove_all(ordner / "desktop");
  fs::remove(ordner / "spuren.wav.mitlauf");
  kopf({{"datei", m4a.string()}});
  EXPECT_NO_THROW(raeume(ordner));
  EXPECT_TRUE(fs::exists(ordner / "spuren.wav"));
}

TEST(BildDateien, ListsPiecesInOrderWithTheirMarkersAndTheLog) {
  const fs::path o = testing::fresh_directory("bild");
  for (const char* n : {"bild-10.mp4", "bild-2.ab", "bild.mp4", "bild-2.mp4", "bild-kind.log", "bild-3.mp4", "bild-x.mp4",
                        "bild-1.mp4", "bild-02.mp4", "andere-2.mp4"})
    testing::write_file(o / n, "");
  std::vector<std::string> namen;
  for (const auto& p : bild_dateien(o / "bild.mp4")) namen.push_back(p.filename());
  EXPECT_EQ(namen, (std::vector<std::string>{"bild.mp4", "bild-2.mp4", "bild-2.ab", "bild-3.mp4", "bild-10.mp4",
                                             "bild-kind.log"}));
  EXPECT_EQ(bild_dateien(o / "fehlt" / "bild.mp4").size(), 0u);
}

TEST(IstDatei, OnlyNonEmptyRegularFiles) {
  const fs::path o = testing::fresh_directory("ist");
  testing::write_file(o / "voll", "x");
  testing::write_file(o / "leer", "");
  EXPECT_TRUE(ist_datei(o / "voll"));
  EXPECT_FALSE(ist_datei(o / "leer"));
  EXPECT_FALSE(ist_datei(o));
  EXPECT_FALSE(ist_datei(o / "fehlt"));
  EXPECT_FALSE(ist_datei(""));
}

}  // namespace
}  // namespace quorvel::sitzung
