#include "sessions/steuerung/text_ansicht.h"

#include <cmath>

#include "sessions/sitzung_export/gestalt.h"

namespace quorvel::ui_qml::sitzung_steuerung {

std::vector<Absatz> absaetze(const nlohmann::ordered_json& saetze) {
  std::vector<Absatz> aus;
  for (const auto& s : sitzung_export::_ordne(saetze)) {
    if (!aus.empty() && aus.back().wer == s.schluessel) {
      aus.back().text += " " + s.text;
      continue;
    }
    const double start = std::isfinite(s.start) ? std::max(0.0, s.start) : 0.0;
    aus.push_back({s.schluessel, static_cast<int>(std::min(std::trunc(start), 2e9)), s.text});
  }
  return aus;
}

std::string kopier_text(const std::vector<Absatz>& absaetze, const std::string& du, const std::string& andere) {
  std::string aus;
  for (const auto& a : absaetze) {
    if (!aus.empty()) aus += "\n\n";
    aus += "[" + sitzung_export::_zeit(a.zeit) + "] " + (a.wer == "mikro" ? du : andere) + ": " + a.text;
  }
  return aus;
}

int fehler_stellen(const nlohmann::ordered_json& ergebnis) noexcept {
  if (!ergebnis.is_object()) return 0;
  const auto it = ergebnis.find("fehler_stellen");
  if (it == ergebnis.end()) return 0;
  if (it->is_number_integer()) return static_cast<int>(it->get<long long>());
  if (it->is_number_float() && std::isfinite(it->get<double>())) return static_cast<int>(it->get<double>());
  return 0;
}

}  // namespace quorvel::ui_qml::sitzung_steuerung
