#pragma once

#include "files/konverter/ziele_tonwerk/dienste.h"
#include "files/konverter/ziele_tonwerk/ziele_tonwerk.h"

#include <gtest/gtest.h>

#include <vector>

// A workshop seam whose presence checks and plans the test sets, and which
// records what the re-encoder was asked; put back when the test ends.
namespace quorvel::testing::tonwerk {

namespace zt = konverter::ziele_tonwerk;

struct Attrappe {
  bool ocr = false, stimme = false, vad = false, de_en = false, en_de = false;
  bool mit_plan = true;
  std::vector<zt::Transkodiere> laeufe;
  std::vector<zt::Stil> stile;
  std::vector<std::vector<zt::Cue>> cues;
  int srt_gelesen = 0;

  Attrappe() { zt::dienste_setzen(dienste()); }
  ~Attrappe() {
    zt::dienste_setzen(std::nullopt);
    zt::transkribiere_setzen(std::nullopt);
  }
  // After changing a flag.
  void setzen() { zt::dienste_setzen(dienste()); }

  zt::TonwerkDienste dienste() {
    auto d = zt::standard_dienste();
    d.ocr_da = [this] { return ocr; };
    d.stimme_da = [this] { return stimme; };
    d.vad_da = [this] { return vad; };
    d.uebersetzer_da = [this](const std::string& v, const std::string& n) {
      return (v == "de" && n == "en" && de_en) || (v == "en" && n == "de" && en_de);
    };
    const auto echt = d.plan_fuer;
    d.plan_fuer = [this, echt](const konverter::erkennung::Erkannt& e, const konverter::ziele::Faehigkeiten& f,
                               const konverter::ziele::Optionen& o, bool b) -> std::optional<zt::Plan> {
      if (!mit_plan) return std::nullopt;
      return echt(e, f, o, b);
    };
    d.lese_srt = [this](const std::filesystem::path& p) {
      ++srt_gelesen;
      return zt::lese_srt(p);
    };
    d.untertitel_maler = [this](const std::vector<zt::Cue>& c, int, int, const zt::Stil& s) -> zt::BildHaken {
      cues.push_back(c);
      stile.push_back(s);
      return [](std::uint8_t*, int, int, int, double) {};
    };
    d.transkodiere = [this](const zt::Transkodiere& t) { laeufe.push_back(t); };
    return d;
  }
};

// Every encoder this build knows.
inline konverter::ziele::Faehigkeiten alle_encoder() {
  konverter::ziele::Faehigkeiten f;
  f.h264 = "libx264";
  f.mpeg4 = f.vp9 = f.aac = f.opus = f.mp3 = f.flac = f.pcm = f.av_da = true;
  return f;
}

}  // namespace quorvel::testing::tonwerk
