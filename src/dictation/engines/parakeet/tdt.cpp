#include "dictation/engines/parakeet/tdt.h"

#include <algorithm>
#include <stdexcept>

namespace quorvel::parakeet {

namespace {

int argmax(std::span<const float> werte) {
  return static_cast<int>(std::max_element(werte.begin(), werte.end()) - werte.begin());
}

}  // namespace

std::vector<int> tdt_greedy(std::size_t frames, const TdtRegeln& regeln,
                            const std::function<Gelenk(std::size_t, int)>& schritt,
                            const std::function<void()>& annehmen) {
  const auto v = static_cast<std::size_t>(regeln.vokabular);
  std::vector<int> tokens;
  int letzter = regeln.blank;
  int ausgegeben = 0;
  for (std::size_t t = 0; t < frames;) {
    Gelenk g = schritt(t, letzter);
    if (g.werte.size() != v + regeln.dauern.size()) {
      throw std::runtime_error("Das Verbundnetz der zweiten Spracherkennung liefert " +
                               std::to_string(g.werte.size()) + " Werte statt " +
                               std::to_string(v + regeln.dauern.size()) + ".");
    }
    std::span<const float> alle(g.werte);
    int token = argmax(alle.first(v));
    int dauer = regeln.dauern[static_cast<std::size_t>(argmax(alle.subspan(v)))];
    if (token != regeln.blank) {
      annehmen();
      tokens.push_back(token);
      letzter = token;
      ++ausgegeben;
    }
    if (dauer > 0) {
      t += static_cast<std::size_t>(dauer);
      ausgegeben = 0;
    } else if (token == regeln.blank || ausgegeben >= regeln.hoechstens_je_schritt) {
      ++t;
      ausgegeben = 0;
    }
  }
  return tokens;
}

std::string tokens_zu_text(const std::vector<int>& tokens, const std::vector<std::string>& vokabeln) {
  static const std::string wortanfang = "\xE2\x96\x81";  // U+2581
  std::string text;
  for (int t : tokens) {
    if (t < 0 || static_cast<std::size_t>(t) >= vokabeln.size()) {
      continue;
    }
    std::string stueck = vokabeln[static_cast<std::size_t>(t)];
    for (auto p = stueck.find(wortanfang); p != std::string::npos; p = stueck.find(wortanfang, p + 1)) {
      stueck.replace(p, wortanfang.size(), " ");
    }
    text += stueck;
  }
  return text;
}

}  // namespace quorvel::parakeet
