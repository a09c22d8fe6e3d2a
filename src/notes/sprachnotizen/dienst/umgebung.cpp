#include "notes/sprachnotizen/dienst/umgebung.h"

#include "core/paths.h"
#include "core/text/chars.h"
#include "core/text/utf.h"
#include "notes/sprachnotizen/einstellungen.h"

#include <cctype>
#include <cstdlib>

namespace quorvel::sprachnotizen::dienst {

std::string_view grund_text(std::string_view grund) {
  if (grund == GRUND_ENGINE) return "Die Spracherkennung von Quorvel ist noch nicht eingerichtet";
  if (grund == GRUND_MODELL) return "Das Sprachmodell des Diktats fehlt";
  return {};
}

bool im_test() noexcept {
  try {
    return paths::im_testlauf();
  } catch (...) {
    return false;
  }
}

bool echter_betrieb(const Umgebung& u) noexcept { return !u.quelle && !im_test(); }

std::filesystem::path standard_ordner() { return einstellungen::notizordner(einstellungen::Einstellungen{}); }

std::filesystem::path standard_daten() { return einstellungen::standard_daten(); }

}  // namespace quorvel::sprachnotizen::dienst

namespace quorvel::sprachnotizen::dienst {

bool lokale_adresse(std::string_view adresse) {
  const auto trenner = adresse.find("://");
  if (trenner == std::string_view::npos || trenner == 0) return false;
  std::string_view rest = adresse.substr(trenner + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  std::string_view host;
  if (!rest.empty() && rest.front() == '[') {
    const auto zu = rest.find(']');
    if (zu == std::string_view::npos) return false;
    host = rest.substr(1, zu - 1);
  } else {
    if (rest.find_first_of("[]") != std::string_view::npos) return false;
    host = rest.substr(0, rest.find(':'));
  }
  std::string klein(host);
  for (char& c : klein) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return klein == "127.0.0.1" || klein == "localhost" || klein == "::1";
}

std::string titel_basis(std::string_view adresse) {
  std::string a = text::to_utf8(text::strip(text::from_utf8(adresse)));
  while (!a.empty() && a.back() == '/') a.pop_back();
  if (a.size() >= 3 && a.compare(a.size() - 3, 3, "/v1") == 0) a.resize(a.size() - 3);
  return a;
}

}  // namespace quorvel::sprachnotizen::dienst
