#include "update/killswitch.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "core/text/utf8_text.h"

namespace quorvel::killswitch {
namespace {

std::vector<std::string> teile(const std::string& text) {
  std::vector<std::string> out(1);
  for (char c : text) {
    if (c == '.') {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

bool nur_ziffern(const std::string& teil) {
  return !teil.empty() && std::all_of(teil.begin(), teil.end(), [](unsigned char c) { return std::isdigit(c); });
}

std::string als_text(const nlohmann::ordered_json& wert) {
  if (wert.is_null()) return {};
  return wert.is_string() ? wert.get<std::string>() : wert.dump();
}

}  // namespace

std::array<long long, 3> _ver_tuple(const std::string& text) {
  std::array<long long, 3> zahlen{0, 0, 0};
  auto stuecke = teile(text.empty() ? "0" : text);
  for (std::size_t i = 0; i < 3 && i < stuecke.size(); ++i) {
    std::string ziffern;
    for (unsigned char c : stuecke[i]) {
      if (std::isdigit(c)) ziffern += static_cast<char>(c);
    }
    // Only as many digits as a number holds; more are no real version.
    if (!ziffern.empty()) zahlen[i] = std::stoll(ziffern.substr(0, 18));
  }
  return zahlen;
}

std::string pflicht_ziel(const nlohmann::ordered_json& info, const std::string& installiert,
                         const std::string& verfuegbar) {
  const auto basis = _ver_tuple(installiert);
  const nlohmann::ordered_json latest =
      info.is_object() && info.contains("latest") ? info["latest"] : nlohmann::ordered_json("");
  for (const std::string& roh : {verfuegbar, als_text(latest)}) {
    const std::string kandidat(text::strip_utf8(roh));
    auto stuecke = teile(kandidat);
    if (stuecke.size() != 3 || !std::all_of(stuecke.begin(), stuecke.end(), nur_ziffern)) continue;
    if (_ver_tuple(kandidat) > basis) return kandidat;
  }
  return {};
}

}  // namespace quorvel::killswitch
