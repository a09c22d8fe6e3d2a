#include "notes/sprachnotizen/dienst/weg.h"

#include <utility>
#include <vector>

namespace quorvel::sprachnotizen::dienst {

std::shared_ptr<Erkenner> Weg::klein() {
  auto w = q_.weck ? q_.weck() : nullptr;
  if (!w) return nullptr;
  try {
    return w->laeuft() ? w : nullptr;
  } catch (const std::exception&) {
    return nullptr;
  }
}

bool Weg::moeglich() {
  if (q_.groq && q_.groq()) return true;
  if (q_.haupt && q_.haupt()) return true;
  return klein() != nullptr;
}

erkennung::Erkennung Weg::transkribieren(std::span<const float> audio, const std::string& sprache) {
  std::vector<std::string> fehler;
  const std::pair<const char*, std::function<std::shared_ptr<erkennung::Transkribierer>()>> arten[] = {
      {"groq", [&] { return q_.groq ? q_.groq() : nullptr; }},
      {"haupt", [&]() -> std::shared_ptr<erkennung::Transkribierer> { return q_.haupt ? q_.haupt() : nullptr; }},
      {"klein", [&]() -> std::shared_ptr<erkennung::Transkribierer> { return klein(); }},
  };
  for (const auto& [art, holen] : arten) {
    auto erkenner = holen();
    if (!erkenner) continue;
    try {
      auto e = erkenner->transkribieren(audio, sprache);
      letzte_ = art;
      return e;
    } catch (const erkennung::ErkennungFehler& f) {
      fehler.push_back(std::string(art) + ": " + f.what());
    }
  }
  if (fehler.empty()) throw erkennung::ErkennungFehler("Die Erkennung startet noch");
  std::string text;
  for (const auto& f : fehler) text += (text.empty() ? "" : "; ") + f;
  throw erkennung::ErkennungFehler(text);
}

}  // namespace quorvel::sprachnotizen::dienst
