#include "account/oauth_google.h"

#include <httplib.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "account/anfragen.h"
#include "account/anmeldung.h"
#include "account/geraete_fingerabdruck.h"
#include "account/geraete_name.h"
#include "account/haken.h"
#include "account/meldungen.h"
#include "account/oauth_result_page.h"
#include "account/sitzung.h"
#include "core/branding.h"
#include "core/crypto_store_intern.h"
#include "core/file_ops.h"
#include "core/json_wert.h"
#include "core/paths.h"
#include "platform/clock.h"
#include "platform/shell_open.h"

namespace quorvel::oauth_google {

namespace {

const std::map<std::string, std::string>& FALLBACK() {
  static const std::map<std::string, std::string> t = {
      {"login.google.abgebrochen", "Anmeldung abgebrochen."},
      {"login.google.zeitueberschreitung", "Zeitüberschreitung. Bitte erneut versuchen."},
      {"login.google.nicht_eingerichtet", "Google-Anmeldung ist noch nicht eingerichtet."},
      {"konto.err.google_auth_failed", "Google-Anmeldung fehlgeschlagen."},
      {"konto.err.login_failed", "Anmeldung fehlgeschlagen."},
  };
  return t;
}

const std::map<std::string, std::string>& FONT_NAMES() {
  static const std::map<std::string, std::string> t = {
      {"/font/geist-regular.ttf", "Geist-Regular.ttf"},
      {"/font/geist-semibold.ttf", "Geist-SemiBold.ttf"},
  };
  return t;
}

const char* const CSP =
    "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; font-src 'self'; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

std::mutex einrichtung_lock;
std::string test_client_id;
std::string test_auth_url;

std::pair<std::string, std::string> einrichtung() {
  const std::lock_guard lock(einrichtung_lock);
  if (!test_client_id.empty() || !test_auth_url.empty()) return {test_client_id, test_auth_url};
  return {std::string(branding::GOOGLE_CLIENT_ID), std::string(QUORVEL_GOOGLE_AUTH_URL)};
}

std::string url_base64(const crypto_store::Bytes& roh) {
  std::string text = crypto_store::intern::base64(roh);
  std::erase(text, '=');
  std::ranges::replace(text, '+', '-');
  std::ranges::replace(text, '/', '_');
  return text;
}

crypto_store::Bytes zufall(std::size_t n) {
  crypto_store::Bytes roh(n);
  if (RAND_bytes(roh.data(), static_cast<int>(roh.size())) != 1) throw std::runtime_error("no random bytes");
  return roh;
}

// Form encoding: a space as "+", every reserved character as %XX.
std::string form(std::string_view text) {
  static const char* const HEX = "0123456789ABCDEF";
  std::string aus;
  for (const unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      aus += static_cast<char>(c);
    } else if (c == ' ') {
      aus += '+';
    } else {
      aus += '%';
      aus += HEX[c >> 4];
      aus += HEX[c & 15];
    }
  }
  return aus;
}

std::string text_von(const Json& body, const char* key) {
  if (!body.is_object()) return {};
  const auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string getrimmt(std::string s) {
  const auto a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  const auto b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

account::AccountState fehler_zustand(const std::string& key) { return account::ergebnis_zustand("error", _t(key)); }

// One sign-in's loopback server, its page view and its linger timer.
struct Lauf {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::string code, state, error;
  std::string view = "pending";
  bool linger_ende = false;
  // Set at quit: a sign-in still waiting for the browser ends as cancelled.
  bool beendet = false;
  std::atomic<bool> callback_genommen{false};
  std::atomic<bool> close_started{false};
  std::atomic<bool> schleife_aus{false};
  httplib::Server srv;
  std::thread server_faden;
  std::thread linger_faden;
  std::shared_ptr<platform::Clock> uhr;

  void schliessen() {
    if (close_started.exchange(true)) return;
    srv.stop();
  }
};

std::mutex laeufe_lock;
std::vector<std::shared_ptr<Lauf>> laeufe;

void kopf(httplib::Response& res, int status, std::string body, const char* art) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_content(std::move(body), art);
}

void nicht_da(httplib::Response& res) { kopf(res, 404, "", "text/plain; charset=utf-8"); }

void einrichten(const std::shared_ptr<Lauf>& lauf) {
  std::weak_ptr<Lauf> schwach = lauf;
  auto& srv = lauf->srv;
  srv.new_task_queue = [] { return new httplib::ThreadPool(1); };
  srv.Get(".*", [schwach](const httplib::Request& req, httplib::Response& res) {
    const auto l = schwach.lock();
    if (!l) return nicht_da(res);
    if (req.path == "/result") {
      std::string status;
      {
        const std::lock_guard lock(l->m);
        status = l->view;
      }
      return kopf(res, 200, nlohmann::json{{"status", status}}.dump(), "application/json; charset=utf-8");
    }
    if (const auto f = FONT_NAMES().find(req.path); f != FONT_NAMES().end()) {
      std::string daten = _font_data(f->second);
      if (daten.empty()) return nicht_da(res);
      return kopf(res, 200, std::move(daten), "font/ttf");
    }
    // Exactly one callback counts; every later one is refused.
    if (req.path != "/callback" || l->callback_genommen.exchange(true)) return nicht_da(res);
    kopf(res, 200, std::string(oauth_result_page::RESULT_HTML), "text/html; charset=utf-8");
    res.set_header("Content-Security-Policy", CSP);
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("Permissions-Policy", "camera=(), microphone=(), geolocation=()");
    {
      const std::lock_guard lock(l->m);
      l->code = req.get_param_value("code");
      l->state = req.get_param_value("state");
      l->error = req.get_param_value("error");
      l->done = true;
    }
    l->cv.notify_all();
  });
  const auto abgelehnt = [](const httplib::Request&, httplib::Response& res) {
    kopf(res, 501, "", "text/plain; charset=utf-8");
  };
  srv.Post(".*", abgelehnt);
  srv.Put(".*", abgelehnt);
  srv.Delete(".*", abgelehnt);
  srv.Patch(".*", abgelehnt);
  srv.Options(".*", abgelehnt);
}

// The outcome for the page, and the server closed once the page's next
// polls have seen it.
void veroeffentlichen(const std::shared_ptr<Lauf>& lauf, const std::string& status) {
  const std::lock_guard lock(lauf->m);
  if (lauf->view == "pending") lauf->view = status;
  // Closed at quit already: no timer, so nothing is left to join.
  if (lauf->beendet || lauf->linger_faden.joinable()) return;
  lauf->linger_faden = std::thread([lauf] {
    {
      std::unique_lock lock(lauf->m);
      lauf->uhr->wait_for(lauf->cv, lock,
                          std::chrono::duration_cast<platform::Micros>(std::chrono::duration<double>(RESULT_LINGER_SECONDS)),
                          [&] { return lauf->linger_ende; });
    }
    lauf->schliessen();
  });
}

// Closes the server and ends the linger timer and a wait for the browser;
// returns at once.
void anstossen(const std::shared_ptr<Lauf>& lauf) {
  lauf->schliessen();
  {
    const std::lock_guard lock(lauf->m);
    lauf->linger_ende = true;
    lauf->beendet = true;
  }
  lauf->cv.notify_all();
}

// Joins the run's threads; the timer is taken out under the lock, since the
// sign-in's own thread may still be publishing its outcome.
void verbinden(const std::shared_ptr<Lauf>& lauf) {
  std::thread linger;
  {
    const std::lock_guard lock(lauf->m);
    linger = std::move(lauf->linger_faden);
  }
  if (linger.joinable()) linger.join();
  if (lauf->server_faden.joinable()) lauf->server_faden.join();
}

void aufraeumen(const std::shared_ptr<Lauf>& lauf) {
  anstossen(lauf);
  verbinden(lauf);
}

// Earlier runs whose servers have stopped by now are joined on the way; one
// still answering a request stays for the quit, so a new sign-in never
// waits for it.
void merken(const std::shared_ptr<Lauf>& lauf) {
  std::vector<std::shared_ptr<Lauf>> fertig;
  {
    const std::lock_guard lock(laeufe_lock);
    for (auto it = laeufe.begin(); it != laeufe.end();) {
      if ((*it)->close_started && (*it)->schleife_aus) {
        fertig.push_back(*it);
        it = laeufe.erase(it);
      } else {
        ++it;
      }
    }
    laeufe.push_back(lauf);
  }
  for (const auto& f : fertig) aufraeumen(f);
}

}  // namespace

std::pair<std::string, std::string> _pkce() {
  const std::string verifier = url_base64(zufall(64));
  crypto_store::Bytes digest(SHA256_DIGEST_LENGTH);
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest.data());
  return {verifier, url_base64(digest)};
}

