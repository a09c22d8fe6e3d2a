#include "app/start/textbausteine.h"

#include "core/text/chars.h"
#include "core/text/utf.h"
#include "platform/known_folders.h"

namespace quorvel::start {

std::string platzhalter_fuellen(std::string text, const std::map<std::string, std::string>& werte) {
  for (const auto& [name, wert] : werte) {
    const std::string marke = "{" + name + "}";
    for (auto pos = text.find(marke); pos != std::string::npos; pos = text.find(marke, pos + wert.size())) {
      text.replace(pos, marke.size(), wert);
    }
  }
  return text;
}

std::string umgebung_getrimmt(std::string_view name, bool klein) {
  std::u32string wert = text::from_utf8(platform::raw_environment_variable(name).value_or(""));
  std::u32string getrimmt(text::strip(wert));
  return text::to_utf8(klein ? text::lower(getrimmt) : getrimmt);
}

}  // namespace quorvel::start
