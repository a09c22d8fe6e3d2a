#include "notes/sprachnotizen/groq/geheimnis.h"

#include "core/text/chars.h"
#include "core/text/utf.h"

#include <ostream>

namespace quorvel::sprachnotizen::groq {

Geheimnis::Geheimnis(std::optional<std::string_view> wert) {
  const std::u32string roh = text::from_utf8(wert.value_or(""));
  const std::u32string_view getrimmt = text::strip(roh);
  if (getrimmt.empty()) throw UngueltigerSchluessel("Der Schlüssel ist leer");
  if (getrimmt.size() > MAX_LAENGE) throw UngueltigerSchluessel("Das sieht nicht nach einem Schlüssel aus");
  for (char32_t c : getrimmt) {
    if (text::is_space(c)) throw UngueltigerSchluessel("Das sieht nicht nach einem Schlüssel aus");
  }
  wert_ = text::to_utf8(getrimmt);
}

Geheimnis::~Geheimnis() {
  // The key should not outlive its wrapper in freed memory.
  volatile char* p = wert_.data();
  for (std::size_t i = 0; i < wert_.size(); ++i) p[i] = 0;
}

std::ostream& operator<<(std::ostream& aus, const Geheimnis&) { return aus << Geheimnis::TEXT; }

std::string maskieren(std::string_view text, const GeheimnisPtr& g) {
  if (!g) return std::string(text);
  const std::string& k = g->offen();
  std::string aus;
  aus.reserve(text.size());
  std::size_t ab = 0;
  for (auto pos = text.find(k); pos != std::string_view::npos; pos = text.find(k, ab)) {
    aus.append(text.substr(ab, pos - ab));
    aus += "***";
    ab = pos + k.size();
  }
  aus.append(text.substr(ab));
  return aus;
}

SpeicherAttrappe::SpeicherAttrappe(std::optional<std::string_view> wert) {
  if (wert && !wert->empty()) g_ = std::make_shared<const Geheimnis>(*wert);
}

void SpeicherAttrappe::speichern(GeheimnisPtr g) {
  std::lock_guard lock(lock_);
  g_ = std::move(g);
}

GeheimnisPtr SpeicherAttrappe::lesen() {
  std::lock_guard lock(lock_);
  return g_;
}

void SpeicherAttrappe::loeschen() {
  std::lock_guard lock(lock_);
  g_.reset();
}

}  // namespace quorvel::sprachnotizen::groq
