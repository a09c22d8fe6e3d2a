// The readiness rows (microphone, recognition, title, storage), from the
// service when it reports them, else what the bridge can say for sure
// without network or microphone; and the title model's progress line.
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "core/json_wert.h"
#include "core/logging.h"
#include "notes/bruecke/qt_werte.h"
#include "notes/bruecke/sprachnotizen_bruecke.h"
#include "notes/dashboard/notiz_dashboard.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

using nlohmann::ordered_json;

constexpr long long MIKROFON_WAEHLEN = 1;
constexpr long long ORDNER_WAEHLEN = 7;

// The service's rows carry whole numbers; one that does not is shown as an
// error rather than dropped or taken for "ready".
long long stand_von(const ordered_json& eintrag) {
  const auto it = eintrag.find("stand");
  if (it == eintrag.end() || it->is_null()) return 0;
  if (it->is_boolean()) return 3;
  return json_wert::als_ganzzahl(*it).value_or(3);
}

long long handlung_von(const ordered_json& eintrag) {
  const auto it = eintrag.find("handlung");
  if (it == eintrag.end() || it->is_null() || it->is_boolean()) return 0;
  return json_wert::als_ganzzahl(*it).value_or(0);
}

QVariant zeile(long long stand, std::string_view schluessel, long long handlung = 0,
               const ordered_json& werte = ordered_json::object(), const std::string& text = {}) {
  return als_map(notiz_dashboard::pruef_zeile(stand, text, handlung, schluessel, werte));
}

bool beschreibbar(const std::filesystem::path& ordner) {
  std::error_code ec;
  const std::filesystem::path ort = std::filesystem::exists(ordner, ec) ? ordner : ordner.parent_path();
  if (ort.empty() || !std::filesystem::is_directory(ort, ec)) return false;
  return ::access(ort.c_str(), W_OK) == 0;
}

}  // namespace

const std::optional<QVariantList>& SprachnotizenBruecke::_pruefungen() const noexcept {
  if (!_pruef_gemerkt) {
    try {
      _pruef_merk = _pruefungen_rechnen();
    } catch (...) {
      _pruef_merk.reset();
    }
    _pruef_gemerkt = true;
  }
  return _pruef_merk;
}

std::optional<QVariantList> SprachnotizenBruecke::_pruefungen_rechnen() const {
  NotizDienst* d = _dienst.get();
  if (!d) return std::nullopt;
  if (auto* auskunft = _notdienst ? nullptr : kann<Bereitschaftsauskunft>(d)) {
    ordered_json antwort;
    try {
      antwort = auskunft->bereitschaft();
    } catch (...) {
      antwort = nullptr;
    }
    if (antwort.is_array() && antwort.size() == 4) {
      QVariantList zeilen;
      for (const auto& eintrag : antwort) {
        if (!eintrag.is_object()) continue;
        zeilen.push_back(als_map(notiz_dashboard::pruef_zeile(
            stand_von(eintrag), eintrag.value("text", ordered_json("")), handlung_von(eintrag))));
      }
      return zeilen;
    }
  }
  return _pruefungen_ersatz();
}

