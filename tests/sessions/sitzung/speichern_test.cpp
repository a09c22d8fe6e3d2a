#include "sessions/sitzung/speichern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>

#include "data_folders.h"
#include "sessions/audio/sitzung_spieler/wav_lesen.h"
#include "sessions/audio/sitzung_ton/pegel.h"
#include "sessions/roh_lager.h"
#include "sessions/sitzung/ordner.h"
#include "sessions/sitzung/ordner_sperre.h"
#include "sessions/sitzung_bibliothek/bibliothek.h"
#include "test_files.h"

namespace quorvel::sitzung {
namespace {
namespace fs = std::filesystem;
using nlohmann::ordered_json;

constexpr std::int64_t N = 150'000;  // frames per track: several chunks of the pass

sitzung_spieler::TonKopf kopf_von(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return sitzung_spieler::lies_kopf(f);
}

std::vector<std::string> dateien(const fs::path& ordner) {
  std::vector<std::string> n;
  for (const auto& e : fs::directory_iterator(ordner)) n.push_back(e.path().filename().string());
  std::sort(n.begin(), n.end());
  return n;
}

// An M4A writer that keeps the floats it is given, published by fertig.
class FalschesM4a : public MischZiel {
 public:
  explicit FalschesM4a(fs::path p) : pfad_(std::move(p)), teil_(pfad_.string() + ".teil.m4a") {
    testing::write_file(teil_, "");
  }
  void schreibe(std::span<const float> b) override {
    std::ofstream(teil_, std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size() * sizeof(float)));
  }
  void fertig() override { fs::rename(teil_, pfad_); }
  void verwirf() override {
    std::error_code ec;
    fs::remove(teil_, ec);
  }
  int kbit() const override { return 96; }

 private:
  fs::path pfad_, teil_;
};

class Speichern : public ::testing::Test {
 protected:
  fs::path ordner = testing::fresh_directory("speichern") / "00112233445566778899aabbccddeeff";
  fs::path ziel = testing::fresh_directory("speichern-ziel");
  ordered_json kopf;
  std::vector<double> fortschritt;

