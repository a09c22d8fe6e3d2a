#include "app/fenster/vitrine_regeln.h"

#include <algorithm>

namespace quorvel::fenster::vitrine {

namespace {

std::string getrimmt(const std::string& s) {
  const auto anfang = s.find_first_not_of(" \t\r\n\f\v");
  if (anfang == std::string::npos) return {};
  const auto ende = s.find_last_not_of(" \t\r\n\f\v");
  return s.substr(anfang, ende - anfang + 1);
}

}  // namespace

std::vector<std::string> filtern(const std::vector<std::string>& stuecke, const std::set<std::string>& erreicht,
                                 std::size_t hoechstens) {
  std::vector<std::string> ergebnis;
  for (const auto& roh : stuecke) {
    if (ergebnis.size() >= hoechstens) break;
    const std::string k = getrimmt(roh);
    if (k.empty() || !erreicht.contains(k) || std::find(ergebnis.begin(), ergebnis.end(), k) != ergebnis.end())
      continue;
    ergebnis.push_back(k);
  }
  return ergebnis;
}

std::vector<std::string> zerlegen(const std::string& gespeichert) {
  std::vector<std::string> stuecke;
  std::size_t anfang = 0;
  while (true) {
    const auto komma = gespeichert.find(',', anfang);
    stuecke.push_back(gespeichert.substr(anfang, komma == std::string::npos ? std::string::npos : komma - anfang));
    if (komma == std::string::npos) break;
    anfang = komma + 1;
  }
  return stuecke;
}

std::string verbinden(const std::vector<std::string>& kennungen) {
  std::string text;
  for (const auto& k : kennungen) {
    if (!text.empty()) text += ",";
    text += k;
  }
  return text;
}

}  // namespace quorvel::fenster::vitrine
