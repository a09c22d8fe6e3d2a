#include "update/update_bericht.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <set>
#include <tuple>

#include "account/konto_stand.h"
#include "core/branding.h"
#include "core/erststart.h"
#include "core/json_text.h"
#include "core/json_wert.h"
#include "core/text/utf8_text.h"
#include "core/http_client.h"

namespace quorvel::update_bericht {
namespace {

using Fassung = std::tuple<int, int, int>;

// Guards the set of reports in flight and the memory of accepted ones,
// for the whole process.
std::mutex sperre;
std::set<std::string> unterwegs;

std::mutex server_m;
std::string server_basis;

std::string adresse() {
  std::lock_guard l(server_m);
  return (server_basis.empty() ? std::string(branding::AUTH_BASE) : server_basis) + "/update/bericht";
}

double systemzeit() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool ziffern(std::string_view teil, std::size_t max) {
  return !teil.empty() && teil.size() <= max &&
         std::all_of(teil.begin(), teil.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Three decimal numbers of 1-3, 1-4 and 1-4 digits, filling the whole text.
std::optional<Fassung> fassung_genau(std::string_view text) {
  const std::size_t p1 = text.find('.');
  if (p1 == std::string_view::npos) return std::nullopt;
  const std::size_t p2 = text.find('.', p1 + 1);
  if (p2 == std::string_view::npos) return std::nullopt;
  const std::string_view a = text.substr(0, p1), b = text.substr(p1 + 1, p2 - p1 - 1), c = text.substr(p2 + 1);
  if (!ziffern(a, 3) || !ziffern(b, 4) || !ziffern(c, 4)) return std::nullopt;
  return Fassung{std::stoi(std::string(a)), std::stoi(std::string(b)), std::stoi(std::string(c))};
}

// A version that is no version counts as 0.0.0.
Fassung fassung(std::string_view text) { return fassung_genau(text::strip_utf8(text)).value_or(Fassung{0, 0, 0}); }

bool zeichen_erlaubt(std::string_view text, std::string_view sonder) {
  return std::all_of(text.begin(), text.end(), [&](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           sonder.find(c) != std::string_view::npos;
  });
}

// "ergebnis|nach|code", with "1|" in front for a once-only event.
std::string schluessel(const std::string& ergebnis, const std::string& nach, const std::string& code,
                       bool einmalig) {
  return (einmalig ? "1|" : "") + ergebnis + "|" + nach + "|" + code;
}

bool angenommen(const http::Antwort& antwort) {
  if (antwort.status < 200 || antwort.status > 299) return false;
  const Json a = json_text::parse_or_discarded(antwort.body, {.reject_bom = false});
  return a.is_object() && a.contains("ok") && a["ok"] == true;
}

}  // namespace

Json versuch_pruefen(config::Config& cfg, const std::string& version, double jetzt) noexcept {
  std::string notiz;
  try {
    notiz = std::string(text::strip_utf8(json_wert::text_oder_leer(cfg.get(erststart::K_UPDATE_NOTIZ, ""))));
  } catch (...) {
    return Json::object();
  }
  const std::optional<Fassung> ziel = fassung_genau(notiz);
  if (!ziel) return Json::object();
  if (*ziel > fassung(version)) {
    try {
      long long anzahl = 1;
      const Json satz = cfg.get(FEHLVERSUCHE, Json());
      if (satz.is_object() && satz.value("ziel", Json()) == notiz) {
        if (const auto bisher = json_wert::als_ganzzahl(satz.value("anzahl", Json(0)))) anzahl = *bisher + 1;
      }
      cfg.set(FEHLVERSUCHE, Json{{"ziel", notiz}, {"anzahl", anzahl}, {"zeit", static_cast<long long>(jetzt)}});
      (void)cfg.save();
    } catch (...) {
      // The outcome is still reported; the count may lag one start.
    }
    return Json{{"ergebnis", "fehlgeschlagen"}, {"nach", notiz}, {"code", "installation"}};
  }
  if (notiz == text::strip_utf8(version)) {
    try {
      const Json satz = cfg.get(FEHLVERSUCHE, Json());
      if (!satz.is_null() && !satz.empty()) {
        cfg.set(FEHLVERSUCHE, Json::object());
        (void)cfg.save();
      }
    } catch (...) {
    }
    return Json{{"ergebnis", "installiert"}, {"nach", notiz}};
  }
  return Json::object();
}

Json versuch_pruefen(config::Config& cfg, const std::string& version) noexcept {
  return versuch_pruefen(cfg, version, systemzeit());
}

int fehlversuche(const config::Config& cfg, const std::string& ziel) noexcept {
  try {
    const Json satz = cfg.get(FEHLVERSUCHE, Json());
    if (ziel.empty() || !satz.is_object() || !satz.contains("ziel") || !satz["ziel"].is_string() ||
        satz["ziel"].get<std::string>() != ziel) {
      return 0;
    }
    const Json anzahl = satz.value("anzahl", Json(0));
    // Only a whole number counts; anything else is an unreadable record.
    if (!anzahl.is_number_integer()) return 0;
    return static_cast<int>(std::clamp<long long>(anzahl.get<long long>(), 0, INT_MAX));
  } catch (...) {
    return 0;
  }
}

std::optional<Json> koerper(const std::string& ergebnis, const std::string& von, const std::string& nach,
                            const std::string& code, const std::string& richtlinie) {
  if (std::find(ERGEBNISSE.begin(), ERGEBNISSE.end(), ergebnis) == ERGEBNISSE.end()) return std::nullopt;
  if (!fassung_genau(von) || !fassung_genau(nach)) return std::nullopt;
  std::string kurz = code.substr(0, 40);
  if (!zeichen_erlaubt(kurz, "_.:-")) kurz.clear();
  // A longer policy id is dropped, never cut.
  const bool id_passt = richtlinie.size() <= 40 && zeichen_erlaubt(richtlinie, "._-");
  return Json{{"ergebnis", ergebnis},
              {"von", von},
              {"nach", nach},
              {"code", kurz},
              {"richtlinie", id_passt ? richtlinie : std::string()}};
}

bool _schon_gesendet(const config::Config& cfg, const std::string& key, double jetzt, bool einmalig) {
  const Json gedaechtnis = cfg.get(GESENDET, Json());
  if (!gedaechtnis.is_object() || !gedaechtnis.contains(key)) return false;
  const Json& wann = gedaechtnis[key];
  if (!wann.is_number()) return false;
  if (einmalig) return true;
  // A stamp in the future blocks too, until a day after it.
  return jetzt - wann.get<double>() < TAG_S;
}

void _vermerken(config::Config& cfg, const std::string& key, double jetzt) {
  const Json bisher = cfg.get(GESENDET, Json());
  Json gedaechtnis = bisher.is_object() ? bisher : Json::object();
  gedaechtnis[key] = static_cast<long long>(jetzt);
  if (gedaechtnis.size() > GEDAECHTNIS_MAX) {
    std::vector<std::pair<double, std::string>> alter;
    for (const auto& [k, wann] : gedaechtnis.items()) {
      alter.emplace_back(wann.is_number() ? wann.get<double>() : -INFINITY, k);
    }
    std::stable_sort(alter.begin(), alter.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < gedaechtnis.size() - GEDAECHTNIS_MAX; ++i) gedaechtnis.erase(alter[i].second);
  }
  cfg.set(GESENDET, gedaechtnis);
  (void)cfg.save();
}

void setze_server(std::string basis) {
  std::lock_guard l(server_m);
  server_basis = std::move(basis);
}

struct Versand::Lauf {
  std::mutex m;
  std::condition_variable cv;
  bool fertig = false;
};

Versand::Versand(Zugang zugang) : zugang_(std::move(zugang)) {}

Versand::~Versand() { abwarten(); }

double Versand::jetzt() const { return zugang_.jetzt ? zugang_.jetzt() : systemzeit(); }

bool Versand::zustellen(const Json& body, const Optionen& optionen) const {
  if (optionen.sende) {
    optionen.sende(body);
    return true;
  }
  // Only for a signed-in user: an anonymous endpoint would be an open
  // place to write to.
  if (!zugang_.konto) return false;
  const Json stand = zugang_.konto();
  if (stand.is_null() || !account::is_logged_in(stand)) return false;
  const Json frisch = account::ensure_fresh(stand);
  const Json& nutzen = account::is_logged_in(frisch) ? frisch : stand;
  return angenommen(http::post(adresse(), json_text::dump(body), "application/json", ANFRAGE_FRIST_S,
                                        account::access_token(nutzen)));
}

bool Versand::senden(config::Config& cfg, const std::string& ergebnis, const std::string& von,
                     const std::string& nach, const Optionen& optionen) {
  const std::optional<Json> body = koerper(ergebnis, von, nach, optionen.code, optionen.richtlinie);
  if (!body) return false;
  const std::string key = schluessel(ergebnis, nach, (*body)["code"].get<std::string>(), optionen.einmalig);
  {
    std::lock_guard l(sperre);
    if (unterwegs.contains(key) || _schon_gesendet(cfg, key, jetzt(), optionen.einmalig)) return false;
    unterwegs.insert(key);
  }
  auto lauf = std::make_shared<Lauf>();
  try {
    std::lock_guard l(faeden_m_);
    // Workers that have ended are joined here, so the list stays short.
    std::erase_if(faeden_, [](auto& eintrag) {
      std::lock_guard fl(eintrag.first->m);
      return eintrag.first->fertig;
    });
    faeden_.emplace_back(lauf, std::jthread([this, &cfg, body = *body, key, optionen, lauf] {
                           pthread_setname_np(pthread_self(), "update-bericht");
                           bool ok = false;
                           try {
                             ok = zustellen(body, optionen);
                           } catch (...) {
                             // Offline, a server not ready for it: the next occasion sends again.
                           }
                           {
                             std::lock_guard l(sperre);
                             unterwegs.erase(key);
                             if (ok) {
                               try {
                                 _vermerken(cfg, key, jetzt());
                               } catch (...) {
                               }
                             }
                           }
                           std::lock_guard fl(lauf->m);
                           lauf->fertig = true;
                           lauf->cv.notify_all();
                         }));
  } catch (...) {
    std::lock_guard l(sperre);
    unterwegs.erase(key);
    throw;
  }
  if (optionen.warten) {
    std::unique_lock fl(lauf->m);
    lauf->cv.wait_for(fl, std::chrono::duration<double>(WARTEN_MAX_S), [&] { return lauf->fertig; });
  }
  return true;
}

void Versand::abwarten() {
  std::vector<std::pair<std::shared_ptr<Lauf>, std::jthread>> alle;
  {
    std::lock_guard l(faeden_m_);
    alle.swap(faeden_);
  }
  alle.clear();  // joins
}

}  // namespace quorvel::update_bericht