  void SetUp() override {
    sitzung_ton::PegelZaehler zaehler;
    for (const auto& [name, k] : {std::pair{SPUR_MIKRO, 1}, std::pair{SPUR_DESKTOP, 2}}) {
      roh_lager::RohLager l(ordner / name, "konto", {48000 * k, true});
      std::vector<float> x(static_cast<std::size_t>(N * k));
      for (std::size_t i = 0; i < x.size(); ++i) x[i] = 0.3f * std::sin(0.01f * static_cast<float>(i) * (k + 1));
      l.append(x);
      if (k == 1) zaehler.nimm(x);
      l.close();
    }
    kopf = {{"mikro_pegel", zaehler.stand()},
            {"zustand", "aufgenommen"},
            {"spuren", {"mikro", "desktop"}},
            {"begonnen", "2024-05-01T14:30:59+02:00"},
            {"aufnahme_rate", 48000},
            {"kanaele", {{"mikro", 1}, {"desktop", 2}}},
            {"erkennung_rahmen", 0}};
    schreibe_angaben(ordner, kopf);
  }
  SpeicherOptionen optionen(std::string qualitaet = "beste") {
    SpeicherOptionen o;
    o.qualitaet = std::move(qualitaet);
    o.fortschritt = [this](double x) { fortschritt.push_back(x); };
    o.prozessoren = 4;
    return o;
  }
};

TEST(SitzungsName, StemAndFreeNames) {
  EXPECT_EQ(stamm_von("2024-05-01T14:30:59+02:00"), "Sitzung 2024-05-01 14-30");
  EXPECT_EQ(stamm_von("2024-05-01T23:59:00-05:00"), "Sitzung 2024-05-01 23-59");  // its own offset, not UTC
  for (const char* kaputt : {"", "gestern", "2024-13-01T14:30:59+02:00"})
    EXPECT_TRUE(std::regex_match(stamm_von(kaputt), std::regex("Sitzung \\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d")));

  const std::string S = "Sitzung 2024-05-01 14-30";
  struct Fall {
    std::vector<std::string> da;
    std::string endung, erwartet;
  } faelle[] = {
      {{}, ".wav", S + ".wav"},
      {{S + ".m4a"}, ".wav", S + " (2).wav"},
      {{S + ".wav"}, ".m4a", S + " (2).m4a"},
      {{S + ".mp4"}, ".wav", S + ".wav"},
      {{S + ".wav", S + " (2).wav"}, ".wav", S + " (3).wav"},
  };
  for (const auto& f : faelle) {
    const fs::path o = testing::fresh_directory("namen");
    for (const auto& d : f.da) testing::write_file(o / d, "x");
    EXPECT_EQ(freier_name(o, S, f.endung), o / f.erwartet);
  }
}

TEST_F(Speichern, AWavSaveWritesTheUserFileTheRecognitionFileAndTheHeader) {
  const fs::path pfad = speichere(ordner, "konto", ziel, optionen());
  EXPECT_EQ(pfad, ziel / "Sitzung 2024-05-01 14-30.wav");
  const auto k = kopf_von(pfad);
  EXPECT_EQ(k.rate, 48000);
  EXPECT_EQ(k.kanaele, 2);
  EXPECT_EQ(k.bits, 24);
  EXPECT_EQ(k.rahmen, N);
  const auto e = kopf_von(ordner / ERKENNUNG_DATEI);
  EXPECT_EQ(e.rate, 16000);
  EXPECT_EQ(e.kanaele, 2);
  EXPECT_EQ(e.rahmen, N / 3);
  const auto a = lies_angaben(ordner);
  EXPECT_EQ(a["datei"], pfad.string());
  EXPECT_EQ(a["ziel_pfad"], pfad.string());
  EXPECT_EQ(a["abtastpunkte"], N);
  EXPECT_EQ(a["dauer_s"], 3.125);
  EXPECT_EQ(a["erkennung_rahmen"], N / 3);
  EXPECT_EQ(a["ton_format"], "wav24");
  EXPECT_EQ(a["ton_kbit"], 0);
  EXPECT_EQ(a["qualitaet"], "beste");
  EXPECT_EQ(a["qualitaet_rueckfall"], "");
  EXPECT_EQ(a["video"], "");
  EXPECT_EQ(a["zustand"], "aufgenommen");
  EXPECT_GE(a["mikro_anhebung_db"].get<double>(), 0.0);
  ASSERT_FALSE(fortschritt.empty());
  EXPECT_GT(fortschritt.front(), 0.1);  // the stored level counts spare the measuring pass
  EXPECT_EQ(fortschritt.back(), 1.0);
  EXPECT_EQ(dateien(ziel), std::vector<std::string>{pfad.filename().string()});
}

TEST_F(Speichern, OneAndFourThreadsWriteTheSameBytes) {
  auto o = optionen();
  o.prozessoren = 1;
  const auto eins = testing::read_file(speichere(ordner, "konto", ziel, o));
  const auto erkennung = testing::read_file(ordner / ERKENNUNG_DATEI);
  fs::remove(ordner / ERKENNUNG_DATEI);
  o.prozessoren = 4;
  EXPECT_EQ(testing::read_file(speichere(ordner, "konto", ziel, o)), eins);
  EXPECT_EQ(testing::read_file(ordner / ERKENNUNG_DATEI), erkennung);
}

TEST_F(Speichern, CompactRoutesFallBackToAWav) {
  struct Fall {
    bool mit_aac;
    int prozessoren;
    std::vector<std::string> wege;
  } faelle[] = {
      {true, 4, {"Media Foundation", "Media Foundation, ein Faden"}},
      {true, 1, {"Media Foundation"}},
      {false, 4, {"Media Foundation", "Media Foundation, ein Faden", "FFmpeg"}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.wege.size());
    fs::remove_all(ziel);
    schreibe_angaben(ordner, kopf);
    int versuche = 0;
    auto o = optionen("kompakt");
    o.prozessoren = f.prozessoren;
    if (f.mit_aac) {
      o.aac = [&](const fs::path&, int, int) -> std::unique_ptr<MischZiel> {
        ++versuche;
        throw std::runtime_error("kein Encoder");
      };
    }
    const fs::path pfad = speichere(ordner, "konto", ziel, o);
    EXPECT_EQ(pfad.extension(), ".wav");
    const auto a = lies_angaben(ordner);
    EXPECT_EQ(a["ton_format"], "wav24");
    EXPECT_EQ(a["qualitaet"], "kompakt");
    EXPECT_EQ(a["ziel_pfad"], pfad.string());
    const std::string rueckfall = a["qualitaet_rueckfall"];
    EXPECT_LE(rueckfall.size(), 400U);
    for (const auto& w : f.wege) EXPECT_NE(rueckfall.find(w + ": "), std::string::npos) << rueckfall;
    EXPECT_EQ(rueckfall.rfind("Media Foundation: ", 0), 0U) << rueckfall;
    EXPECT_EQ(std::count(rueckfall.begin(), rueckfall.end(), ';'), static_cast<long>(f.wege.size() - 1)) << rueckfall;
    if (f.mit_aac) {
      EXPECT_EQ(versuche, static_cast<int>(f.wege.size()));
    }
    EXPECT_EQ(dateien(ziel), std::vector<std::string>{pfad.filename().string()});
  }
}

TEST_F(Speichern, AWorkingM4aWriterGivesTheCompactFile) {
  auto o = optionen("kompakt");
  o.aac = [](const fs::path& p, int rate, int kanaele) {
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(kanaele, 2);
    return std::make_unique<FalschesM4a>(p);
  };
  const fs::path pfad = speichere(ordner, "konto", ziel, o);
  EXPECT_EQ(pfad, ziel / "Sitzung 2024-05-01 14-30.m4a");
  EXPECT_EQ(fs::file_size(pfad), static_cast<std::uintmax_t>(N * 2 * sizeof(float)));
  const auto a = lies_angaben(ordner);
  EXPECT_EQ(a["ton_format"], "m4a");
  EXPECT_EQ(a["ton_kbit"], 96);
  EXPECT_EQ(a["qualitaet_rueckfall"], "");
}

TEST_F(Speichern, ACancelLeavesNoFileAndTriesNoOtherRoute) {
  for (const char* qualitaet : {"beste", "kompakt"}) {
    SCOPED_TRACE(qualitaet);
    fs::remove_all(ziel);
    schreibe_angaben(ordner, kopf);
    int fragen = 0, versuche = 0;
    auto o = optionen(qualitaet);
    o.abbruch = [&] { return ++fragen > 0; };
    o.aac = [&](const fs::path& p, int, int) {
      ++versuche;
      return std::make_unique<FalschesM4a>(p);
    };
    EXPECT_THROW(speichere(ordner, "konto", ziel, o), sitzung_ton::SpeichernAbgebrochen);
    EXPECT_TRUE(dateien(ziel).empty());
    EXPECT_FALSE(fs::exists(ordner / ERKENNUNG_DATEI));
    EXPECT_FALSE(fs::exists(ordner / VIDEO_TON));
    EXPECT_EQ(versuche, std::string(qualitaet) == "kompakt" ? 1 : 0);
    const auto a = lies_angaben(ordner);
    EXPECT_FALSE(a.contains("datei"));
    EXPECT_TRUE(a.contains("ziel_pfad"));  // the name was taken before any audio
  }
}

TEST_F(Speichern, AnInterruptedSessionIsMeasuredAgainAndEndsRecorded) {
  kopf["zustand"] = "laeuft";
  schreibe_angaben(ordner, kopf);
  speichere(ordner, "konto", ziel, optionen());
  EXPECT_LE(fortschritt.front(), 0.1);  // the stored counts are not trusted
  EXPECT_EQ(lies_angaben(ordner)["zustand"], "aufgenommen");
}

TEST_F(Speichern, AWholeLiveRecognitionFileIsKeptAndAnyOtherRewritten) {
  const std::size_t ganz = sitzung_ton::wav_kopf(2, 16000, N / 3, 16).size() + (N / 3) * 2 * 2;
  struct Fall {
    std::size_t groesse;
    const char* zustand;
    bool bleibt;
  } faelle[] = {{ganz, "aufgenommen", true}, {ganz + 1, "aufgenommen", false}, {ganz - 1, "aufgenommen", false},
                {ganz, "pause", false}};
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.groesse);
    kopf["erkennung_rahmen"] = N / 3;
    kopf["zustand"] = f.zustand;
    schreibe_angaben(ordner, kopf);
    testing::write_file(ordner / ERKENNUNG_DATEI, std::string(f.groesse, 'm'));
    speichere(ordner, "konto", ziel, optionen());
    EXPECT_EQ(testing::read_file(ordner / ERKENNUNG_DATEI) == std::string(f.groesse, 'm'), f.bleibt);
    EXPECT_EQ(lies_angaben(ordner)["erkennung_rahmen"], N / 3);
  }
}