std::string _t(const std::string& key) {
  try {
    const auto i = account::haken::i18n();
    if (i.hat && i.t && i.hat(key)) {
      std::string s = i.t(key, {});
      if (!s.empty()) return s;
    }
  } catch (...) {
  }
  const auto it = FALLBACK().find(key);
  return it == FALLBACK().end() ? key : it->second;
}

std::string _server_fehler(const Json& body_roh, const std::string& fallback_key) {
  const Json body = body_roh.is_object() ? body_roh : Json::object();
  const std::string code = getrimmt(text_von(body, "code"));
  const std::string roh = getrimmt(text_von(body, "error"));
  static const std::regex SLUG("[a-z0-9_]{2,64}");
  std::string slug = code;
  if (slug.empty() && std::regex_match(roh, SLUG)) slug = roh;
  if (!slug.empty()) {
    std::string satz = account::_t("konto.err." + slug, true);
    if (!satz.empty()) return satz;
  }
  return _t(fallback_key);
}

void _frische_sitzung_beenden(const Json& body) {
  const std::string refresh = text_von(body, "refresh");
  if (refresh.empty()) return;
  try {
    (void)account::_req("POST", "/logout", Json{{"refresh", refresh}}, {}, 10.0);
  } catch (...) {
  }
}

const std::map<std::string, std::string>& _font_names() { return FONT_NAMES(); }

