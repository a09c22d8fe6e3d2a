#include "phone/mailbox/oauth.h"

#include <httplib.h>
#include <sys/socket.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <thread>

#include "account/oauth_google.h"
#include "account/oauth_result_page.h"
#include "core/json_text.h"
#include "phone/handy/krypto.h"
#include "phone/handy/schluessel.h"
#include "phone/mailbox/netz.h"
#include "platform/shell_open.h"

namespace quorvel::handy::briefkasten::oauth {
namespace {

using Json = nlohmann::json;
using Felder = std::vector<std::pair<std::string, std::string>>;

constexpr auto NACHLAUF = std::chrono::seconds(8);
constexpr auto SCHRITT = std::chrono::milliseconds(200);
constexpr double LAUFZEIT_OHNE_ANGABE = 3600;
constexpr double SICHERHEIT = 60;
constexpr const char* ERSATZSEITE = "<!doctype html><meta charset=utf-8><title>Quorvel</title>OK";

double wanduhr() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string als_text(const Json& j, const char* name) {
  if (!j.contains(name) || j[name].is_null()) return "";
  return j[name].is_string() ? j[name].get<std::string>() : j[name].dump();
}

Json token_ruf(const OAuthKonfig& konf, Felder felder) {
  felder.emplace_back("client_id", konf.client_id);
  if (!konf.client_secret.empty()) felder.emplace_back("client_secret", konf.client_secret);
  netz::Optionen o;
  o.header = std::map<std::string, std::string>{{"Content-Type", "application/x-www-form-urlencoded"},
                                                {"Accept", "application/json"}};
  o.daten = netz::form(felder);
  const auto a = netz::anfrage("POST", konf.token_url, o);
  Json j = krypto::ist_utf8(a.koerper) ? Json(json_text::parse_or_discarded(a.koerper)) : Json();
  if (!j.is_object()) j = Json::object();
  if (a.status == 200 && j.contains("access_token") && j["access_token"].is_string() &&
      !j["access_token"].get_ref<const std::string&>().empty())
    return j;
  const std::string fehler = als_text(j, "error");
  const bool erneuerung = !felder.empty() && felder[0] == std::pair<std::string, std::string>{"grant_type", "refresh_token"};
  if (erneuerung && (fehler == "invalid_grant" ||
                     ((a.status == 400 || a.status == 401) && (fehler == "invalid_grant" || fehler == "invalid_token"))))
    throw AnmeldungAbgelaufen("Refresh-Token abgelehnt");
  throw BriefkastenFehler("Token-Tausch fehlgeschlagen (" + std::to_string(a.status) + " " + fehler + ")");
}

// The provider's lifetime in seconds; none, null, zero or empty stand for
// an hour. One that is no finite number would make the expiry meaningless.
double laufzeit(const Json& j) {
  if (!j.contains("expires_in") || j["expires_in"].is_null()) return LAUFZEIT_OHNE_ANGABE;
  const Json& w = j["expires_in"];
  double s = 0;
  if (w.is_number()) {
    s = w.get<double>();
  } else if (w.is_string()) {
    const auto& t = w.get_ref<const std::string&>();
    if (t.empty()) return LAUFZEIT_OHNE_ANGABE;
    std::size_t gelesen = 0;
    try {
      s = std::stod(t, &gelesen);
    } catch (const std::exception&) {
      gelesen = 0;
    }
    if (gelesen == 0 || t.find_first_not_of(" \t", gelesen) != std::string::npos)
      throw BriefkastenFehler("Token-Tausch: unbrauchbare Laufzeit");
  } else {
    throw BriefkastenFehler("Token-Tausch: unbrauchbare Laufzeit");
  }
  if (!std::isfinite(s)) throw BriefkastenFehler("Token-Tausch: unbrauchbare Laufzeit");
  return s == 0 ? LAUFZEIT_OHNE_ANGABE : s;
}

TokenSatz satz_aus(const Json& j, const std::string& alt_refresh, double jetzt) {
  const std::string neu = als_text(j, "refresh_token");
  return TokenSatz{j["access_token"].get<std::string>(), jetzt + laufzeit(j) - SICHERHEIT, neu.empty() ? alt_refresh : neu};
}

// One sign-in's loopback server and what it heard. Outlives the call by
// the few seconds the result page still asks for.
struct Lauf {
  std::mutex m;
  std::condition_variable cv;
  std::string code, state, error;
  bool fertig = false;
  std::string ansicht = "pending";
  std::atomic<bool> callback_genommen{false};
  std::atomic<bool> geschlossen{false};
  std::atomic<bool> schleife_aus{false};
  bool nachlauf_ende = false;
  httplib::Server srv;
  std::thread server_faden;
  std::thread nachlauf;

