#include "dictation/triggers/zwischenablage/pruefen.h"

#include <fmt/core.h>

#include <algorithm>

#include "dictation/triggers/zwischenablage/textform.h"

namespace quorvel::zwischenablage {
namespace {

constexpr std::size_t BENANNT_HOECHSTENS = 6;

}  // namespace

std::string Befund::text() const {
  return fmt::format("Befund(formate={}, nur_text={}, lesbar={}, grund='{}')", tupel(formate),
                     wahr(nur_text), wahr(lesbar), grund);
}

Befund pruefen() {
  const auto api = schnittstelle();
  if (!api) return Befund{{}, true, true, "kein Windows: nur der Textweg"};
  if (!api->oeffnen()) {
    return Befund{{}, false, false, "die Zwischenablage ist belegt, ein anderes Programm haelt sie"};
  }
  struct Schliesser {
    LeseSchnittstelle& api;
    ~Schliesser() { api.schliessen(); }
  } schliesser{*api};
  std::vector<std::uint32_t> formate;
  try {
    formate = api->formate();
  } catch (const std::exception& e) {
    return Befund{{}, false, false, fmt::format("die Formatliste war nicht lesbar ({})", e.what())};
  }
  std::vector<std::uint32_t> fremde;
  std::copy_if(formate.begin(), formate.end(), std::back_inserter(fremde), [](std::uint32_t f) {
    return std::find(TEXTFAMILIE.begin(), TEXTFAMILIE.end(), f) == TEXTFAMILIE.end();
  });
  if (fremde.empty()) return Befund{formate, true, true, ""};
  std::string namen;
  for (std::size_t i = 0; i < fremde.size() && i < BENANNT_HOECHSTENS; ++i) {
    namen += (i ? ", " : "") + benenne(fremde[i], api.get());
  }
  return Befund{formate, false, true, "in der Zwischenablage liegt nicht nur Text: " + namen};
}

bool hat_nichttext() {
  const Befund befund = pruefen();
  return !befund.nur_text || !befund.lesbar;
}

}  // namespace quorvel::zwischenablage
