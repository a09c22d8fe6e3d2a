#include "dictation/injection/injector/rueckhalt.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "core/text/chars.h"

namespace quorvel::injector {
namespace {

// The words at the end that begin the next group: all but the last must be
// the group's words; the last one, when it may still be cut, only their start.
bool begonnen(std::span<const std::u32string> woerter, std::span<const std::u32string> gruppe,
              std::size_t angefangen, bool angeschnitten) {
  if (!_steht_ab(woerter, woerter.size() - angefangen, gruppe.first(angefangen - 1))) {
    return false;
  }
  const std::u32string& letztes = woerter.back();
  const std::u32string& erwartet = gruppe[angefangen - 1];
  return angeschnitten ? erwartet.starts_with(letztes) : erwartet == letztes;
}

}  // namespace

std::size_t _lauf_rueckhalt(std::u32string_view text, const Lauf& lauf) {
  if (text.empty()) {
    return 0;
  }
  const char32_t ch = text.back();
  if (text::is_space(ch)) {
    return text.size();
  }
  std::size_t i = text.size() - 1;
  while (i > 0 && text[i - 1] == ch) {
    --i;
  }
  auto lang = static_cast<std::int64_t>(text.size() - i);
  if (i == 0 && lauf.zeichen == ch) {
    lang += std::max<std::int64_t>(lauf.laenge, 0);
  }
  return lang >= RUECKHALT_LAUF ? i : text.size();
}

// Open means two complete groups in a row at the very end, or one complete
// group and the beginning of the next; a word that does not continue the
// repetition closes it. The single complete group goes out as ordinary text:
// a word often recurs a few words later, and it costs at most one occurrence
// in the window.
std::size_t _wiederholung_rueckhalt(std::u32string_view text) {
  const auto stellen = _wortstellen(text);
  const std::size_t n_woerter = stellen.size();
  if (n_woerter < 2) {
    return text.size();
  }
  const auto woerter = _woerter(stellen);
  const bool angeschnitten = stellen.back().ende == text.size();
  std::size_t frueheste = text.size();
  for (std::size_t n = 1; n <= SALAT_GRUPPE_MAX; ++n) {
    for (std::size_t angefangen = 0; angefangen <= (angeschnitten ? n : n - 1); ++angefangen) {
      if (angefangen + n > n_woerter) {
        continue;
      }
      const std::size_t start = n_woerter - angefangen - n;
      const std::span<const std::u32string> gruppe(woerter.data() + start, n);
      if ((angefangen > 0 && !begonnen(woerter, gruppe, angefangen, angeschnitten)) || !_unteilbar(gruppe)) {
        continue;
      }
      std::size_t voll = 1;
      std::size_t j = start;
      while (j >= n && _steht_ab(woerter, j - n, gruppe)) {
        ++voll;
        j -= n;
      }
      if (voll >= 2) {
        frueheste = std::min(frueheste, stellen[j].start);
      } else if (angefangen > 0) {
        frueheste = std::min(frueheste, stellen[n_woerter - angefangen].start);
      }
    }
  }
  return frueheste;
}

// The repetition is looked for over the seam, so one that began in the
// window is found too; all of the text then waits, and the window keeps what
// it has.
std::size_t rueckhalt_ab(std::u32string_view text, std::u32string_view vorlauf, const Lauf& lauf) {
  std::size_t ab = std::min(text.size(), _lauf_rueckhalt(text, lauf));
  std::u32string verbunden(vorlauf);
  verbunden += text;
  const std::size_t wdh = _wiederholung_rueckhalt(verbunden);
  if (wdh < verbunden.size()) {
    ab = std::min(ab, wdh > vorlauf.size() ? wdh - vorlauf.size() : 0);
  }
  return ab;
}

}  // namespace quorvel::injector
