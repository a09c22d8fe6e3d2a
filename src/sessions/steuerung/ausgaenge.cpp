#include "sessions/steuerung/ausgaenge.h"

#include "core/ausnahme_text.h"
#include "core/logging.h"

namespace quorvel::ui_qml::sitzung_steuerung {

GeraeteFrist::GeraeteFrist(Quelle quelle, std::function<double()> uhr_s, double frist_s)
    : quelle_(std::move(quelle)), uhr_s_(std::move(uhr_s)), frist_s_(frist_s) {}

std::vector<Ausgang> GeraeteFrist::lesen(bool frisch) {
  const double jetzt = uhr_s_();
  if (auto s = stand_.load(); !frisch && s && jetzt - s->zeit < frist_s_) return s->liste;
  std::vector<Ausgang> liste;
  try {
    if (quelle_) liste = quelle_();
  } catch (...) {
    logging::get("ui_qml.sitzung_steuerung")
        .error("Ausgaenge nicht lesbar: {}", core::ausnahme_text(std::current_exception()));
    liste.clear();
  }
  // An endpoint without an id is never the default one.
  for (auto& a : liste) {
    if (a.id.empty()) a.standard = false;
    if (a.name.empty()) a.name = a.id;
  }
  stand_.store(std::make_shared<const Stand>(Stand{jetzt, liste}));
  return liste;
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