std::string _font_data(const std::string& name) {
  try {
    std::string daten;
    if (file_ops::read(paths::app_root() / "assets" / "fonts" / name, daten)) return {};
    return daten;
  } catch (...) {
    return {};
  }
}

void _setze_einrichtung(std::string client_id, std::string auth_url) {
  const std::lock_guard lock(einrichtung_lock);
  test_client_id = std::move(client_id);
  test_auth_url = std::move(auth_url);
}

void _beenden(double grenze_s, const std::shared_ptr<platform::Clock>& uhr_arg) {
  const auto uhr = uhr_arg ? uhr_arg : platform::system_clock();
  std::vector<std::shared_ptr<Lauf>> alle;
  {
    const std::lock_guard lock(laeufe_lock);
    alle.swap(laeufe);
  }
  // Every run is told first, so the runs close side by side and the bound
  // holds for all of them together.
  for (const auto& l : alle) anstossen(l);
  const double ende_at = uhr->seconds() + std::max(grenze_s, 0.0);
  for (const auto& lauf : alle) {
    struct Ende {
      std::mutex m;
      std::condition_variable cv;
      bool fertig = false;
    };
    auto ende = std::make_shared<Ende>();
    std::thread helfer;
    try {
      helfer = std::thread([lauf, ende] {
        verbinden(lauf);
        {
          const std::lock_guard lock(ende->m);
          ende->fertig = true;
        }
        ende->cv.notify_all();
      });
    } catch (const std::system_error&) {
      // No thread to be had: joined here, as before there was a bound.
      verbinden(lauf);
      continue;
    }
    bool fertig = false;
    {
      std::unique_lock lock(ende->m);
      const double rest = std::max(ende_at - uhr->seconds(), 0.0);
      fertig = uhr->wait_for(ende->cv, lock,
                             std::chrono::duration_cast<platform::Micros>(std::chrono::duration<double>(rest)),
                             [&] { return ende->fertig; });
    }
    // A request still being answered holds its server: the helper keeps the
    // run alive and joins it once it is done, and the quit goes on.
    if (fertig) {
      helfer.join();
    } else {
      helfer.detach();
    }
  }
}

