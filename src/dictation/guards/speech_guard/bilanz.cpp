#include "dictation/guards/speech_guard/bilanz.h"

#include "core/text/chars.h"
#include "dictation/guards/speech_guard/floskeln.h"
#include "dictation/guards/speech_guard/protokoll.h"

#include <fmt/format.h>

#include <array>
#include <cmath>

namespace quorvel::speech_guard {
namespace {

constexpr std::array<std::pair<char32_t, char32_t>, 7> CJK_BEREICHE{{
    {0x3000, 0x303F}, {0x3040, 0x30FF}, {0x3130, 0x318F}, {0x4E00, 0x9FFF},
    {0xAC00, 0xD7AF}, {0xF900, 0xFAFF}, {0xFF00, 0xFF65},
}};

std::size_t trimmed_size(std::u32string_view text) { return text::strip(text).size(); }

void log_ohne_grund(std::u32string_view text, const Tonprobe& probe) {
  _melde(fmt::format(
      "Bilanz ohne Grund: keine Endstille in dieser Aufnahme ({:.2f} s), der Raumpegel ist nicht "
      "zu messen. {} Zeichen bleiben stehen.",
      probe.gesamt_s, trimmed_size(text)));
}

void log_strich(std::u32string_view text, std::u32string_view rest, double stimm,
                const Tonprobe& probe) {
  const std::string boden =
      probe.verschluckt ? " - auf dem Boden, der Raum verschluckt eine leisere Stimme" : "";
  const std::string quelle = probe.grund_quelle.empty() ? "Aufnahme" : probe.grund_quelle;
  _melde(fmt::format(
      "Bilanz strich {} von {} Zeichen: stimmhaft {:.2f} s, erlaubt {} Zeichen (Ton {:.2f} s, "
      "Endstille {:.2f} s, Grund {:.4f} aus der {}, Tonschwelle {:.4f}{}). Weg: {}",
      trimmed_size(text) - trimmed_size(rest), trimmed_size(text), stimm,
      static_cast<long long>(stimm * ZEICHEN_JE_STIMMHAFTER_SEKUNDE), probe.gesamt_s,
      probe.endstille_s, probe.grund_pegel.value_or(0.0), quelle, probe.ton_schwelle.value_or(0.0),
      boden, _protokoll_laenge(text.substr(std::min(rest.size(), text.size())))));
}

}  // namespace

bool ist_cjk(char32_t zeichen) {
  for (const auto& [a, b] : CJK_BEREICHE) {
    if (a <= zeichen && zeichen <= b) return true;
  }
  return false;
}

double langsamstes_tempo(std::u32string_view text) {
  std::size_t zeichen = 0;
  std::size_t cjk = 0;
  for (char32_t c : text) {
    if (text::is_space(c)) continue;
    ++zeichen;
    if (ist_cjk(c)) ++cjk;
  }
  return 2 * cjk > zeichen ? LANGSAMSTE_ZEICHEN_CJK : LANGSAMSTE_ZEICHEN_JE_STIMMHAFTER_SEKUNDE;
}

bool _passt_in_die_zeit(std::u32string_view text, double stimmhaft_s, double grenze) {
  return static_cast<double>(trimmed_size(text)) <= stimmhaft_s * grenze;
}

bool _passt_in_die_stimmzeit(std::u32string_view text, double stimmhaft_s) {
  return _passt_in_die_zeit(text, stimmhaft_s, ZEICHEN_JE_STIMMHAFTER_SEKUNDE);
}

std::u32string streiche_ueberhang(std::u32string_view text, const std::optional<Tonprobe>& probe) {
  if (text::is_blank(text) || !probe) return std::u32string(text);
  if (!probe->stimmhaft_s) {
    log_ohne_grund(text, *probe);
    return std::u32string(text);
  }
  const double stimm = *probe->stimmhaft_s;
  if (_passt_in_die_stimmzeit(text, stimm)) return std::u32string(text);
  // Segments concatenate back to the text, so each prefix is a view of it.
  std::size_t keep = text.size();
  std::vector<std::u32string> segs = _segments(text);
  while (!segs.empty() && !_passt_in_die_stimmzeit(text.substr(0, keep), stimm)) {
    keep -= segs.back().size();
    segs.pop_back();
  }
  std::u32string rest(text::rstrip(text.substr(0, keep)));
  if (_normalize(rest).empty()) rest.clear();
  log_strich(text, rest, stimm, *probe);
  return rest;
}

}  // namespace quorvel::speech_guard
