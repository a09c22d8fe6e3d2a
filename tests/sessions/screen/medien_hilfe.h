#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/media/media.h"
#include "sessions/screen/bild_aufnahme_daza/faden.h"
#include "sessions/screen/bild_aufnahme_daza/schreiber.h"

// A capture thread's set-up, a folder of the test's own and the media the
// tests make at run time with the writers under test.
namespace quorvel::bild_aufnahme_daza::testhilfe {

class MedienTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string muster = (std::filesystem::temp_directory_path() / "quorvel-medien-XXXXXX").string();
    ASSERT_NE(mkdtemp(muster.data()), nullptr);
    ordner = muster;
    marke = beginne();
  }
  void TearDown() override {
    platform::media::set_simulation(nullptr);
    beende(marke);
    std::filesystem::remove_all(ordner);
  }
  std::filesystem::path datei(const std::string& name) const { return ordner / name; }

  // A simulation installed for the rest of the test.
  std::shared_ptr<platform::media::Simulation> simuliere() {
    auto s = std::make_shared<platform::media::Simulation>();
    platform::media::set_simulation(s);
    return s;
  }

  std::filesystem::path ordner;
  Marke marke;
};

// One BGRA colour over the whole frame.
inline Schreiber::Maler farbe(std::uint8_t b, std::uint8_t g, std::uint8_t r, int breite, int hoehe) {
  return [=](std::uint8_t* p, int schritt) {
    for (int y = 0; y < hoehe; ++y) {
      for (int x = 0; x < breite; ++x) {
        std::uint8_t* px = p + y * schritt + x * 4;
        px[0] = b, px[1] = g, px[2] = r, px[3] = 255;
      }
    }
  };
}

// `bilder` grey frames at `bildrate` from time 0, software encoder, memory.
inline void video(const std::filesystem::path& pfad, int bilder, int bildrate = 10, int breite = 64, int hoehe = 48,
                  bool fragmentiert = false) {
  SchreiberWahl wahl;
  wahl.hardware = false;
  wahl.fragmentiert = fragmentiert;
  Schreiber s = oeffne_schreiber(pfad, breite, hoehe, bildrate, wahl);
  const std::int64_t schritt = 10'000'000 / bildrate;
  for (int i = 0; i < bilder; ++i) s.schreibe(i * schritt, schritt, farbe(128, 128, 128, breite, hoehe));
  s.schliesse();
  s.frei();
}

inline void le16(std::string& s, std::uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}
inline void le32(std::string& s, std::uint32_t v) {
  le16(s, static_cast<std::uint16_t>(v & 0xFFFF));
  le16(s, static_cast<std::uint16_t>(v >> 16));
}

// A `fmt ` body of 16 bytes.
inline std::string fmt_koerper(int kanaele, int rate, int bits, int block = 0) {
  std::string k;
  le16(k, 1);
  le16(k, static_cast<std::uint16_t>(kanaele));
  le32(k, static_cast<std::uint32_t>(rate));
  le32(k, static_cast<std::uint32_t>(rate * kanaele * bits / 8));
  le16(k, static_cast<std::uint16_t>(block ? block : kanaele * bits / 8));
  le16(k, static_cast<std::uint16_t>(bits));
  return k;
}

inline std::string stueck(const std::string& id, const std::string& koerper, std::uint32_t groesse) {
  std::string s = id;
  le32(s, groesse);
  return s + koerper;
}

// A plain 16-bit RIFF WAV of the samples.
inline std::string wav(int kanaele, int rate, const std::vector<std::int16_t>& proben) {
  std::string daten;
  for (const auto p : proben) le16(daten, static_cast<std::uint16_t>(p));
  std::string inhalt = "WAVE" + stueck("fmt ", fmt_koerper(kanaele, rate, 16), 16) +
                       stueck("data", daten, static_cast<std::uint32_t>(daten.size()));
  std::string s = "RIFF";
  le32(s, static_cast<std::uint32_t>(inhalt.size()));
  return s + inhalt;
}

}  // namespace quorvel::bild_aufnahme_daza::testhilfe
