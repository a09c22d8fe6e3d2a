#include "files/sprecher/cloud/lauf.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <typeinfo>

#include "core/cancel_event.h"
#include "core/formular.h"
#include "core/gerundet.h"
#include "core/http_client.h"
#include "core/json_lose.h"
#include "core/json_text.h"
#include "core/json_wert.h"
#include "core/text/chars.h"
#include "core/text/utf.h"
#include "core/text/utf8_text.h"
#include "files/sprecher/fehler.h"

namespace quorvel::sprecher::cloud {

using fehler::SprecherFehler;
using Json = nlohmann::ordered_json;

namespace {

constexpr std::size_t SPRACHE_MAX = 5;

std::optional<double> zeit(const Json& w) {
  if (w.is_number() || w.is_string()) return json_lose::als_zahl(w);
  return std::nullopt;
}

std::string getrimmt(const std::string& s) { return text::to_utf8(text::strip(text::from_utf8(s))); }

bool gesetzt(const core::CancelEvent* e) { return e && e->is_set(); }

// The name of a failure's kind for the "netz" detail: never its message,
// which may carry a host or more.
std::string art_von(const std::exception& e) {
  if (dynamic_cast<const http::Zeitueberschreitung*>(&e) || dynamic_cast<const http::VerbindungsZeitueberschreitung*>(&e))
    return "Zeitueberschreitung";
  if (dynamic_cast<const http::Verbindungsfehler*>(&e)) return "Verbindungsfehler";
  if (dynamic_cast<const http::NetzFehler*>(&e)) return "NetzFehler";
  return "Fehler";
}

}  // namespace

CloudSprecher::CloudSprecher(Schluessel schluessel, std::shared_ptr<const Zustimmung> zustimmung, Senden senden,
                             std::size_t max_bytes)
    : schluessel_(std::move(schluessel)),
      zustimmung_(std::move(zustimmung)),
      senden_(senden ? std::move(senden) : https_transport()),
      max_bytes_(max_bytes) {}

std::optional<std::string> CloudSprecher::schluessel() const {
  try {
    auto k = schluessel_ ? schluessel_() : std::nullopt;
    if (k && !k->empty()) return k;
  } catch (...) {
    // A key store that fails holds no key for this run.
  }
  return std::nullopt;
}

std::pair<bool, std::string> CloudSprecher::bereit() const {
  if (!zustimmung_ || !zustimmung_->erteilt()) return {false, "keine_zustimmung"};
  if (!schluessel()) return {false, "kein_schluessel"};
  return {true, ""};
}

std::pair<trennung::Ergebnis, Json> CloudSprecher::trenne(std::span<const float> audio, const TrennOptionen& o) const {
  if (!zustimmung_ || !zustimmung_->erteilt()) throw SprecherFehler("keine_zustimmung");
  const auto key = schluessel();
  if (!key) throw SprecherFehler("kein_schluessel");
  if (audio.size() < MIN_SAMPLES) throw SprecherFehler("zu_kurz");
  if (gesetzt(o.abbrechen)) throw SprecherFehler("abgebrochen");
  _sicher(o.fortschritt, 0.05, "hochladen");
  std::string mp3;
  try {
    mp3 = _mp3(audio);
  } catch (...) {
    // Every failure of the encoding is one of computing, with its kind and
    // message as the detail.
    throw SprecherFehler("rechnen", fehler::aus_ausnahme(std::current_exception(), "rechnen").detail);
  }
  if (mp3.size() > max_bytes_) throw SprecherFehler("zu_gross");
  std::vector<std::pair<std::string, std::string>> felder = {
      {"model", std::string(MODELL)}, {"response_format", "diarized_json"}, {"chunking_strategy", "auto"}};
  if (o.sprache && !o.sprache->empty())
    felder.emplace_back("language", std::string(text::utf8_prefix(*o.sprache, SPRACHE_MAX)));
  auto [koerper, typ] = _multipart(felder, mp3, "ton.mp3");
  mp3.clear();
  mp3.shrink_to_fit();
  const Kopf kopf = {{"Authorization", "Bearer " + *key},
                     {"Content-Type", typ},
                     {"Content-Length", std::to_string(koerper.size())}};
  if (gesetzt(o.abbrechen)) throw SprecherFehler("abgebrochen");
  if (!zustimmung_->erteilt()) throw SprecherFehler("keine_zustimmung");
  Gesendet antwort;
  try {
    const core::CancelEvent* e = o.abbrechen;
    antwort = senden_(kopf, koerper, ZEITLIMIT_S, [e] { return gesetzt(e); });
  } catch (const SprecherFehler&) {
    throw;
  } catch (const std::exception& x) {
    if (gesetzt(o.abbrechen)) throw SprecherFehler("abgebrochen");
    throw SprecherFehler("netz", art_von(x));
  } catch (...) {
    throw SprecherFehler("netz", "Fehler");
  }
  if (gesetzt(o.abbrechen)) throw SprecherFehler("abgebrochen");
  if (antwort.status == 401) throw SprecherFehler("kein_schluessel", "401");
  if (antwort.status != 200) throw SprecherFehler("cloud_antwort", "http " + std::to_string(antwort.status));
  _sicher(o.fortschritt, 0.95, "sprecher");
  return auswerten(antwort.body, static_cast<double>(audio.size()) / 16000.0);
}

std::pair<std::string, std::string> _multipart(const std::vector<std::pair<std::string, std::string>>& felder,
                                               std::string_view datei, std::string_view dateiname) {
  formular::Koerper k = formular::bauen(
      felder, {.feld = "file", .name = dateiname, .typ = "audio/mpeg", .inhalt = datei}, formular::neue_grenze());
  return {std::move(k.inhalt), std::move(k.typ)};
}

Gesendet _https_senden(const HttpsZiel& ziel, const Kopf& kopf, const std::string& koerper, double zeitlimit,
                       const std::function<bool()>& halt) {
  http::Anfrage a;
  a.methode = "POST";
  a.url = "https://" + ziel.host + ":" + std::to_string(ziel.port) + std::string(PFAD);
  a.kopf = kopf;
  a.body = koerper;
  a.frist_s = zeitlimit;
  // Each wait is bounded, the whole exchange is not: a large upload on a
  // slow line may take longer than one wait.
  a.gesamt_s = 0.0;
  a.stille_s = zeitlimit;
  a.abbrechen = halt;
  a.nur_eigene_kopfzeilen = true;
  a.umgebungs_proxy = true;
  if (ziel.ca_datei) a.ca_datei = ziel.ca_datei->string();
  std::string body;
  bool zu_lang = false;
  a.stueckweise = [&](std::string_view stueck) {
    if (zu_lang || body.size() + stueck.size() > ANTWORT_MAX) {
      zu_lang = true;
      body.clear();
      return;
    }
    body.append(stueck);
  };
  http::Antwort r = http::senden(a);
  Gesendet g;
  g.status = r.status;
  // A success came piece by piece, any other answer whole. A body beyond
  // the cap is dropped: no answer of that size is one to evaluate.
  g.body = r.status >= 200 && r.status <= 299 ? std::move(body) : std::move(r.body);
  if (zu_lang || g.body.size() > ANTWORT_MAX) g.body.clear();
  return g;
}

Senden https_transport(HttpsZiel ziel) {
  return [ziel = std::move(ziel)](const Kopf& kopf, const std::string& koerper, double zeitlimit,
                                  std::function<bool()> halt) {
    return _https_senden(ziel, kopf, koerper, zeitlimit, halt);
  };
}

void _sicher(const Fortschritt& fortschritt, double anteil, std::string_view phase) noexcept {
  if (!fortschritt) return;
  try {
    fortschritt(anteil, phase);
  } catch (...) {
    // A failing progress display never ends a run.
  }
}

std::pair<trennung::Ergebnis, Json> auswerten(std::string_view antwort, double dauer_s) {
  const Json d = json_text::parse_or_discarded(antwort);
  if (!d.is_object()) throw SprecherFehler("cloud_antwort", "json");
  const auto it = d.find("segments");
  const Json stuecke = it != d.end() && json_wert::wahr(*it) ? *it : Json::array();
  if (!stuecke.is_array()) throw SprecherFehler("cloud_antwort", "json");
  std::map<std::string, std::string> kennung;
  trennung::Ergebnis e;
  Json saetze = Json::array();
  for (const Json& s : stuecke) {
    if (!s.is_object()) continue;
    const auto a = zeit(s.contains("start") ? s["start"] : Json());
    const auto b = zeit(s.contains("end") ? s["end"] : Json());
    if (!a || !b) continue;
    const std::string roh = s.contains("speaker") ? json_wert::als_text(s["speaker"]) : "?";
    auto k = kennung.find(roh);
    if (k == kennung.end()) {
      if (static_cast<int>(kennung.size()) >= MAX_KENNUNGEN) continue;
      k = kennung.emplace(roh, "S" + std::to_string(kennung.size() + 1)).first;
    }
    const double start = zahl::gerundet(*a, 3);
    const double ende = zahl::gerundet(*b, 3);
    if (*b > *a) e.segmente.push_back({start, ende, k->second});
    const Json& t = s.contains("text") ? s["text"] : Json();
    const std::string text = json_wert::wahr(t) ? getrimmt(json_wert::als_text(t)) : std::string();
    if (!text.empty()) {
      Json satz = Json::object();
      satz["spur"] = "datei";
      satz["start_s"] = start;
      satz["ende_s"] = ende;
      satz["text"] = text;
      satz["sprecher"] = k->second;
      saetze.push_back(std::move(satz));
    }
  }
  std::stable_sort(e.segmente.begin(), e.segmente.end(), [](const trennung::Segment& x, const trennung::Segment& y) {
    return std::tie(x.start, x.ende, x.sprecher) < std::tie(y.start, y.ende, y.sprecher);
  });
  e.anzahl = static_cast<int>(kennung.size());
  e.dauer_s = dauer_s;
  e.modell = std::string(MODELL);
  e.rechenzeit_s = 0.0;
  return {std::move(e), std::move(saetze)};
}

}  // namespace quorvel::sprecher::cloud
