#include "files/sprecher/ablage.h"

#include <cmath>
#include <system_error>

#include "core/atomic_file.h"
#include "core/json_lose.h"
#include "core/json_text.h"
#include "core/json_wert.h"
#include "core/text/chars.h"
#include "core/text/utf.h"
#include "files/sprecher/bearbeiten.h"
#include "sessions/sitzung/ordner_sperre.h"
#include "sessions/sitzung_bibliothek/bibliothek.h"

namespace quorvel::sprecher::ablage {

namespace fs = std::filesystem;

namespace {

constexpr double ZEIT_TOLERANZ_S = 0.05;
constexpr std::size_t KENNUNG_MAX = 120;

bool kennung_ok(std::string_view k) {
  if (k.empty() || k.size() > KENNUNG_MAX || k == "." || k == "..") return false;
  for (const char c : k) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool regulaer(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

Json lies(const fs::path& p) { return sitzung_bibliothek::_lies_json(p).value_or(Json::object()); }

const Json& feld(const Json& o, const char* k) {
  static const Json leer;
  if (!o.is_object()) return leer;
  const auto it = o.find(k);
  return it == o.end() ? leer : *it;
}

// A number, or a text holding one; booleans are no times.
std::optional<double> zeit(const Json& w) {
  if (w.is_number() || w.is_string()) return json_lose::als_zahl(w);
  return std::nullopt;
}

void schreibe(const fs::path& pfad, const Json& d) {
  json_text::DumpOptions form;
  form.indent = 1;
  form.ensure_ascii = false;
  atomic_file::Options o;
  o.partial = fs::path(pfad.string() + WERKSTUECK);
  if (const auto ec = atomic_file::replace(pfad, json_text::dump(d, form), o)) throw std::system_error(ec, "sprecher");
}

}  // namespace

bool _eigen(const std::string& k, const Json& v) {
  if (v.is_object() && v.contains("eigen")) return v["eigen"] == Json(true);
  return feld(v, "name") != Json(bearbeiten::standard_name(k));
}

bool _gleiche_zeiten(const Json& alt, const Json& neu) {
  const std::size_t n = std::min(alt.size(), neu.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (!alt[i].is_object() || !neu[i].is_object()) continue;
    for (const char* k : {"start_s", "ende_s"}) {
      const auto a = zeit(feld(alt[i], k));
      const auto b = zeit(feld(neu[i], k));
      if (!a || !b) break;
      if (std::abs(*a - *b) > ZEIT_TOLERANZ_S) return false;
    }
  }
  return true;
}

SitzungsAblage::SitzungsAblage(fs::path basis, double frist_s) : basis_(std::move(basis)), frist_s_(frist_s) {}

std::optional<fs::path> SitzungsAblage::_ordner(std::string_view kennung) const {
  if (!kennung_ok(kennung)) return std::nullopt;
  fs::path ordner = basis_ / std::string(kennung);
  if (!regulaer(ordner / META)) return std::nullopt;
  return ordner;
}

std::optional<std::string> SitzungsAblage::audio_pfad(std::string_view kennung) const {
  const auto ordner = _ordner(kennung);
  if (!ordner) return std::nullopt;
  const Json kopf = lies(*ordner / META);
  const Json& datei = feld(kopf, "datei");
  if (!datei.is_string() || datei.get_ref<const std::string&>().empty()) return std::nullopt;
  fs::path p(datei.get<std::string>());
  if (!p.is_absolute()) p = *ordner / p;
  if (!regulaer(p)) return std::nullopt;
  return p.string();
}

std::optional<Json> SitzungsAblage::laden(std::string_view kennung) const {
  const auto ordner = _ordner(kennung);
  if (!ordner) return std::nullopt;
  Json kopf;
  Json ergebnis;
  {
    const sitzung::OrdnerSperre sperre(*ordner, frist_s_);
    kopf = lies(*ordner / META);
    ergebnis = lies(*ordner / ERK_ORDNER / ERK_ERGEBNIS);
  }
  Json aufnahme = Json::object();
  const Json& saetze = feld(ergebnis, "saetze");
  aufnahme["saetze"] = saetze.is_array() ? saetze : Json::array();
  Json block = feld(kopf, "sprecher");
  if (!block.is_object() || !feld(block, "liste").is_object()) return aufnahme;
  const Json& namen = feld(kopf, "sprecher_namen");
  for (auto& [k, e] : block["liste"].items()) {
    const Json& n = feld(namen, k.c_str());
    if (!e.is_object() || !n.is_string() || text::is_blank(text::from_utf8(n.get_ref<const std::string&>())))
      continue;
    e["name"] = n;
    e["eigen"] = true;
  }
  bool zugeordnet = false;
  for (const Json& s : aufnahme["saetze"])
    if (s.is_object() && json_wert::wahr(feld(s, "sprecher"))) zugeordnet = true;
  if (!aufnahme["saetze"].empty() && !zugeordnet) {
    const Json& segmente = feld(block, "segmente");
    aufnahme["saetze"] = bearbeiten::zuordnen(aufnahme["saetze"], json_wert::wahr(segmente) ? segmente : Json::array());
  }
  aufnahme["sprecher"] = std::move(block);
  return aufnahme;
}

void SitzungsAblage::speichern(std::string_view kennung, const Json& daten) const {
  const auto ordner = _ordner(kennung);
  if (!ordner) throw SitzungFehlt(std::string(kennung));
  const sitzung::OrdnerSperre sperre(*ordner, frist_s_);
  const fs::path kopf_pfad = *ordner / META;
  auto kopf = sitzung_bibliothek::_lies_json(kopf_pfad);
  if (!kopf) throw SitzungFehlt(std::string(kennung));

  if (const Json& block = feld(daten, "sprecher"); block.is_object()) {
    Json namen = Json::object();
    const Json& liste = feld(block, "liste");
    if (json_wert::wahr(liste)) {
      if (!liste.is_object()) throw std::invalid_argument("liste");
      for (const auto& [k, e] : liste.items())
        if (e.is_object() && json_wert::wahr(feld(e, "name")) && _eigen(k, e)) namen[k] = e["name"];
    }
    (*kopf)["sprecher"] = block;
    (*kopf)["sprecher_namen"] = std::move(namen);
  }

  const fs::path erk_pfad = *ordner / ERK_ORDNER / ERK_ERGEBNIS;
  std::error_code ec;
  const bool erk_da = fs::exists(erk_pfad, ec);
  std::optional<Json> ergebnis = sitzung_bibliothek::_lies_json(erk_pfad);
  if (erk_da && !ergebnis) throw DatenUngueltig("ergebnis_unlesbar");

  const Json* neu = &feld(daten, "saetze");
  const std::string zustand = json_wert::als_text(feld(feld(*kopf, "abschrift"), "zustand"));
  // A transcription that has not finished writes the result file itself,
  // without this lock: its sentences are left to it.
  if (feld(*kopf, "abschrift").is_object() && (zustand == "wartet" || zustand == "laeuft")) neu = nullptr;

  if (neu && neu->is_array() && (erk_da || !neu->empty())) {
    Json erg = ergebnis.value_or(Json::object());
    Json gespeichert = feld(erg, "saetze").is_array() ? erg["saetze"] : Json::array();
    if (gespeichert.size() == neu->size()) {
      if (!_gleiche_zeiten(gespeichert, *neu)) throw DatenUngueltig("saetze_veraendert");
      for (std::size_t i = 0; i < gespeichert.size(); ++i) {
        Json& alt = gespeichert[i];
        const Json& n = (*neu)[i];
        if (!alt.is_object() || !n.is_object()) continue;
        if (json_wert::wahr(feld(n, "sprecher"))) {
          alt["sprecher"] = n["sprecher"];
        } else {
          alt.erase("sprecher");
        }
      }
      erg["saetze"] = std::move(gespeichert);
    } else if (!gespeichert.empty()) {
      throw DatenUngueltig("saetze_veraendert");
    } else {
      erg["saetze"] = *neu;
    }
    fs::create_directories(erk_pfad.parent_path());
    schreibe(erk_pfad, erg);
  }
  schreibe(kopf_pfad, *kopf);
}

}  // namespace quorvel::sprecher::ablage