TEST_F(Speichern, ASecondSaveTakesItsEarlierNameAndItsVideo) {
  std::vector<bool> eigen;
  auto o = optionen();
  o.bild.stuecke = [](const fs::path& b) { return std::vector<fs::path>{b}; };
  o.bild.befund = [](const fs::path&) { return std::string(); };
  o.bild.lege_video = [&](const fs::path&, const fs::path& ton, const fs::path& neben, bool e) {
    EXPECT_EQ(kopf_von(ton).rahmen, N);
    eigen.push_back(e);
    return fs::path(neben).replace_extension(".mp4");
  };
  const fs::path erst = speichere(ordner, "konto", ziel, o);
  const fs::path zweit = speichere(ordner, "konto", ziel, o);
  EXPECT_EQ(zweit, erst);
  EXPECT_EQ(eigen, (std::vector<bool>{false, true}));
  EXPECT_FALSE(fs::exists(ordner / VIDEO_TON));
  EXPECT_EQ(lies_angaben(ordner)["video"], fs::path(erst).replace_extension(".mp4").string());
  // another folder: a new name there, and the video is nobody's own
  speichere(ordner, "konto", ziel / "anders", o);
  EXPECT_EQ(eigen.back(), false);
}

TEST_F(Speichern, VideoFindingsEndUpInTheHeaderAndNeverStopTheAudio) {
  struct Fall {
    const char* name;
    std::vector<std::string> befunde;  // one per piece
    bool wirft;
    ordered_json gewaehlt;
    std::string bild_fehler_vorher, bild_fehler, video;
  } faelle[] = {
      {"zweites brauchbar", {"ohne Index (abgerissen)", ""}, false, 1, "", "", "x.mp4"},
      {"keins brauchbar", {"ohne Index (abgerissen)", "leer"}, false, 1, "", "ohne Index (abgerissen)", ""},
      {"vereinen wirft", {""}, true, 1, "", "vereinen: Laufzeitfehler", ""},
      {"keine Bilddatei", {}, false, 1, "", "keine Bilddatei", ""},
      {"frueherer Grund bleibt", {}, false, "HDMI", "gestartet nicht", "gestartet nicht", ""},
      {"kein Bild gewaehlt", {}, false, "", "", "", ""},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    kopf["bild_gewaehlt"] = f.gewaehlt;
    kopf["bild_fehler"] = f.bild_fehler_vorher;
    schreibe_angaben(ordner, kopf);
    auto o = optionen();
    o.bild.stuecke = [&](const fs::path& b) {
      std::vector<fs::path> s;
      for (std::size_t i = 0; i < f.befunde.size(); ++i) s.push_back(b.parent_path() / std::to_string(i));
      return s;
    };
    o.bild.befund = [&](const fs::path& s) { return f.befunde.at(std::stoul(s.filename().string())); };
    o.bild.lege_video = [&](const fs::path&, const fs::path&, const fs::path&, bool) -> fs::path {
      if (f.wirft) throw std::runtime_error("ffmpeg");
      return "x.mp4";
    };
    const fs::path pfad = speichere(ordner, "konto", ziel, o);
    EXPECT_TRUE(fs::exists(pfad));
    const auto a = lies_angaben(ordner);
    EXPECT_EQ(a["bild_fehler"], f.bild_fehler);
    EXPECT_EQ(a["video"], f.video);
    EXPECT_FALSE(fs::exists(ordner / VIDEO_TON));
  }
}

