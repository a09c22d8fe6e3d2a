// The note list's views for the pages and the highlight's end.
#include <algorithm>

#include "notes/bruecke/notiz_satz.h"
#include "notes/bruecke/qt_werte.h"
#include "notes/bruecke/sprachnotizen_bruecke.h"
#include "notes/dashboard/notiz_dashboard.h"

namespace quorvel::sprachnotizen_bruecke {

bool SprachnotizenBruecke::istUebernommen(const QString& handy_id) noexcept {
  try {
    const std::string id = handy_id.toStdString();
    return _uebernahme_laeuft.count(id) > 0 || _uebernommen.enthaelt(id);
  } catch (...) {
    return false;
  }
}

namespace {

nlohmann::ordered_json als_reihe(const std::vector<nlohmann::ordered_json>& liste) {
  return nlohmann::ordered_json(liste);
}

}  // namespace

QVariantList SprachnotizenBruecke::kacheln_fuer(const QString& suchtext, bool erledigte_zeigen) noexcept {
  try {
    const auto einst = _einst_jetzt();
    return als_liste(notiz_dashboard::kacheln(als_reihe(_liste), einst ? *einst : nlohmann::ordered_json::object(),
                                              suchtext.toStdString(), erledigte_zeigen));
  } catch (...) {
    return {};
  }
}

QVariantMap SprachnotizenBruecke::detail_fuer(const QString& nid) noexcept {
  try {
    const std::string id = nid.toStdString();
    const auto it = std::find_if(_liste.begin(), _liste.end(), [&](const auto& r) { return r.value("id", "") == id; });
    if (it == _liste.end()) return {};
    const auto drei = _einst_wert("prio_drei_hoechste", false);
    const auto& r = *it;
    const nlohmann::ordered_json detail = {
        {"id", r.value("id", "")},
        {"titel", r.value("titel", "")},
        {"text", r.value("text", "")},
        {"prio", notiz_dashboard::anzeige_prio(r.value("prio", 2), drei.is_boolean() && drei.get<bool>())},
        {"erledigt", r.value("erledigt", false)},
        {"lesbar", r.value("lesbar", true)},
        {"erstellt", notiz_dashboard::erstellt_lesbar(r.value("erstellt", ""))},
        {"quelle", notiz_dashboard::quelle_schluessel(r.value("quelle", "sprache"))}};
    return als_map(detail);
  } catch (...) {
    return {};
  }
}

int SprachnotizenBruecke::anzahlOffen() noexcept {
  try {
    return static_cast<int>(notiz_dashboard::zaehlen(als_reihe(_liste)).first);
  } catch (...) {
    return 0;
  }
}

QVariant SprachnotizenBruecke::_liste_lesen(NotizDienst& d) {
  nlohmann::ordered_json liste = nlohmann::ordered_json::array();
  for (const auto& n : d.notizen()) liste.push_back(notiz_als_dict(n));
  return als_variant(liste);
}

void SprachnotizenBruecke::_hervorhebung_ablaufen() noexcept {
  if (_neu_id.empty()) return;
  _neu_id.clear();
  Q_EMIT hervorChanged();
}

void SprachnotizenBruecke::_pruef_vergessen() noexcept { _pruef_gemerkt = false; }

}  // namespace quorvel::sprachnotizen_bruecke
