#include "sessions/steuerung/ausgaenge.h"

#include "core/ausnahme_text.h"
#include "core/logging.h"

namespace quorvel::ui_qml::sitzung_steuerung {

std::vector<Ausgang> ausgaenge_bereinigt(std::vector<Ausgang> liste) {
  for (auto& a : liste) {
    if (a.id.empty()) a.standard = false;
    if (a.name.empty()) a.name = a.id;
  }
  return liste;
}

void geraete_nicht_lesbar(const char* was, std::exception_ptr fehler) noexcept {
  logging::get("ui_qml.sitzung_steuerung").error("{} nicht lesbar: {}", was, core::ausnahme_text(fehler));
}

std::string ausgabe_wirksam(const std::string& gewaehlt, const std::vector<Ausgang>& liste) {
  if (gewaehlt.empty()) return {};
  for (const auto& a : liste)
    if (a.id == gewaehlt) return gewaehlt;
  return {};
}

std::string ausgabe_name(const std::string& wirksam, const std::vector<Ausgang>& liste) {
  for (const auto& a : liste)
    if (wirksam.empty() ? a.standard : a.id == wirksam) return a.name;
  return {};
}

}  // namespace quorvel::ui_qml::sitzung_steuerung