TEST_F(Speichern, ACutOffPieceOnDiskIsFoundWithoutHooks) {
  testing::write_file(ordner / BILD_DATEI, std::string("\0\0\0\x10", 4) + "ftypisom" + std::string(4, '\0') +
                                               std::string("\0\0\0\0", 4) + "mdat" + std::string(64, '\0'));
  const fs::path pfad = speichere(ordner, "konto", ziel, optionen());
  EXPECT_TRUE(fs::exists(pfad));
  EXPECT_EQ(lies_angaben(ordner)["bild_fehler"], "ohne Index (abgerissen)");
  EXPECT_TRUE(fs::exists(ordner / BILD_DATEI));
}

TEST_F(Speichern, RefusesARecordingFolderAndForeignTracks) {
  {
    const OrdnerSperre aufnahme(ordner);
    EXPECT_THROW(speichere(ordner, "konto", ziel, optionen()), OrdnerBelegt);
  }
  EXPECT_THROW(speichere(ordner, "anderes konto", ziel, optionen()), audio::SpeicherFehler);
  EXPECT_TRUE(dateien(ziel).empty());
  EXPECT_FALSE(lies_angaben(ordner).contains("ziel_pfad"));
}

// Saving reads the header once and writes it back whole at its end, so it
// keeps the folder for its whole length: a title set meanwhile is refused
// (the caller can say so and try again) rather than silently overwritten by
// the save's last write. Once the save is done, the title goes in and stays.
TEST_F(Speichern, AnotherHeaderWriterDuringTheSaveIsRefusedNotLost) {
  auto o = optionen();
  bool versucht = false;
  o.fortschritt = [&](double) {
    if (versucht) return;
    versucht = true;
    EXPECT_THROW(sitzung_bibliothek::setze_titel(ordner, "Besprechung", 0.0), OrdnerBelegt);
  };
  const fs::path pfad = speichere(ordner, "konto", ziel, o);
  EXPECT_TRUE(versucht);
  EXPECT_FALSE(lies_angaben(ordner).contains("titel"));
  EXPECT_EQ(sitzung_bibliothek::setze_titel(ordner, "Besprechung", 0.0), "Besprechung");
  const auto a = lies_angaben(ordner);
  EXPECT_EQ(a["titel"], "Besprechung");
  EXPECT_EQ(a["datei"], pfad.string());
}

}  // namespace
}  // namespace quorvel::sitzung