  void zumachen() {
    if (geschlossen.exchange(true)) return;
    srv.stop();
    if (server_faden.joinable()) server_faden.join();
  }
};

std::mutex laeufe_lock;
std::vector<std::shared_ptr<Lauf>> laeufe;

void senden(httplib::Response& res, int code, const char* typ, std::string nutzlast) {
  res.status = code;
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_content(std::move(nutzlast), typ);
}

void einrichten(const std::shared_ptr<Lauf>& lauf) {
  std::weak_ptr<Lauf> schwach = lauf;
  lauf->srv.new_task_queue = [] { return new httplib::ThreadPool(1); };
  // Without SO_REUSEPORT: a port another program holds is busy for us too.
  lauf->srv.set_socket_options([](socket_t s) {
    int ja = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &ja, sizeof ja);
  });
  lauf->srv.Get(".*", [schwach](const httplib::Request& req, httplib::Response& res) {
    const auto l = schwach.lock();
    if (!l) return senden(res, 404, "text/plain; charset=utf-8", "");
    if (req.path == "/result") {
      std::lock_guard g(l->m);
      return senden(res, 200, "application/json; charset=utf-8", Json{{"status", l->ansicht}}.dump());
    }
    if (req.path.rfind("/font/", 0) == 0) {
      std::string daten;
      try {
        const auto& namen = quorvel::oauth_google::_font_names();
        if (const auto f = namen.find(req.path); f != namen.end()) daten = quorvel::oauth_google::_font_data(f->second);
      } catch (const std::exception&) {
        daten.clear();
      }
      if (daten.empty()) return senden(res, 404, "text/plain", "");
      return senden(res, 200, "font/ttf", std::move(daten));
    }
    if (req.path != "/callback" || l->callback_genommen.exchange(true))
      return senden(res, 404, "text/plain; charset=utf-8", "");
    {
      std::lock_guard g(l->m);
      l->code = req.get_param_value("code");
      l->state = req.get_param_value("state");
      l->error = req.get_param_value("error");
    }
    std::string seite(quorvel::oauth_result_page::RESULT_HTML);
    if (seite.empty()) seite = ERSATZSEITE;
    auto inhalt = std::make_shared<std::string>(std::move(seite));
    senden(res, 200, "text/html; charset=utf-8", "");
    // The outcome counts once the page is written, so closing the server
    // never cuts the browser's answer short.
    res.set_content_provider(
        inhalt->size(), "text/html; charset=utf-8",
        [inhalt](size_t ab, size_t n, httplib::DataSink& sink) { return sink.write(inhalt->data() + ab, n); },
        [schwach](bool) {
          if (const auto l2 = schwach.lock()) {
            {
              std::lock_guard g(l2->m);
              l2->fertig = true;
            }
            l2->cv.notify_all();
          }
        });
  });
}

void abschluss(const std::shared_ptr<Lauf>& lauf, const char* status) {
  {
    std::lock_guard g(lauf->m);
    lauf->ansicht = status;
  }
  std::lock_guard l(laeufe_lock);
  std::erase_if(laeufe, [](const std::shared_ptr<Lauf>& alt) {
    if (!alt->geschlossen) return false;
    if (alt->nachlauf.joinable()) alt->nachlauf.join();
    return true;
  });
  lauf->nachlauf = std::thread([lauf] {
    {
      std::unique_lock g(lauf->m);
      lauf->cv.wait_for(g, NACHLAUF, [&] { return lauf->nachlauf_ende; });
    }
    lauf->zumachen();
  });
  laeufe.push_back(lauf);
}

}  // namespace

std::pair<std::string, std::string> pkce() {
  const std::string verifier = schluessel::b64u(krypto::zufall(64));
  return {verifier, schluessel::b64u(krypto::sha256(verifier))};
}

TokenSatz aktualisiere(const OAuthKonfig& konf, const std::string& refresh_token, const std::function<double()>& uhr) {
  const Json j = token_ruf(konf, {{"grant_type", "refresh_token"}, {"refresh_token", refresh_token}});
  return satz_aus(j, refresh_token, uhr ? uhr() : wanduhr());
}

