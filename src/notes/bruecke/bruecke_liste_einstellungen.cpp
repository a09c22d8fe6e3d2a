// The notes settings: load at construction, save after every change, hand a
// change to the service, switch the notes folder, the wake phrase and the
// self start shortly after the program's start; the language and path
// choices of the settings page.
#include <algorithm>
#include <cctype>

#include "core/config.h"
#include "core/logging.h"
#include "notes/bruecke/konstanten.h"
#include "notes/bruecke/sprachnotizen_bruecke.h"
#include "notes/dashboard/notiz_dashboard.h"
#include "notes/sprachnotizen/einstellungen.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

namespace bauteil = sprachnotizen::einstellungen;
using nlohmann::ordered_json;

void protokollieren(const char* was) {
  logging::get("quorvel.sprachnotizen").log(logging::Level::Error, std::string("[sprachnotizen] ") + was);
}

bool wahr(const ordered_json& j) {
  if (j.is_boolean()) return j.get<bool>();
  if (j.is_number()) return j.get<double>() != 0.0;
  if (j.is_string()) return !j.get<std::string>().empty();
  return false;
}

ordered_json feld(const ordered_json& e, const char* name) {
  if (!e.is_object()) return nullptr;
  const auto it = e.find(name);
  return it == e.end() ? ordered_json() : *it;
}

std::string getrimmt(std::string s) {
  const auto leer = [](unsigned char c) { return std::isspace(c) != 0; };
  s.erase(s.begin(), std::find_if_not(s.begin(), s.end(), leer));
  s.erase(std::find_if_not(s.rbegin(), s.rend(), leer).base(), s.end());
  return s;
}

}  // namespace

bool SprachnotizenBruecke::_einstellungen_bauteil() const noexcept {
  // A bridge given its own service factory runs without the notes service,
  // so the settings follow the page's own rule on the same file.
  return !_fabrik;
}

std::string SprachnotizenBruecke::_vorgabe_sprache() const noexcept {
  try {
    const ordered_json roh = _config ? _config->get("language", nullptr) : ordered_json();
    std::string s = roh.is_string() ? roh.get<std::string>() : roh.is_null() ? std::string() : roh.dump();
    s = getrimmt(s);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const auto code : notiz_dashboard::SPRACHEN) {
      if (code == s) return s;
    }
  } catch (...) {
  }
  return "de";
}

std::pair<ordered_json, std::optional<std::string>> SprachnotizenBruecke::_einstellungen_laden(
    const std::optional<std::filesystem::path>& alte) noexcept {
  ordered_json einst;
  std::optional<std::string> hinweis;
  bool neu = false;
  bool geladen = false;
  if (_daten && _einstellungen_bauteil()) {
    try {
      bauteil::LadenOptionen lo;
      lo.vorgabe_sprache = _vorgabe_sprache();
      if (alte) lo.alte_datei = std::optional<std::filesystem::path>(*alte);
      if (_modellordner) lo.modellordner = *_modellordner;
      const bauteil::Geladen g = bauteil::laden(_daten, lo);
      einst = bauteil::als_dict(g.einstellungen);
      if (einst.is_object()) {
        geladen = true;
        neu = g.neu;
        if (g.hinweis && !g.hinweis->empty()) hinweis = g.hinweis;
      }
    } catch (...) {
      // The page's own rule reads the same file below.
    }
  }
  if (!geladen) {
    try {
      auto [roh, art] = notiz_dashboard::einstellungen_laden(_daten, alte);
      std::error_code ec;
      neu = !art && (!_daten || !std::filesystem::exists(*_daten / notiz_dashboard::EINSTELLUNGEN_DATEI, ec));
      if (art == notiz_dashboard::NOTIZ_UEBERNOMMEN) hinweis = std::string(notiz_dashboard::NOTIZ_UEBERNOMMEN);
      einst = std::move(roh);
      if (neu) einst["sprache"] = _vorgabe_sprache();
    } catch (...) {
      einst = notiz_dashboard::vorgaben();
      protokollieren("Einstellungen nicht geladen");
    }
  }
  if (neu && _hey_alt) einst["weckwort_an"] = *_hey_alt;
  // Nothing is bound to the page yet: the line is there when it first looks.
  if (hinweis && *hinweis != notiz_dashboard::NOTIZ_UEBERNOMMEN) _meldung_text = *hinweis;
  return {notiz_dashboard::einstellungen_klemmen(einst), hinweis};
}

void SprachnotizenBruecke::_einstellungen_sichern() noexcept {
  if (!_daten) return;
  std::optional<std::string> fehler;
  try {
    const auto einst = _einst_jetzt();
    const ordered_json e = einst ? *einst : notiz_dashboard::vorgaben();
    if (_einstellungen_bauteil()) {
      try {
        bauteil::speichern_dict(_daten, e);
      } catch (const std::exception& x) {
        fehler = x.what();
      }
    } else {
      fehler = notiz_dashboard::einstellungen_speichern(_daten, e);
    }
  } catch (const std::exception& x) {
    fehler = x.what();
  } catch (...) {
    fehler = "Einstellungen speichern fehlgeschlagen";
  }
  // The change stays in effect; the next one writes the whole record again.
  if (fehler && !fehler->empty()) _meldung_setzen(QString::fromStdString(*fehler));
}

