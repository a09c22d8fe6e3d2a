#include <stdexcept>

#include "core/json_text.h"
#include "records/diktat_journal/journal.h"
#include "records/gerundet.h"

namespace quorvel::diktat_journal {
namespace {

// Recovery splits the file wherever Unicode ends a line; these three would
// otherwise stand raw inside a line and cut it in two.
std::string zeilentrenner_maskieren(std::string text) {
  static const std::pair<std::string_view, std::string_view> TRENNER[] = {
      {"\xC2\x85", "\\u0085"}, {"\xE2\x80\xA8", "\\u2028"}, {"\xE2\x80\xA9", "\\u2029"}};
  for (auto [roh, maske] : TRENNER) {
    for (std::size_t pos = text.find(roh); pos != std::string::npos; pos = text.find(roh, pos + maske.size())) {
      text.replace(pos, roh.size(), maske);
    }
  }
  return text;
}

}  // namespace

std::string zeile(const Json& satz) {
  json_text::DumpOptions form;
  form.ensure_ascii = false;
  return zeilentrenner_maskieren(json_text::dump(satz, form));
}

std::string zeile(const std::string& kennung, double t, const Felder& felder) {
  Json satz = Json::object();
  satz["k"] = kennung;
  satz["t"] = records::gerundet(t, 3);
  for (const auto& [name, wert] : felder) {
    if (name == "k" || name == "t") throw std::invalid_argument("journal line field k or t");
    satz[name] = wert;
  }
  return zeile(satz);
}

}  // namespace quorvel::diktat_journal
