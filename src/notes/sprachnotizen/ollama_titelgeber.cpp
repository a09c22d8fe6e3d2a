#include "core/http_client.h"
#include "core/json_text.h"
#include "core/text/chars.h"
#include "core/text/utf.h"
#include "notes/sprachnotizen/prioritaet.h"
#include "notes/sprachnotizen/titel.h"
#include "notes/sprachnotizen/titelgeber.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>

namespace quorvel::sprachnotizen::titelgeber {
namespace {

constexpr std::size_t KOERPER_HOECHSTENS = 8u << 20;
constexpr double AUFWAERM_FRIST_S = 60.0;

std::string ohne_schraegstriche(std::string_view a) {
  while (!a.empty() && a.back() == '/') a.remove_suffix(1);
  return std::string(a);
}

nlohmann::ordered_json json_lesen(const std::string& body) {
  json_text::ParseOptions wie;
  wie.reject_bom = false;
  return json_text::parse(body, wie);
}

}  // namespace

OllamaTitelgeber::OllamaTitelgeber(std::string_view adresse, std::string_view modell)
    : OllamaTitelgeber(adresse, modell, Optionen{}) {}

OllamaTitelgeber::OllamaTitelgeber(std::string_view adresse, std::string_view modell, Optionen o)
    : adresse_(ohne_schraegstriche(adresse)), modell_(modell), o_(std::move(o)) {}

double OllamaTitelgeber::jetzt() const {
  if (o_.uhr) return o_.uhr();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::optional<std::string> OllamaTitelgeber::letzter_fehler() const {
  std::lock_guard lock(lock_);
  return letzter_fehler_;
}

void OllamaTitelgeber::fehler_setzen(std::optional<std::string> f) {
  std::lock_guard lock(lock_);
  letzter_fehler_ = std::move(f);
}

bool OllamaTitelgeber::erreichbar() {
  {
    std::lock_guard lock(lock_);
    if (geprueft_ && jetzt() - geprueft_->first < PRUEF_GILT_S) return geprueft_->second;
  }
  bool gefunden = false;
  try {
    http::Anfrage a;
    a.url = adresse_ + "/api/tags";
    a.frist_s = o_.pruef_frist_s;
    a.hoechstens_bytes = KOERPER_HOECHSTENS;
    const http::Antwort antwort = http::senden(a);
    http::status_pruefen(antwort);
    if (antwort.status < 200 || antwort.status > 299) throw http::HttpFehler(antwort.status, "kein Erfolg");
    const auto liste = json_lesen(antwort.body);
    if (!liste.is_object()) throw std::runtime_error("keine Modellliste");
    const auto it = liste.find("models");
    if (it != liste.end()) {
      if (!it->is_array()) throw std::runtime_error("keine Modellliste");
      for (const auto& m : *it) {
        if (!m.is_object() || !m.contains("name") || !m["name"].is_string()) continue;
        const auto& n = m["name"].get_ref<const std::string&>();
        if (n == modell_ || n == modell_ + ":latest") gefunden = true;
      }
    }
  } catch (const std::exception&) {
    gefunden = false;
  }
  std::lock_guard lock(lock_);
  geprueft_ = std::make_pair(jetzt(), gefunden);
  return gefunden;
}

std::string OllamaTitelgeber::post(const nlohmann::ordered_json& koerper, double frist) {
  http::Anfrage a;
  a.methode = "POST";
  a.url = adresse_ + "/v1/chat/completions";
  a.kopf = {{"Content-Type", "application/json"}};
  a.body = json_text::dump(koerper);
  a.frist_s = frist;
  a.hoechstens_bytes = KOERPER_HOECHSTENS;
  http::Antwort antwort = http::senden(a);
  if (antwort.status < 200 || antwort.status > 299) {
    throw http::HttpFehler(antwort.status, "HTTP " + std::to_string(antwort.status));
  }
  return std::move(antwort.body);
}

std::pair<std::string, std::optional<Auswertung>> OllamaTitelgeber::anfragen(std::string_view wortlaut) {
  const double t0 = jetzt();
  const bool json_modus = json_ok_;
  std::string body;
  try {
    body = post(anfrage_json(modell_, wortlaut, {json_modus, false, MAX_ZEICHEN}), o_.frist_s);
  } catch (const http::HttpFehler& e) {
    if (!json_modus || (e.status() != 400 && e.status() != 422)) throw;
    // This server does not take JSON mode: ask it plainly from now on.
    json_ok_ = false;
    const double rest = std::max(1.0, o_.frist_s - (jetzt() - t0));
    body = post(anfrage_json(modell_, wortlaut, {false, false, MAX_ZEICHEN}), rest);
  }
  const auto antwort = json_lesen(body);
  const auto& inhalt = antwort.at("choices").at(0).at("message").at("content");
  if (!inhalt.is_string()) throw std::runtime_error("keine Antwort in choices");
  const std::string text = inhalt.get<std::string>();
  return {text, inhalt_auswerten(text)};
}

TitelVorschlag OllamaTitelgeber::vorschlagen(std::string_view wortlaut) {
  const auto explizit = prioritaet::ausdruecklich(wortlaut);
  std::optional<Auswertung> ki;
  if (text::is_blank(text::from_utf8(wortlaut))) {
    fehler_setzen("leerer Wortlaut");
  } else if (!erreichbar()) {
    fehler_setzen("Ollama nicht erreichbar");
  } else {
    try {
      ki = anfragen(wortlaut).second;
      fehler_setzen(ki ? std::nullopt : std::optional<std::string>("Antwort ohne brauchbaren Titel"));
    } catch (const std::exception& e) {
      std::lock_guard lock(lock_);
      letzter_fehler_ = "Titel-KI: " + std::string(e.what());
      geprueft_.reset();
    }
  }
  const std::string titel_text = ki ? titel::kuerzen(ki->titel) : titel::notfall(wortlaut);
  const typen::Prioritaet p =
      explizit ? *explizit : (ki && ki->prioritaet ? *ki->prioritaet : typen::PRIORITAET_STANDARD);
  return {titel_text, p};
}

bool OllamaTitelgeber::aufwaermen() {
  if (!erreichbar()) return false;
  try {
    post(anfrage_json(modell_, "Test", {false, true, MAX_ZEICHEN}), AUFWAERM_FRIST_S);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace quorvel::sprachnotizen::titelgeber