void SprachnotizenBruecke::_stand_sichern() noexcept {
  try {
    const bool hey = wahr(_einst_wert("weckwort_an", false));
    if (auto fehler = notiz_dashboard::stand_sichern(_daten, hey, _uebernommen)) {
      _meldung_setzen(QString::fromStdString(*fehler));
    }
  } catch (...) {
    protokollieren("Seitenstand nicht gesichert");
  }
}

void SprachnotizenBruecke::_einstellungen_uebernehmen(ordered_json neu, bool dienst, bool ersetzen) noexcept {
  try {
    const auto alt = _einst_jetzt();
    const ordered_json basis = ersetzen || !alt ? ordered_json() : *alt;
    auto jetzt = std::make_shared<const ordered_json>(notiz_dashboard::einstellungen_klemmen(neu, basis));
    const ordered_json vorher = alt ? *alt : ordered_json::object();
    _einst.store(jetzt);
    _einstellungen_sichern();
    Q_EMIT einstellungenChanged();
    const bool weck_anders = feld(vorher, "weckwort_an") != feld(*jetzt, "weckwort_an");
    if (weck_anders) _stand_sichern();
    if (!dienst) return;
    // Raw text: the same folder written another way still moves the service.
    if (feld(vorher, "ordner") != feld(*jetzt, "ordner")) _ordner_wechseln();
    if (_dienst && !_notdienst && kann<EinstellungenNehmer>(_dienst.get())) {
      const std::shared_ptr<NotizDienst> d = _dienst;
      // The record is built when the job runs, from the settings then current.
      _hoeren_auftrag(QStringLiteral("einstellungen"), [this, d] {
        kann<EinstellungenNehmer>(d.get())->einstellungen_setzen(_einstellungen());
        return QVariant();
      });
    }
    if (weck_anders) _weckwort_anwenden();
  } catch (...) {
    protokollieren("Einstellungen nicht übernommen");
  }
}

void SprachnotizenBruecke::_hoeren_schicken(const std::shared_ptr<NotizDienst>& d, bool an) noexcept {
  if (!d) return;
  _hoeren_auftrag(QStringLiteral("zuhoeren"), [this, d, an] { return _an_dienst_hoeren(d, an); });
}

void SprachnotizenBruecke::_weckwort_anwenden() noexcept {
  try {
    const bool soll = wahr(_einst_wert("weckwort_an", false)) && !_pausiert;
    if (soll != _zuhoeren) {
      _zuhoeren = soll;
      Q_EMIT zuhoerenChanged();
    }
    if (!_dienst) {
      if (!soll) return;
      aktivieren();
      if (!_dienst) return;
    }
    if (soll && _alte_haelt_auf()) return;
    _hoeren_schicken(_dienst, soll);
  } catch (...) {
    protokollieren("Weckwort nicht angewandt");
  }
}

void SprachnotizenBruecke::_ordner_wechseln() noexcept {
  try {
    if (!_dienst) return;
    // The old service may take seconds to close while it evaluates: that
    // waits on the listening worker, never on the interface thread. The new
    // one's listening job queues behind it there.
    if (auto alt = std::exchange(_dienst, nullptr)) {
      _hoeren_auftrag(QStringLiteral("ordner"), [alt] {
        try {
          alt->schliessen();
        } catch (...) {
        }
        return QVariant();
      });
    }
    _notdienst = false;
    aktivieren();
    if (_zuhoeren && _dienst && !_notdienst && !_alte_haelt_auf()) _hoeren_schicken(_dienst, true);
  } catch (...) {
    protokollieren("Notizordner nicht gewechselt");
  }
}

void SprachnotizenBruecke::_selbststart() noexcept {
  try {
    if (_zu) return;
    aktivieren();
    if (_dienst && _zuhoeren && !_notdienst && !_alte_haelt_auf()) _hoeren_schicken(_dienst, true);
  } catch (...) {
    protokollieren("Selbststart fehlgeschlagen");
  }
}

void SprachnotizenBruecke::sprache_gewaehlt(int i) noexcept {
  try {
    const auto einst = _einst_jetzt();
    ordered_json e = einst ? *einst : notiz_dashboard::vorgaben();
    const ordered_json gespeichert = feld(e, "sprache");
    const std::string bisher = gespeichert.is_string() ? gespeichert.get<std::string>() : std::string("de");
    const std::string code = notiz_dashboard::sprache_code(i, bisher);
    if (gespeichert.is_string() && code == bisher) return;
    e["sprache"] = code;
    _einstellungen_uebernehmen(std::move(e));
  } catch (...) {
    protokollieren("Sprache nicht gesetzt");
  }
}

void SprachnotizenBruecke::pfad_setzen(int nr, const QString& pfad) noexcept {
  try {
    static constexpr const char* FELDER[] = {"engine_ordner", "modell_haupt", "modell_weckwort", "ordner"};
    if (nr < 0 || nr >= static_cast<int>(std::size(FELDER))) return;
    const std::string wert = getrimmt(pfad.toStdString());
    if (wert.empty()) return;
    const auto einst = _einst_jetzt();
    ordered_json e = einst ? *einst : notiz_dashboard::vorgaben();
    e[FELDER[nr]] = wert;
    _einstellungen_uebernehmen(std::move(e));
  } catch (...) {
    protokollieren("Pfad nicht gesetzt");
  }
}

}  // namespace quorvel::sprachnotizen_bruecke
