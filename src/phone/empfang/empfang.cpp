#include "phone/empfang/empfang.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "core/ausnahme_text.h"
#include "core/json_text.h"
#include "core/logging.h"
#include "core/text/chars.h"
#include "core/text/utf.h"
#include "phone/annahme/saeubern.h"
#include "platform/net/http_server.h"

namespace quorvel::handy::empfang {
namespace fs = std::filesystem;
using nlohmann::ordered_json;
using platform::net::Anfrage;
using platform::net::Verbindung;
using platform::net::VerbindungWeg;

namespace {

logging::Channel& log() { return logging::get("quorvel.handy"); }

void fehler_loggen(const std::string& was) {
  log().log(logging::Level::Error, "Handy-Empfang: " + was, core::ausnahme_text(std::current_exception()));
}

// A usable Content-Length: digits only, at most 12 of them.
std::optional<std::size_t> inhaltslaenge(const Anfrage& a) {
  const auto wert = a.feld("Content-Length");
  if (!wert || wert->empty() || wert->size() > 12) return std::nullopt;
  if (!std::all_of(wert->begin(), wert->end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  return static_cast<std::size_t>(std::stoull(*wert));
}

// The body as it arrives, in a buffer that grows with it: nothing is set
// aside for a length nobody has proved yet.
std::optional<std::string> lies(Verbindung& v, std::size_t n) {
  std::string aus;
  try {
    while (aus.size() < n) {
      std::string stueck = v.lesen(std::min<std::size_t>(n - aus.size(), 65536));
      if (stueck.empty()) return std::nullopt;
      aus += stueck;
    }
  } catch (const VerbindungWeg&) {
    return std::nullopt;
  }
  return aus;
}

void antwort(Verbindung& v, int code, const ordered_json& objekt, bool schliessen = false) {
  const std::string koerper =
      json_text::dump(objekt, {.ensure_ascii = false, .item_separator = ",", .key_separator = ":"});
  std::vector<std::pair<std::string, std::string>> kopf = {{"Server", "Quorvel "},
                                                           {"Date", platform::net::http_datum()},
                                                           {"Content-Type", "application/json"},
                                                           {"Content-Length", std::to_string(koerper.size())},
                                                           {"Cache-Control", "no-store"}};
  if (schliessen) kopf.emplace_back("Connection", "close");
  if (schliessen) v.schliessen_danach();
  platform::net::antworten(v, "HTTP/1.1", code, kopf, koerper);
}

void fehler(Verbindung& v, int code, std::string_view kennung, bool schliessen = false) {
  antwort(v, code, ordered_json{{"fehler", std::string(kennung)}}, schliessen);
}

// Bytes of one body held against the receiver's budget while it is read and
// handled.
class Anteil {
 public:
  Anteil(std::atomic<std::size_t>& im_flug, std::size_t budget, std::size_t n) : im_flug_(im_flug), n_(n) {
    std::size_t jetzt = im_flug_.load();
    do {
      if (jetzt + n > budget) return;
    } while (!im_flug_.compare_exchange_weak(jetzt, jetzt + n));
    ok_ = true;
  }
  ~Anteil() {
    if (ok_) im_flug_.fetch_sub(n_);
  }
  Anteil(const Anteil&) = delete;
  Anteil& operator=(const Anteil&) = delete;
  bool ok() const { return ok_; }

 private:
  std::atomic<std::size_t>& im_flug_;
  std::size_t n_;
  bool ok_ = false;
};

struct Ungueltig {};

std::string bereinigt(const ordered_json& body, const char* name, std::size_t hoechstens, bool klein) {
  const auto it = body.find(name);
  if (it == body.end() || !it->is_string()) throw Ungueltig{};
  std::u32string t = annahme::getrimmt(annahme::nur_druckbar(text::from_utf8(it->get<std::string>())), SIZE_MAX);
  if (klein) t = text::lower(t);
  t = t.substr(0, hoechstens);
  if (t.empty()) throw Ungueltig{};
  return text::to_utf8(t);
}

}  // namespace

struct HandyEmpfang::Handler {
  HandyEmpfang& e;

  void operator()(const Anfrage& a, Verbindung& v) {
    const std::string pfad = a.ziel.substr(0, a.ziel.find('?'));
    try {
      if (a.methode == "GET") {
        if (pfad == "/v1/hallo") {
          antwort(v, 200, ordered_json{{"app", "quorvel"}, {"v", 1}, {"pc_id", e.pc_.pc_id}});
        } else {
          fehler(v, 404, "unbekannt");
        }
      } else if (pfad == "/v1/koppeln") {
        koppeln(a, v);
      } else if (pfad == "/v1/notiz") {
        notiz(a, v);
      } else {
        fehler(v, 404, "unbekannt", true);
      }
    } catch (const VerbindungWeg&) {
      v.schliessen_danach();
    } catch (...) {
      fehler_loggen("unerwarteter Fehler");
      try {
        fehler(v, 500, "intern", true);
      } catch (...) {
        v.schliessen_danach();
      }
    }
  }

  void notiz(const Anfrage& a, Verbindung& v) {
    const auto n = inhaltslaenge(a);
    if (!n) return fehler(v, 400, "umschlag", true);
    if (*n > umschlag::MAX_UMSCHLAG) return fehler(v, 413, "zu_gross", true);
    // Many large bodies at once would hold that much memory before any of
    // them proved itself: past the budget the phone is asked to come again.
    Anteil anteil(*e.im_flug_, e.optionen_.koerper_budget, *n);
    if (!anteil.ok()) return fehler(v, 429, "zu_viele", true);
    const auto roh = lies(v, *n);
    if (!roh) return fehler(v, 400, "umschlag", true);
    umschlag::Kopf kopf;
    try {
      kopf = umschlag::lies_kopf(*roh);
    } catch (const umschlag::UmschlagZuGross&) {
      return fehler(v, 413, "zu_gross");
    } catch (const umschlag::UmschlagFehler&) {
      return fehler(v, 400, "umschlag");
    }
    const auto [code, objekt] = e.annahme_->nimm(*roh, kopf);
    antwort(v, code, objekt);
  }

  void koppeln(const Anfrage& a, Verbindung& v) {
    const auto n = inhaltslaenge(a);
    if (!n || *n > MAX_KOPPELN_KOERPER) return fehler(v, 400, "anfrage", true);
    if (!e.koppeln_bremse_->versuche()) return fehler(v, 429, "zu_viele", true);
    const auto roh = lies(v, *n);
    if (!roh) return fehler(v, 400, "anfrage", true);

    std::string token, name, system, k;
    try {
      const ordered_json body = json_text::parse_or_discarded(*roh);
      if (!body.is_object()) throw Ungueltig{};
      const auto ver = body.find("v");
      if (ver == body.end() || !ver->is_number() || ver->get<double>() != 1.0) throw Ungueltig{};
      const auto tok = body.find("token");
      const auto pub = body.find("geraet_pub");
      if (tok == body.end() || !tok->is_string() || pub == body.end() || !pub->is_string()) throw Ungueltig{};
      token = schluessel::b64u_zurueck(tok->get<std::string>(), 16);
      const std::string geraet_pub = schluessel::b64u_zurueck(pub->get<std::string>(), 32);
      name = bereinigt(body, "name", 80, false);
      system = bereinigt(body, "system", 20, true);
      k = schluessel::leite_k(e.pc_.priv, geraet_pub, token);
    } catch (const Ungueltig&) {
      return fehler(v, 400, "anfrage");
    } catch (const std::invalid_argument&) {
      return fehler(v, 400, "anfrage");
    }
    if (!e.tokens_.verbrauche(token)) return fehler(v, 403, "token");
    geraete::GeraetPtr geraet;
    try {
      geraet = e.geraete_.fuege_hinzu(name, system, k);
    } catch (...) {
      fehler_loggen("Kopplung nicht speicherbar");
      return fehler(v, 500, "intern");
    }
    antwort(v, 200,
            ordered_json{{"geraet_id", geraet->geraet_id},
                         {"pc_id", e.pc_.pc_id},
                         {"pc_name", e.optionen_.pc_name},
                         {"beweis", schluessel::b64u(schluessel::beweis(k, geraet->geraet_id))}});
    if (e.optionen_.bei_gekoppelt) {
      try {
        e.optionen_.bei_gekoppelt(*geraet);
      } catch (...) {
        fehler_loggen("bei_gekoppelt");
      }
    }
  }
};

HandyEmpfang::HandyEmpfang(const fs::path& basis, schluessel::PcSchluessel pc, geraete::Geraeteliste& geraete,
                           token::TokenVerwaltung& tokens, EmpfangOptionen optionen)
    : basis_(basis),
      pc_(std::move(pc)),
      geraete_(geraete),
      tokens_(tokens),
      optionen_(std::move(optionen)),
      port_(optionen_.port),
      callback_lock_(std::make_shared<std::mutex>()),
      callback_(std::make_shared<annahme::NeueNotiz>(optionen_.callback)),
      im_flug_(std::make_shared<std::atomic<std::size_t>>(0)) {
  ablage_ = optionen_.ablage ? optionen_.ablage : std::make_shared<ablage::Ablage>(basis_);
  if (!optionen_.uhr) optionen_.uhr = annahme::monoton;
  koppeln_bremse_ =
      std::make_shared<annahme::Bremse>(optionen_.koppeln_je_fenster, KOPPELN_FENSTER_SEKUNDEN, optionen_.uhr);
  if (optionen_.annahme) {
    annahme_ = optionen_.annahme;
  } else {
    auto lock = callback_lock_;
    auto cb = callback_;
    annahme_ = std::make_shared<annahme::Annahme>(
        geraete_, *ablage_,
        annahme::Optionen{.callback =
                              [lock, cb](const ablage::Eintrag& eintrag) {
                                annahme::NeueNotiz f;
                                {
                                  std::lock_guard l(*lock);
                                  f = *cb;
                                }
                                if (f) f(eintrag);
                              },
                          .bei_steuer = optionen_.bei_steuer,
                          .notizen_je_stunde = optionen_.notizen_je_stunde,
                          .uhr = optionen_.uhr});
  }
}

HandyEmpfang::~HandyEmpfang() { stop(); }

void HandyEmpfang::setze_callback(annahme::NeueNotiz callback) {
  std::lock_guard l(*callback_lock_);
  *callback_ = std::move(callback);
}

std::unique_ptr<platform::net::HttpServer> HandyEmpfang::baue_server(int port) {
  platform::net::ServerOptionen o;
  o.host = optionen_.host;
  o.port = port;
  o.backlog = 32;
  o.max_verbindungen = optionen_.max_verbindungen;
  o.zeitlimit = optionen_.zeitlimit;
  o.anfrage_frist = optionen_.anfrage_frist;
  o.methoden = {"GET", "POST"};
  o.server_name = "Quorvel ";
  o.faden_name = "handy-empfang";
  // A restart after an update binds its old port while the last run's
  // connections linger, so the firewall rule for that port keeps applying.
  o.adresse_wiederverwenden = true;
  return std::make_unique<platform::net::HttpServer>(std::move(o), Handler{*this});
}

std::unique_ptr<platform::net::HttpServer> HandyEmpfang::warte_auf_port(int wunsch) {
  const auto ende = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(std::max(0.0, optionen_.port_geduld)));
  while (std::chrono::steady_clock::now() < ende) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    try {
      return baue_server(wunsch);
    } catch (const std::system_error&) {
    }
  }
  return nullptr;
}

int HandyEmpfang::start() {
  if (server_) return port_;
  const int wunsch = port_;
  std::unique_ptr<platform::net::HttpServer> server;
  try {
    server = baue_server(wunsch);
  } catch (const std::system_error& erst) {
    if (wunsch == 0) throw;
    server = warte_auf_port(wunsch);
    if (!server) {
      log().warning("Handy-Empfang: Port {} nicht nutzbar ({}), waehle neuen", wunsch, erst.code().message());
      server = baue_server(0);
      port_gewechselt_ = true;
    }
  }
  server->starten();
  port_ = server->port();
  server_ = std::move(server);
  if (port_gewechselt_ && optionen_.bei_portwechsel) {
    try {
      optionen_.bei_portwechsel(wunsch, port_);
    } catch (...) {
      fehler_loggen("bei_portwechsel");
    }
  }
  return port_;
}

void HandyEmpfang::stop() {
  auto server = std::move(server_);
  if (server) server->stoppen();
}

bool HandyEmpfang::laeuft() const { return server_ != nullptr; }
int HandyEmpfang::port() const { return port_; }
bool HandyEmpfang::port_gewechselt() const { return port_gewechselt_; }

bool HandyEmpfang::sollte_lauschen() { return geraete_.groesse() > 0 || tokens_.anzahl_offen() > 0; }

}  // namespace quorvel::handy::empfang
