#include "discord/bot/weiche.h"

#include <pthread.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>

#include "core/http_client.h"
#include "core/json_text.h"
#include "core/text/utf.h"
#include "discord/bot/http_wache.h"
#include "discord/bot_kern/fehler.h"
#include "platform/net/http_server.h"

namespace quorvel::discord_bot::weiche {
namespace {

using platform::net::Anfrage;
using platform::net::Verbindung;

constexpr const char* SERVER_NAME = "QuorvelKI";

void json_antwort(Verbindung& v, int status, const nlohmann::ordered_json& daten) {
  json_text::DumpOptions form;
  form.ensure_ascii = false;
  const auto koerper = json_text::dump(daten, form);
  platform::net::antworten(v, "HTTP/1.0", status,
                           {{"Server", SERVER_NAME},
                            {"Date", platform::net::http_datum()},
                            {"Content-Type", "application/json; charset=utf-8"},
                            {"Content-Length", std::to_string(koerper.size())},
                            {"Cache-Control", "no-store"}},
                           koerper);
}

void fehler(Verbindung& v, int status, const std::string& text) {
  json_antwort(v, status, nlohmann::ordered_json{{"error", text}});
}

}  // namespace

// One request per connection, as HTTP/1.0: the answer ends with the close.
class KiWeiche::Handler {
 public:
  Handler(KiWeiche& w, const Anfrage& a, Verbindung& v) : w_(w), a_(a), v_(v) {}

  void verteilen() {
    v_.schliessen_danach();
    if (!wache()) return;
    const auto pfad = a_.pfad();
    if (a_.methode == "GET") {
      if (pfad != "/health") return fehler(v_, 404, "Unbekannter Pfad");
      json_antwort(v_, 200, nlohmann::ordered_json{{"status", "ok"}, {"geladen", w_.geladen()}});
      return;
    }
    if (pfad != "/v1/chat/completions") return fehler(v_, 404, "Unbekannter Pfad");
    auto koerper = lesen();
    if (!koerper) return;
    w_.anfang();
    try {
      frage(*koerper);
    } catch (...) {
      w_.ende();
      throw;
    }
    w_.ende();
  }

 private:
  bool wache() {
    if (!http_wache::host_erlaubt(a_, w_.port_)) {
      fehler(v_, 403, "Host nicht erlaubt");
      return false;
    }
    if (a_.feld("Origin")) {
      fehler(v_, 403, "Anfragen mit Origin sind nicht erlaubt");
      return false;
    }
    if (!http_wache::token_passt(a_, w_.token_)) {
      fehler(v_, 401, "Nicht autorisiert");
      return false;
    }
    return true;
  }

  std::optional<std::string> lesen() {
    std::size_t n = 0;
    if (http_wache::laenge(a_, n) != http_wache::Laenge::gut) {
      fehler(v_, 411, "Content-Length erforderlich");
      return std::nullopt;
    }
    if (n > MAX_KOERPER) {
      http_wache::ablassen(v_, n);
      fehler(v_, 413, "Körper zu groß");
      return std::nullopt;
    }
    // A client that closed its side early has what came forwarded.
    return v_.lesen_genau(n);
  }

  void frage(const std::string& koerper) {
    Ziel ziel;
    try {
      ziel = w_.bereit_machen();
    } catch (const fehler::DiscordBotFehler& e) {
      return fehler(v_, 503, "Die KI konnte nicht starten: " + e.text());
    } catch (const std::exception&) {
      // Only the service's own errors carry a sentence meant for the user.
      return fehler(v_, 503, "Die KI konnte nicht starten: Unerwarteter Fehler.");
    }
    weiterreichen(ziel, koerper);
  }

  void weiterreichen(const Ziel& ziel, const std::string& koerper) {
    http::Anfrage an;
    an.methode = "POST";
    an.url = std::string("http://") + HOST + ":" + std::to_string(ziel.first) + "/v1/chat/completions";
    auto accept = a_.feld("Accept").value_or("");
    an.kopf = {{"Content-Type", "application/json"},
               {"Accept", accept.empty() ? "*/*" : accept},
               {"Accept-Encoding", "identity"}};
    if (!ziel.second.empty()) an.kopf.emplace_back("Authorization", "Bearer " + ziel.second);
    an.nur_eigene_kopfzeilen = true;
    an.body = koerper;
    // 600 s to connect and for every read; no bound on a long stream.
    an.frist_s = ANTWORT_ZEIT;
    an.gesamt_s = 0.0;
    an.abbrechen = [this] { return w_.halt_.is_set(); };
    bool kopf_raus = false;
    an.kopf_fertig = [&](long status, const http::Kopfzeilen& kopf) {
      std::string typ = "application/json";
      for (const auto& [k, wert] : kopf) {
        std::string klein = k;
        std::transform(klein.begin(), klein.end(), klein.begin(), [](unsigned char c) { return std::tolower(c); });
        if (klein == "content-type") {
          typ = wert;
          break;
        }
      }
      kopf_raus = true;
      platform::net::antworten(v_, "HTTP/1.0", static_cast<int>(status),
                               {{"Server", SERVER_NAME},
                                {"Date", platform::net::http_datum()},
                                {"Content-Type", typ},
                                {"Cache-Control", "no-store"}},
                               "");
    };
    an.stueckweise = [&](std::string_view stueck) {
      v_.schreiben(stueck);
      w_.lebt();
    };
    try {
      http::senden(an);
    } catch (const platform::net::VerbindungWeg&) {
      // The bot went away: the forward ends quietly.
    } catch (const std::exception&) {
      if (!kopf_raus) fehler(v_, 503, "Die KI antwortet nicht");
    }
  }