QVariantList SprachnotizenBruecke::_pruefungen_ersatz() const {
  QVariantList zeilen;
  const bool verfuegbar = hoerenVerfuegbar();
  const ordered_json weck = _einst_wert("weckwort_an", false);
  if (!(weck.is_boolean() && weck.get<bool>())) {
    zeilen.push_back(zeile(0, "nd.pruef.zuhoeren_aus"));
  } else if (_zustand == "fehler" && verfuegbar) {
    zeilen.push_back(zeile(3, "", MIKROFON_WAEHLEN, ordered_json::object(), "Kein Mikrofon hört"));
  } else {
    zeilen.push_back(zeile(0, "nd.pruef.mikro_diktat"));
  }
  if (verfuegbar) {
    zeilen.push_back(_zustand == "laedt" ? zeile(1, "nd.pruef.erkennung_startet") : zeile(0, "nd.pruef.erkennung_bereit"));
  } else if (_notdienst || _hoeren_grund == "engine") {
    zeilen.push_back(zeile(3, "nd.pruef.erkennung_engine"));
  } else if (_hoeren_grund == "modell") {
    zeilen.push_back(zeile(3, "nd.pruef.erkennung_modell"));
  } else {
    zeilen.push_back(zeile(1, "nd.pruef.erkennung_startet"));
  }
  zeilen.push_back(zeile(0, "nd.pruef.titel_regel"));
  const std::filesystem::path ordner_pfad = std::filesystem::path(ordner().toStdString()).lexically_normal();
  std::filesystem::path name = ordner_pfad.filename();
  if (name.empty()) name = ordner_pfad.parent_path().filename();
  if (!ordner_pfad.empty() && beschreibbar(ordner_pfad)) {
    zeilen.push_back(zeile(0, "nd.pruef.ablage_ok", 0, {{"ordner", name.string()}}));
  } else {
    zeilen.push_back(zeile(3, "nd.pruef.ablage_fehler", ORDNER_WAEHLEN));
  }
  return zeilen;
}

QVariantList SprachnotizenBruecke::pruefungen() const noexcept { return _pruefungen().value_or(QVariantList()); }

bool SprachnotizenBruecke::bereitschaftBekannt() const noexcept { return _pruefungen().has_value(); }

bool SprachnotizenBruecke::allesBereit() const noexcept {
  const auto& p = _pruefungen();
  if (!p || p->isEmpty()) return false;
  return std::all_of(p->begin(), p->end(),
                     [](const QVariant& z) { return z.toMap().value(QStringLiteral("stand")).toInt() == 0; });
}

bool SprachnotizenBruecke::mikrofonFehlt() const noexcept {
  const auto& p = _pruefungen();
  return p && !p->isEmpty() && p->first().toMap().value(QStringLiteral("stand")).toInt() == 3;
}

QString SprachnotizenBruecke::fortschrittText() const noexcept {
  try {
    auto* auskunft = kann<Bereitschaftsauskunft>(_dienst.get());
    const auto f = auskunft ? auskunft->fortschritt() : std::nullopt;
    if (!f) return {};
    const QString text = QString::fromStdString(f->first);
    return text.trimmed().isEmpty() ? QString() : text;
  } catch (...) {
    return {};
  }
}

double SprachnotizenBruecke::fortschrittAnteil() const noexcept {
  try {
    auto* auskunft = kann<Bereitschaftsauskunft>(_dienst.get());
    const auto f = auskunft ? auskunft->fortschritt() : std::nullopt;
    if (!f || !f->second || std::isnan(*f->second)) return -1.0;
    return std::clamp(*f->second, 0.0, 1.0);
  } catch (...) {
    return -1.0;
  }
}

bool SprachnotizenBruecke::modellLaedt() const noexcept {
  try {
    auto* auskunft = kann<Bereitschaftsauskunft>(_dienst.get());
    return auskunft && auskunft->modell_wird_geladen();
  } catch (...) {
    return false;
  }
}

void SprachnotizenBruecke::modell_laden_abbrechen() noexcept {
  try {
    // Only tells the running fetch to stop; the service reports the rest.
    if (auto* auskunft = kann<Bereitschaftsauskunft>(_dienst.get())) auskunft->modell_laden_abbrechen();
  } catch (...) {
    logging::get("quorvel.sprachnotizen").log(logging::Level::Error, "[sprachnotizen] Laden nicht abgebrochen");
  }
}

void SprachnotizenBruecke::titel_modell_vorladen() noexcept {
  try {
    if (!_dienst) aktivieren();
    if (_notdienst) return;
    if (auto* auskunft = kann<Bereitschaftsauskunft>(_dienst.get())) auskunft->titel_modell_vorladen();
  } catch (...) {
    logging::get("quorvel.sprachnotizen").log(logging::Level::Error, "[sprachnotizen] Titelmodell nicht vorgeladen");
  }
}

}  // namespace quorvel::sprachnotizen_bruecke