TokenSatz anmelden(const OAuthKonfig& konf, const AnmeldeOptionen& o) {
  const core::CancelEvent niemand;
  const core::CancelEvent& abbruch = o.abbruch ? *o.abbruch : niemand;
  const auto [verifier, challenge] = pkce();
  const std::string state = schluessel::b64u(krypto::zufall(24));
  auto lauf = std::make_shared<Lauf>();
  einrichten(lauf);
  const int port = konf.port == 0 ? lauf->srv.bind_to_any_port("127.0.0.1")
                                  : (lauf->srv.bind_to_port("127.0.0.1", konf.port) ? konf.port : -1);
  if (port <= 0) throw BriefkastenFehler("Anmelde-Port belegt");
  const std::string umleitung = "http://" + konf.redirect_host + ":" + std::to_string(port) + "/callback";
  lauf->server_faden = std::thread([l = lauf.get()] {
    l->srv.listen_after_bind();
    l->schleife_aus = true;
  });
  // A stop before the loop runs would be lost and leave it accepting for
  // ever; the loop marks itself running first thing.
  while (!lauf->srv.is_running() && !lauf->schleife_aus) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Closed on every way out before the outcome is known.
  struct Zu {
    std::shared_ptr<Lauf> l;
    bool aktiv = true;
    ~Zu() {
      if (aktiv) l->zumachen();
    }
  } zu{lauf};

  Felder p = {{"client_id", konf.client_id}, {"redirect_uri", umleitung}, {"response_type", "code"},
              {"scope", konf.scope},         {"code_challenge", challenge}, {"code_challenge_method", "S256"},
              {"state", state}};
  for (const auto& [name, wert] : konf.zusatz_auth) {
    auto it = std::find_if(p.begin(), p.end(), [&](const auto& e) { return e.first == name; });
    if (it != p.end()) {
      it->second = wert;
    } else {
      p.emplace_back(name, wert);
    }
  }
  const std::string url = konf.auth_url + (konf.auth_url.find('?') == std::string::npos ? "?" : "&") + netz::form(p);
  if (o.on_url) o.on_url(url);
  if (o.open_browser) {
    o.open_browser(url);
  } else {
    platform::shell_open(url);
  }

  const auto frist = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                           std::chrono::duration<double>(std::max(0.0, o.timeout)));
  std::string code, zurueck, fehler;
  {
    std::unique_lock g(lauf->m);
    while (!lauf->cv.wait_for(g, SCHRITT, [&] { return lauf->fertig; })) {
      if (abbruch.is_set()) throw AnmeldungAbbruch("Anmeldung abgebrochen");
      if (std::chrono::steady_clock::now() >= frist) throw AnmeldungZeit("Zeitueberschreitung bei der Anmeldung");
    }
    code = lauf->code;
    zurueck = lauf->state;
    fehler = lauf->error;
  }
  if (abbruch.is_set()) throw AnmeldungAbbruch("Anmeldung abgebrochen");
  zu.aktiv = false;
  if (!fehler.empty() || code.empty() || zurueck != state) {
    abschluss(lauf, "error");
    throw BriefkastenFehler("Anmeldung abgebrochen");
  }
  Json j;
  try {
    j = token_ruf(konf, {{"grant_type", "authorization_code"},
                         {"code", code},
                         {"redirect_uri", umleitung},
                         {"code_verifier", verifier}});
  } catch (...) {
    abschluss(lauf, "error");
    throw;
  }
  abschluss(lauf, "success");
  if (als_text(j, "refresh_token").empty()) throw BriefkastenFehler("Kein Refresh-Token erhalten");
  return satz_aus(j, "", wanduhr());
}

void alle_schliessen() {
  std::vector<std::shared_ptr<Lauf>> alle;
  {
    std::lock_guard l(laeufe_lock);
    alle.swap(laeufe);
  }
  for (const auto& lauf : alle) {
    {
      std::lock_guard g(lauf->m);
      lauf->nachlauf_ende = true;
    }
    lauf->cv.notify_all();
    if (lauf->nachlauf.joinable()) lauf->nachlauf.join();
  }
}

TokenHalter::TokenHalter(OAuthKonfig konf_, std::string refresh_token, std::function<void(const std::string&)> bei_neu,
                         std::function<double()> uhr)
    : konf(std::move(konf_)), refresh_(std::move(refresh_token)), bei_neu_(std::move(bei_neu)), uhr_(std::move(uhr)) {
  if (!uhr_) uhr_ = wanduhr;
}

std::string TokenHalter::token(bool erzwingen) {
  std::lock_guard l(lock_);
  if (erzwingen || access_.empty() || uhr_() >= ablauf_) {
    const TokenSatz neu = aktualisiere(konf, refresh_, uhr_);
    access_ = neu.access_token;
    ablauf_ = neu.ablauf;
    if (neu.refresh_token != refresh_) {
      refresh_ = neu.refresh_token;
      if (bei_neu_) bei_neu_(refresh_);
    }
  }
  return access_;
}

std::string TokenHalter::refresh_token() const {
  std::lock_guard l(lock_);
  return refresh_;
}

}  // namespace quorvel::handy::briefkasten::oauth
