#include "app/diktat/erkennung.h"

#include <fmt/format.h>

#include <algorithm>

#include "app/verdrahtung/app_log.h"
#include "app/engines/engines.h"
#include "app/start/fehler.h"
#include "core/text/utf8_text.h"
#include "dictation/guards/loopguard.h"

namespace quorvel::diktat {
namespace {

constexpr double ABTASTRATE = 16000.0;

void schleifen_log(std::string_view marke, std::string_view text) {
  verdrahtung::log_zeile("schleife", std::string(marke) + std::string(text));
}

recogniser::Ergebnis einmal(const Erkennungsstand& state, std::span<const float> audio,
                            const recogniser::Aufruf& aufruf) {
  auto engine = state.engine();
  if (!engine) throw KeineEngine();
  return recogniser::erkenne_einmal(*engine, audio, aufruf);
}

double sekunden_seit(platform::Clock& uhr, platform::Micros start) {
  return std::chrono::duration<double>(uhr.now() - start).count();
}

Erkannt als_erkannt(recogniser::Ergebnis&& e, double basis) {
  return {std::move(e.text), std::move(e.language), basis, std::move(e.segmente)};
}

}  // namespace

void merke_neuversuche(Erkennungsstand& state, int versuche) noexcept {
  try {
    state.neuversuche_dazu(std::max(versuche, 0));
  } catch (...) {
  }
}

Erkannt erkenne(Erkennungsstand& state, std::span<const float> audio, const std::string& language,
                const Erkennungswunsch& wunsch) {
  auto& uhr = state.uhr();
  recogniser::Aufruf aufruf{language, wunsch.initial_prompt, wunsch.vad, wunsch.beam_size, 0.0, std::nullopt};
  const auto start = uhr.now();
  auto erstes = einmal(state, audio, aufruf);
  const double basis = sekunden_seit(uhr, start);
  if (!loopguard::verdacht(erstes.text)) return als_erkannt(std::move(erstes), basis);

  if (auto engine = state.engine(); engine && app_engines::rechnet_ohne_temperatur(engine->kind())) {
    schleifen_log(wunsch.marke, "kein Neuversuch (zweite Erkennung rechnet ohne Temperatur/Beam)");
    return als_erkannt(std::move(erstes), basis);
  }

  const double audio_s = static_cast<double>(audio.size()) / ABTASTRATE;
  std::size_t bestes_mass = loopguard::schleifenmass(erstes.text);
  recogniser::Ergebnis bestes = std::move(erstes);
  int versuche = 0;
  const double deckel = std::min(NEUVERSUCH_MAX_S, std::max(audio_s, 1.0));
  double summe = basis;

  for (const auto& plan : NEUVERSUCHE) {
    if (summe >= deckel) {
      schleifen_log(wunsch.marke, fmt::format("kein Neuversuch (Gesamtdeckel: {:.1f}s von {:.1f}s verbraucht)",
                                              summe, deckel));
      break;
    }
    if (audio_s > 0 && basis > audio_s * NEUVERSUCH_ZEITFAKTOR) {
      schleifen_log(wunsch.marke,
                    fmt::format("kein Neuversuch (zu langsam: {:.1f}s auf {:.1f}s Audio)", basis, audio_s));
      break;
    }
    ++versuche;
    recogniser::Aufruf neu{language, plan.mit_prompt ? wunsch.initial_prompt : std::nullopt, wunsch.vad,
                           plan.beam.value_or(wunsch.beam_size), plan.temperatur, std::nullopt};
    const auto t0 = uhr.now();
    recogniser::Ergebnis kandidat;
    try {
      kandidat = einmal(state, audio, neu);
    } catch (...) {
      summe += sekunden_seit(uhr, t0);
      schleifen_log(wunsch.marke, "Neuversuch fehlgeschlagen: " + start::beschreibe(std::current_exception()).art);
      break;
    }
    summe += sekunden_seit(uhr, t0);
    if (text::strip_utf8(kandidat.text).empty()) continue;
    if (!loopguard::verdacht(kandidat.text)) {
      schleifen_log(wunsch.marke,
                    fmt::format("geloest bei Temperatur {} (Versuch {})", plan.temperatur, versuche));
      merke_neuversuche(state, versuche);
      return als_erkannt(std::move(kandidat), basis);
    }
    if (const auto mass = loopguard::schleifenmass(kandidat.text); mass < bestes_mass) {
      bestes_mass = mass;
      bestes = std::move(kandidat);
    }
  }
  schleifen_log(wunsch.marke,
                fmt::format("Verdacht blieb nach {} Neuversuch(en), Restmass {}", versuche, bestes_mass));
  merke_neuversuche(state, versuche);
  return als_erkannt(std::move(bestes), basis);
}

std::string entschleifen(const std::string& text, std::string_view marke) {
  if (text.empty()) return text;
  auto [gefaltet, protokoll] = loopguard::falte(text);
  if (!protokoll.empty()) schleifen_log(marke, fmt::format("gefaltet: {} Muster", protokoll.size()));
  return gefaltet;
}

std::optional<speech_guard::Segmente> fuer_den_filter(const recogniser::Segmente& segmente) {
  if (!segmente) return std::nullopt;
  speech_guard::Segmente aus;
  aus.reserve(segmente->size());
  for (const auto& s : *segmente) aus.push_back({s.start, s.end, s.text});
  return aus;
}

}  // namespace quorvel::diktat