account::AccountState login_google(const Optionen& o) {
  const auto [client_id, auth_url] = einrichtung();
  if (client_id.empty() || auth_url.empty()) return fehler_zustand("login.google.nicht_eingerichtet");
  const auto [verifier, challenge] = _pkce();
  const std::string state = url_base64(zufall(24));

  auto lauf = std::make_shared<Lauf>();
  lauf->uhr = o.uhr ? o.uhr : platform::system_clock();
  einrichten(lauf);
  const int port = lauf->srv.bind_to_any_port("127.0.0.1");
  if (port <= 0) throw std::runtime_error("sign-in server: no loopback port");
  lauf->server_faden = std::thread([l = lauf.get()] {
    l->srv.listen_after_bind();
    l->schleife_aus = true;
  });
  merken(lauf);
  // A stop before the loop runs would be lost: closing waits for it.
  while (!lauf->srv.is_running() && !lauf->schleife_aus) std::this_thread::yield();
  const std::string redirect_uri = "http://127.0.0.1:" + std::to_string(port) + "/callback";

  const std::string url = auth_url + "?client_id=" + form(client_id) + "&redirect_uri=" + form(redirect_uri) +
                          "&response_type=code&scope=" + form("openid email") + "&code_challenge=" + form(challenge) +
                          "&code_challenge_method=S256&state=" + form(state) +
                          "&access_type=online&prompt=select_account";
  if (o.on_url) o.on_url(url);
  if (o.open_browser) {
    o.open_browser(url);
  } else {
    (void)platform::shell_open(url);
  }

  const auto abgebrochen = [&o] { return o.cancel && o.cancel->load(); };
  auto& uhr = *lauf->uhr;
  const double ende = uhr.seconds() + o.timeout;
  bool erfolg = false;
  bool beendet = false;
  std::string code, zurueck_state, error;
  {
    std::unique_lock lock(lauf->m);
    while (!abgebrochen()) {
      const double rest = ende - uhr.seconds();
      const double scheibe = std::clamp(rest, 0.0, CANCEL_POLL_SECONDS);
      if (uhr.wait_for(lauf->cv, lock, std::chrono::duration_cast<platform::Micros>(std::chrono::duration<double>(scheibe)),
                       [&] { return lauf->done || lauf->beendet; })) {
        erfolg = true;
        break;
      }
      if (rest <= 0) break;
    }
    beendet = lauf->beendet;
    code = lauf->code;
    zurueck_state = lauf->state;
    error = lauf->error;
  }
  // The program quits: its server is closed, and nothing goes to the
  // account server any more.
  if (abgebrochen() || beendet) {
    lauf->schliessen();
    return fehler_zustand("login.google.abgebrochen");
  }
  if (!erfolg) {
    lauf->schliessen();
    return fehler_zustand("login.google.zeitueberschreitung");
  }
  if (!error.empty() || code.empty() || zurueck_state != state) {
    veroeffentlichen(lauf, "error");
    return fehler_zustand("login.google.abgebrochen");
  }

  Json body = {{"code", code},
               {"code_verifier", verifier},
               {"redirect_uri", redirect_uri},
               {"fingerprint", account::geraete_schutz::machine_fingerprint()},
               {"device_name", account::geraete_schutz::geraete_anzeigename()}};
  if (!o.replace.empty()) body["replace"] = o.replace;
  account::ResultPair a;
  try {
    a = account::_req("POST", "/oauth/google/exchange", body, {}, 15.0);
  } catch (...) {
    veroeffentlichen(lauf, "error");
    throw;
  }
  const auto status = a.status.value_or(0);
  const auto needs = a.body.find("needs_2fa");
  if (status == 200 && needs != a.body.end() && needs->is_boolean() && needs->get<bool>()) {
    veroeffentlichen(lauf, "continue");
    return account::ergebnis_zustand("need_2fa", text_von(a.body, "pending"));
  }
  if (status == 200 && !text_von(a.body, "access").empty()) {
    if (abgebrochen()) {
      // The server has already given this device a place: it is freed, and
      // the local state stays as it was.
      _frische_sitzung_beenden(a.body);
      veroeffentlichen(lauf, "error");
      return fehler_zustand("login.google.abgebrochen");
    }
    account::AccountState st;
    try {
      st = account::_from_tokens(a.body);
    } catch (...) {
      veroeffentlichen(lauf, "error");
      throw;
    }
    veroeffentlichen(lauf, st.status == "active" ? "success" : "error");
    return st;
  }
  if (status == 409 && (text_von(a.body, "error") == "device_limit" || text_von(a.body, "code") == "device_limit")) {
    veroeffentlichen(lauf, "continue");
    account::AccountState st = account::ergebnis_zustand("device_limit", text_von(a.body, "continuation"));
    const auto d = a.body.find("devices");
    st.devices = d != a.body.end() && d->is_array() ? *d : Json::array();
    return st;
  }
  veroeffentlichen(lauf, "error");
  return account::ergebnis_zustand("error", _server_fehler(a.body, "konto.err.google_auth_failed"));
}

account::AccountState login_google() { return login_google(Optionen{}); }

account::AccountState complete_after_replace(const std::string& continuation, const std::string& replace_sid) {
  const Json body = {{"continuation", continuation},
                     {"replace", replace_sid},
                     {"fingerprint", account::geraete_schutz::machine_fingerprint()},
                     {"device_name", account::geraete_schutz::geraete_anzeigename()}};
  const account::ResultPair a = account::_req("POST", "/oauth/google/complete", body, {}, 15.0);
  if (a.status == 200 && a.body.contains("access")) return account::_from_tokens(a.body);
  return account::ergebnis_zustand("error", _server_fehler(a.body, "konto.err.login_failed"));
}

}  // namespace quorvel::oauth_google
