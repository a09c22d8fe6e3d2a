#pragma once

#include "dictation/guards/speech_guard/tonprobe.h"

#include <string_view>

namespace quorvel::testing {

// A measured probe whose sound map is written as S (sound) and Q (quiet).
inline speech_guard::Tonprobe probe_mit_karte(std::string_view karte, double gesamt_s,
                                              double klick_s = 0.0) {
  speech_guard::Tonprobe p;
  p.grund_gemessen = true;
  p.grund_quelle = "Stueck";
  p.gesamt_s = gesamt_s;
  p.klick_s = klick_s;
  p.ton_bloecke.emplace();
  double voiced = 0.0;
  for (char c : karte) {
    p.ton_bloecke->push_back(c == 'S');
    if (c == 'S') voiced += 0.05;
  }
  p.stimmhaft_s = voiced;
  p.grund_pegel = 0.002;
  p.ton_schwelle = 0.0032;
  p.ende_unsichtbar = false;
  return p;
}

inline speech_guard::Tonprobe probe_mit_stimmzeit(double stimmhaft_s) {
  speech_guard::Tonprobe p;
  p.grund_gemessen = true;
  p.grund_quelle = "Stueck";
  p.stimmhaft_s = stimmhaft_s;
  p.gesamt_s = 2.4;
  p.endstille_s = 1.2;
  p.grund_pegel = 0.002;
  p.ton_schwelle = 0.0032;
  return p;
}

}  // namespace quorvel::testing
