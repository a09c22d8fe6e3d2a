#include "notes/sprachnotizen/ollama/laden.h"

#include "core/http_client.h"
#include "core/json_text.h"
#include "core/text/utf.h"
#include "core/text/utf8_text.h"
#include "notes/sprachnotizen/ollama/ollama.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <map>

namespace quorvel::sprachnotizen::ollama {
namespace {

constexpr std::size_t ZEILE_HOECHSTENS = 1u << 20;
constexpr const char* EINRICHTEN[] = {"verifying", "writing", "removing"};

[[noreturn]] void os_fehler(const std::string& text) {
  throw core::OsFehler(std::make_error_code(std::errc::io_error), text, "ollama");
}

// Stops reading once "success" came: the server may still be sending.
struct Fertig {};

}  // namespace

PullLeser::PullLeser(const LadeOptionen& o, std::function<double()> uhr)
    : o_(o), uhr_(std::move(uhr)), start_(uhr_()) {}

void PullLeser::stueck(std::string_view daten) {
  for (char c : daten) {
    if (c != '\n') {
      if (zeile_.size() >= ZEILE_HOECHSTENS) os_fehler("Ollama ist nicht erreichbar");
      zeile_ += c;
      continue;
    }
    const bool fertig = zeile(zeile_);
    zeile_.clear();
    if (fertig) throw Fertig{};
  }
}

void PullLeser::ende() {
  if (!zeile_.empty()) zeile(zeile_);
  zeile_.clear();
}

void PullLeser::melden(const std::string& text, std::optional<double> anteil) {
  if (o_.fortschritt) o_.fortschritt(text, anteil);
}

bool PullLeser::zeile(std::string_view roh) {
    if (o_.abbruch && o_.abbruch->gesetzt()) throw Abgebrochen();
    if (uhr_() - start_ > o_.frist_s) {
      os_fehler("Das Laden dauert zu lange und wurde beendet. Es geht später dort weiter, wo es stand");
    }
    json_text::ParseOptions wie;
    wie.reject_bom = false;
    const auto j = json_text::parse_or_discarded(text::repair_utf8(roh), wie);
    if (j.is_discarded() || !j.is_object()) return false;
    if (const auto e = j.find("error"); e != j.end() && e->is_string()) os_fehler(fehlertext(e->get<std::string>()));
    std::string status;
    if (const auto s = j.find("status"); s != j.end() && s->is_string()) status = s->get<std::string>();
    if (status == "success") {
      fertig_ = true;
      return true;
    }
    for (const char* wort : EINRICHTEN) {
      if (status.find(wort) != std::string::npos) {
        einrichten();
        return false;
      }
    }
    if (eingerichtet_) return false;
    const auto digest = j.find("digest");
    const auto total = j.find("total");
    if (digest != j.end() && digest->is_string() && total != j.end() && total->is_number_integer()) {
      const long long t = total->get<long long>();
      long long c = 0;
      if (const auto ce = j.find("completed"); ce != j.end() && ce->is_number_integer()) c = ce->get<long long>();
      teile_[digest->get<std::string>()] = {t, std::min(c, t)};
    }
    long long gesamt = 0;
    long long erledigt = 0;
    for (const auto& [d, paar] : teile_) {
      gesamt += paar.first;
      erledigt += paar.second;
    }
    if (gesamt > 0) {
      fortschreiten(gesamt, erledigt);
    } else if (status.find("manifest") != std::string::npos) {
      melden("Modell wird geholt \u2026", std::nullopt);
    }
    return false;
}

void PullLeser::einrichten() {
    if (eingerichtet_) return;
    eingerichtet_ = true;
    melden("Wird eingerichtet \u2026", std::nullopt);
}

void PullLeser::fortschreiten(long long gesamt, long long erledigt) {
    const double anteil = std::clamp(static_cast<double>(erledigt) / static_cast<double>(gesamt), 0.0, 1.0);
    const int prozent = std::max(letzte_.value_or(0), static_cast<int>(anteil * 100.0));
    const double jetzt = uhr_();
    proben_.emplace_back(jetzt, erledigt);
    while (proben_.size() > 2 && jetzt - proben_.front().first > MESS_FENSTER_S) proben_.pop_front();
    if (erledigt >= gesamt) {
      einrichten();
      return;
    }
    std::string text = "Modell wird geladen: " + std::to_string(prozent) + " % \u00B7 " + mb_text(erledigt) +
                       " von " + mb_text(gesamt) + " MB";
    const auto [t0, c0] = proben_.front();
    if (jetzt - t0 >= MESS_MIN_S && erledigt > c0) {
      const double rate = static_cast<double>(erledigt - c0) / (jetzt - t0);
      text += " \u00B7 " + restzeit_text(static_cast<double>(gesamt - erledigt) / rate);
    }
    if (text != letzter_text_ && (prozent != letzte_ || jetzt - gemeldet_um_ >= MELDE_TAKT_S)) {
      letzte_ = prozent;
      letzter_text_ = text;
      gemeldet_um_ = jetzt;
      melden(text, anteil);
    }
  }

namespace {

double monoton() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

}  // namespace

void modell_laden(std::string_view adresse, std::string_view modell, const LadeOptionen& o) {
  if (o.fortschritt) o.fortschritt("Modell wird geholt \u2026", std::nullopt);
  nlohmann::ordered_json koerper;
  koerper["name"] = modell;
  koerper["stream"] = true;
  PullLeser lauf(o, o.uhr ? o.uhr : monoton);
  http::Anfrage a;
  a.methode = "POST";
  a.url = basis(adresse) + "/api/pull";
  a.kopf = {{"Content-Type", "application/json"}};
  a.body = json_text::dump(koerper);
  // One limit for connecting and for each wait; the whole run is bounded by
  // frist_s, looked at per line.
  a.frist_s = std::min(LESE_FRIST_S, std::max(1.0, o.frist_s));
  a.gesamt_s = std::max(o.frist_s, a.frist_s) + LESE_FRIST_S;
  if (o.abbruch) a.abbrechen = [marke = o.abbruch->marke()] { return marke->load(); };
  a.stueckweise = [&lauf](std::string_view d) { lauf.stueck(d); };
  try {
    const http::Antwort antwort = http::senden(a);
    if (antwort.status < 200 || antwort.status > 299) os_fehler("Ollama ist nicht erreichbar");
    lauf.ende();
  } catch (const Fertig&) {
  } catch (const Abgebrochen&) {
    throw;
  } catch (const core::OsFehler&) {
    if (o.abbruch && o.abbruch->gesetzt()) throw Abgebrochen();
    throw;
  } catch (const std::exception&) {
    if (o.abbruch && o.abbruch->gesetzt()) throw Abgebrochen();
    os_fehler("Ollama ist nicht erreichbar");
  }
  if (o.abbruch && o.abbruch->gesetzt()) throw Abgebrochen();
  if (!lauf.fertig()) os_fehler("Das Laden wurde nicht abgeschlossen");
}

std::string mb_text(long long n) { return fmt::format("{:.0f}", static_cast<double>(std::max(0LL, n)) / 1e6); }

std::string restzeit_text(double s) {
  s = std::max(s, 1.0);
  if (s < 10) return "noch wenige Sekunden";
  if (s < 60) return "noch etwa " + std::to_string(5 * static_cast<long long>(std::nearbyint(s / 5))) + " s";
  long long m = static_cast<long long>(std::floor(s / 60));
  if (std::fmod(s, 60.0) > 30) ++m;
  if (m < 60) return "noch etwa " + std::to_string(m) + " Min";
  return "noch etwa " + std::to_string(m / 60) + " h " + std::to_string(m % 60) + " Min";
}

std::string fehlertext(std::string_view roh) {
  const std::string k = text::lower_utf8(roh);
  for (const char* f : {"no such host", "dial tcp", "lookup ", "i/o timeout", "timeout", "connection refused",
                        "connection reset", "network is unreachable", "unexpected eof", "tls", "proxy"}) {
    if (k.find(f) != std::string::npos) {
      return "Keine Internetverbindung zum Modell-Server. Das Laden geht später dort weiter, wo es stand";
    }
  }
  for (const char* f : {"disk", "no space"}) {
    if (k.find(f) != std::string::npos) return "Auf dem Laufwerk ist zu wenig Platz für das Titel-Modell";
  }
  return text::to_utf8(text::from_utf8(roh).substr(0, 200));
}

}  // namespace quorvel::sprachnotizen::ollama