  KiWeiche& w_;
  const Anfrage& a_;
  Verbindung& v_;
};

KiWeiche::KiWeiche(std::string token, std::function<Ziel()> hochfahren, std::function<void()> herunterfahren,
                   std::function<bool()> laeuft, Optionen optionen)
    : token_(std::move(token)),
      hoch_(std::move(hochfahren)),
      runter_(std::move(herunterfahren)),
      laeuft_(std::move(laeuft)),
      optionen_(std::move(optionen)) {
  if (text::from_utf8(token_).size() < 16) throw std::invalid_argument("Token zu kurz");
  if (!optionen_.protokoll) optionen_.protokoll = [](const std::string&) {};
  zuletzt_ = jetzt();
  platform::net::ServerOptionen s;
  s.host = HOST;
  s.port = 0;
  s.methoden = {"GET", "POST"};
  s.server_name = SERVER_NAME;
  s.faden_name = "discord-bot-ki";
  server_ = std::make_unique<platform::net::HttpServer>(
      s, [this](const Anfrage& a, Verbindung& v) { Handler(*this, a, v).verteilen(); });
  port_ = server_->port();
}

KiWeiche::~KiWeiche() { stoppen(); }

double KiWeiche::jetzt() const {
  if (optionen_.uhr) return optionen_.uhr();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string KiWeiche::url() const { return std::string("http://") + HOST + ":" + std::to_string(port_); }

std::set<std::string> KiWeiche::erlaubte_hosts() const {
  return {"127.0.0.1:" + std::to_string(port_), "localhost:" + std::to_string(port_)};
}

void KiWeiche::ziel_setzen(Ziel ziel) {
  std::lock_guard lock(zustand_);
  ziel_ = std::move(ziel);
}

bool KiWeiche::geladen() {
  std::lock_guard lock(zustand_);
  return ziel_.has_value() && laeuft_();
}

int KiWeiche::aktiv() {
  std::lock_guard lock(zustand_);
  return aktiv_;
}

void KiWeiche::anfang() {
  std::lock_guard lock(zustand_);
  ++aktiv_;
  zuletzt_ = jetzt();
}

void KiWeiche::ende() {
  std::lock_guard lock(zustand_);
  aktiv_ = std::max(0, aktiv_ - 1);
  zuletzt_ = jetzt();
}

void KiWeiche::lebt() {
  std::lock_guard lock(zustand_);
  zuletzt_ = jetzt();
}

Ziel KiWeiche::bereit_machen() {
  std::lock_guard wach(sperre_);
  std::optional<Ziel> ziel;
  {
    std::lock_guard lock(zustand_);
    ziel = ziel_;
  }
  if (ziel && laeuft_()) return *ziel;
  optionen_.protokoll(ziel ? "KI war beendet, wird neu gestartet" : "KI wird geweckt");
  Ziel neu = hoch_();
  std::lock_guard lock(zustand_);
  ziel_ = neu;
  zuletzt_ = jetzt();
  return neu;
}

void KiWeiche::vorwaermen() { bereit_machen(); }

bool KiWeiche::schlafen_pruefen() {
  if (!optionen_.spiel) return false;
  std::unique_lock wach(sperre_);
  {
    std::lock_guard lock(zustand_);
    const bool leer = aktiv_ == 0 && jetzt() - zuletzt_ >= optionen_.leerlauf_s;
    if (!leer || !ziel_) return false;
    ziel_.reset();
  }
  optionen_.protokoll("KI schläft (Spielmodus)");
  runter_();
  return true;
}

void KiWeiche::starten() {
  if (waechter_.joinable()) return;
  server_->starten();
  waechter_ = std::jthread([this] {
    ::pthread_setname_np(::pthread_self(), "discord-bot-ki-");
    const auto takt = std::chrono::duration<double>(optionen_.waechter_takt_s);
    while (!halt_.wait_for(takt)) {
      try {
        schlafen_pruefen();
      } catch (...) {
      }
    }
  });
}

void KiWeiche::stoppen() noexcept {
  std::call_once(gestoppt_, [this] {
    halt_.set();
    if (waechter_.joinable()) waechter_.join();
    if (server_) server_->stoppen();
  });
}

}  // namespace quorvel::discord_bot::weiche
