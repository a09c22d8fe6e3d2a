#include "app/start/einzelinstanz.h"

#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <stop_token>

#include <fmt/format.h>

#include "app/start/crash_nets.h"
#include "app/start/instanz_beweis.h"
#include "app/start/start_log.h"
#include "app/start/textbausteine.h"
#include "app/start/umwandeln.h"
#include "app/start/zustellung.h"
#include "core/config_appdata.h"
#include "core/logging.h"
#include "dictation/triggers/extern_ausloeser/ausloeser.h"
#include "dictation/triggers/extern_ausloeser/zugang.h"
#include "platform/known_folders.h"
#include "platform/session.h"
#include "ui/shell/win_chrome.h"

namespace quorvel::start {
namespace {

// The external trigger of this start; set up once the listener starts, used
// by the accepting thread only.
struct Ausloeser {
  std::string token;
  extern_ausloeser::Begrenzer begrenzer;
  std::function<void(const std::string&)> ausfuehren;
  std::function<bool()> aktiv;
};

struct Zustand {
  // Neither thread may hold up the end of the process: ending the socket
  // wakes the accept, the stop request the listener.
  ~Zustand() {
    if (sock) ::shutdown(sock.fd(), SHUT_RDWR);
  }
  std::mutex mutex;
  netz::Socket sock;
  // Proven requests that wait for the listener, which starts only once the
  // window exists.
  std::deque<std::string> anfragen;
  std::condition_variable_any neue_anfrage;
  std::shared_ptr<Ausloeser> ausloeser;
  std::jthread annahme;
  std::jthread faden;
};

Zustand& zustand() {
  static Zustand z;
  return z;
}

std::atomic<bool> geglueckt{false};

Binder& binder() {
  static Binder b = netz::lauschen;
  return b;
}

logging::Channel& log() { return logging::get("single"); }

std::string geheimnis_oder_leer() {
  return beweis::geheimnis(config::appdata_dir()).value_or("");
}

int gewaehlter_port() {
  std::string roh = platform::raw_environment_variable(PORT_UMGEBUNG).value_or("");
  std::string wert = umgebung_getrimmt(PORT_UMGEBUNG);
  int port = 0;
  if (!wert.empty()) {
    auto [ende, fehler] = std::from_chars(wert.data(), wert.data() + wert.size(), port);
    if (fehler != std::errc() || ende != wert.data() + wert.size()) {
      notiere_start_notiz(std::string(PORT_UMGEBUNG) + "='" + roh + "' ist keine Zahl, wird ignoriert");
      port = 0;
    } else if (port < 0 || port > 65535) {
      notiere_start_notiz(fmt::format("{}={} liegt nicht zwischen 1 und 65535, wird ignoriert", PORT_UMGEBUNG, port));
      port = 0;
    } else if (port != 0) {
      notiere_start_notiz(fmt::format(
          "{}={} gesetzt, Einzelinstanz-Schutz laeuft auf diesem Port statt auf dem der Windows-Sitzung",
          PORT_UMGEBUNG, port));
    }
  }
  return port != 0 ? port : sitzungs_port(SINGLE_PORT_BASIS);
}

// What a second start finds on a port it cannot bind.
enum class Befund { Uebergeben, NichtErreicht, Fremd };

Befund uebergeben(int port) {
  // The user touched this start last: without the release Windows refuses
  // the running instance the foreground it is about to ask for. Only a
  // holder of the port that proved itself ours gets it.
  const auto freigeben = [] { ui_qml::win_chrome::vordergrund_freigeben(); };
  std::string geheimnis = geheimnis_oder_leer();
  if (geheimnis.empty()) return Befund::NichtErreicht;
  const auto& dateien = umwandeln_dateien();
  if (!dateien.empty()) {
    return eingaenge::zustellung::sende(port, geheimnis, dateien, "explorer", 40, std::chrono::milliseconds(250),
                                        freigeben)
               ? Befund::Uebergeben
               : Befund::NichtErreicht;
  }
  switch (beweis::zustellen(port, geheimnis, eingaenge::zustellung::KOPF, std::chrono::milliseconds(1000),
                            beweis::ANTWORT_FRIST, freigeben)) {
    case beweis::Ausgang::Zugestellt:
      return Befund::Uebergeben;
    case beweis::Ausgang::Fremd:
      return Befund::Fremd;
    case beweis::Ausgang::Unerreichbar:
      break;
  }
  return Befund::NichtErreicht;
}

constexpr std::chrono::milliseconds ZEILENFRIST{1000};

// The caller's first line: up to its line feed, but never more than one byte
// beyond the longest trigger line, so a longer one is refused whole rather
// than cut to a valid one.
std::string erste_zeile(const netz::Socket& verbindung) {
  auto ende = std::chrono::steady_clock::now() + ZEILENFRIST;
  std::string zeile;
  while (zeile.size() <= extern_ausloeser::MAX_BYTES && zeile.find('\n') == std::string::npos) {
    auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(ende - std::chrono::steady_clock::now());
    std::string stueck = netz::einmal_lesen(verbindung, extern_ausloeser::MAX_BYTES + 1 - zeile.size(), rest);
    if (stueck.empty()) break;
    zeile += stueck;
  }
  return zeile;
}

// The secret is read for every connection, as every second start reads it:
// two first starts on a fresh profile may both write one, and only the file
// tells which of them stands.
std::optional<std::string> bewiesen(const netz::Socket& verbindung, const std::string& eigene,
                                    const std::string& antwort) {
  std::string geheimnis = geheimnis_oder_leer();
  if (geheimnis.empty()) return std::nullopt;
  return beweis::annehmen(verbindung, geheimnis, eigene, antwort, eingaenge::zustellung::MAX_NUTZLAST);
}

// A trigger line: neither a second start's answer to the greeting nor the
// old nudge. Answered here; "ok" means handed over, not done.
bool ausloesen(const netz::Socket& verbindung, const std::string& zeile) {
  std::shared_ptr<Ausloeser> a;
  {
    std::lock_guard lock(zustand().mutex);
    a = zustand().ausloeser;
  }
  if (!a || zeile.empty() || zeile.starts_with("show") || extern_ausloeser::ist_anstups(zeile)) return false;
  bool aktiv = false;
  try {
    aktiv = a->aktiv && a->aktiv();
  } catch (...) {
  }
  netz::senden(verbindung, extern_ausloeser::verarbeite(zeile, a->token, aktiv, a->ausfuehren, &a->begrenzer));
  return true;
}

void verbindung_bearbeiten(const netz::Socket& verbindung) {
  auto eigene = beweis::begruessen(verbindung);
  if (!eigene) return;
  std::string zeile = erste_zeile(verbindung);
  std::optional<std::string> nachricht;
  if (beweis::ist_antwort(zeile)) {
    nachricht = bewiesen(verbindung, *eigene, zeile);
  } else if (ausloesen(verbindung, zeile)) {
    return;
  }
  if (!nachricht) {
    log().warning("[single] Anfrage ohne gueltigen Nachweis verworfen");
    return;
  }
  std::lock_guard lock(zustand().mutex);
  zustand().anfragen.push_back(std::move(*nachricht));
  zustand().neue_anfrage.notify_one();
}

void annahme_schleife(const netz::Socket& lauscher) {
  for (;;) {
    netz::Socket verbindung = netz::annehmen(lauscher);
    if (!verbindung) return;
    im_faden([&] { verbindung_bearbeiten(verbindung); });
  }
}

// Token and limiter of this start; without them the trigger stays off for
// the run and the channel serves the second starts alone.
std::shared_ptr<Ausloeser> ausloeser_einrichten(Zuhoerer& z) {
  if (!z.on_extern) return nullptr;
  try {
    return std::make_shared<Ausloeser>(Ausloeser{extern_ausloeser::neues_token(), extern_ausloeser::Begrenzer(),
                                                 std::move(z.on_extern), std::move(z.extern_aktiv)});
  } catch (const std::exception& e) {
    log().warning("[extern] Ausloeser aus: {}", art_von(e));
    return nullptr;
  }
}

// Obeys the proven requests in their order.
void gehorchen(std::stop_token halt, const Zuhoerer& z) {
  std::unique_lock lock(zustand().mutex);
  while (zustand().neue_anfrage.wait(lock, halt, [] { return !zustand().anfragen.empty(); }) &&
         !halt.stop_requested()) {
    std::string nachricht = std::move(zustand().anfragen.front());
    zustand().anfragen.pop_front();
    lock.unlock();
    im_faden([&] {
      z.on_activate();
      if (nachricht.size() > 5) umwandeln_zustellen(nachricht);
    });
    lock.lock();
  }
}

// The proofs are answered from the moment the port is ours: a second start
// meanwhile must not take this instance for a silent foreign program.
bool binden(int port, std::error_code& fehler) {
  netz::Socket s;
  fehler = binder()(port, s);
  if (fehler) return false;
  std::lock_guard lock(zustand().mutex);
  zustand().sock = std::move(s);
  zustand().annahme = std::jthread([&lauscher = zustand().sock] { annahme_schleife(lauscher); });
  return true;
}

// A port that cannot be ours: refused by the system (the Windows 10013 case),
// or held by a program that cannot prove it is our instance.
bool gesperrt(const std::error_code& fehler) { return fehler == std::errc::permission_denied; }

}  // namespace

int sitzungs_port(int basis) noexcept {
  try {
    auto sitzung = platform::current_session_id();
    if (!sitzung.ok()) {
      notiere_start_notiz(fmt::format("Sitzungs-ID nicht abfragbar (ProcessIdToSessionId meldet Fehler), "
                                      "Einzelinstanz-Schutz laeuft auf dem Basisport {}",
                                      basis));
      return basis;
    }
    return basis + static_cast<int>(sitzung.value % 1000);
  } catch (const std::exception& e) {
    notiere_start_notiz(fmt::format("Sitzungs-ID nicht ermittelbar ({}: {}), Einzelinstanz-Schutz laeuft auf dem "
                                    "Basisport {}",
                                    art_von(e), e.what(), basis));
    return basis;
  }
}

bool ensure_single_instance(int port) {
  if (port == 0) port = gewaehlter_port();
  geheimnis_oder_leer();  // the secret stands before any second start needs it
  std::error_code fehler;
  if (binden(port, fehler)) return true;
  bool fremd = !gesperrt(fehler);
  if (fremd) {
    Befund befund = uebergeben(port);
    if (befund != Befund::Fremd) {
      geglueckt.store(befund == Befund::Uebergeben);
      return false;
    }
  }
  std::string grund = fremd ? "von einem fremden Programm belegt" : "von Windows gesperrt";
  std::string vermerk = fremd ? grund : grund + " (WinError 10013)";
  for (int versatz : PORT_AUSWEICHE) {
    int ausweiche = port + versatz;
    if (ausweiche > 65535) continue;
    if (binden(ausweiche, fehler)) {
      std::printf("[single] Port %d %s, weiche auf %d aus\n", port, grund.c_str(), ausweiche);
      std::fflush(stdout);
      notiere_start_notiz(
          fmt::format("Port {} {}, Einzelinstanz-Schutz weicht auf {} aus", port, vermerk, ausweiche));
      return true;
    }
    if (gesperrt(fehler)) continue;
    Befund befund = uebergeben(ausweiche);
    if (befund != Befund::Fremd) {
      geglueckt.store(befund == Befund::Uebergeben);
      return false;
    }
    fremd = true;
  }
  std::printf("[single] alle Ausweichports gesperrt, Schutz aus\n");
  std::fflush(stdout);
  notiere_start_notiz(fmt::format("alle Ports ab {} {}, Einzelinstanz-Schutz aus - es koennen jetzt zwei "
                                  "Instanzen gleichzeitig laufen",
                                  port, fremd ? "gesperrt oder fremd belegt" : "von Windows gesperrt"));
  return true;
}

void start_single_instance_listener(Zuhoerer zuhoerer) {
  auto ausloeser = ausloeser_einrichten(zuhoerer);
  auto appdata = zuhoerer.appdata;
  int port = 0;
  {
    std::lock_guard lock(zustand().mutex);
    if (!zustand().sock) return;
    port = netz::lokaler_port(zustand().sock);
    zustand().ausloeser = ausloeser;
    zustand().faden = std::jthread([z = std::move(zuhoerer)](std::stop_token halt) { gehorchen(halt, z); });
  }
  // Only once the trigger answers: a client may use the file at once.
  if (ausloeser && appdata && !extern_ausloeser::schreibe_zugang(*appdata, port, ausloeser->token)) {
    log().warning("[extern] Zugangsdatei nicht geschrieben");
  }
}

bool anstups_geglueckt() noexcept { return geglueckt.load(); }

int gebundener_port() noexcept {
  std::lock_guard lock(zustand().mutex);
  return zustand().sock ? netz::lokaler_port(zustand().sock) : 0;
}

void binder_setzen(Binder neu) { binder() = neu ? std::move(neu) : Binder(netz::lauschen); }

void stop_single_instance_listener() {
  std::jthread annahme;
  std::jthread faden;
  {
    std::lock_guard lock(zustand().mutex);
    if (zustand().sock) ::shutdown(zustand().sock.fd(), SHUT_RDWR);
    annahme = std::move(zustand().annahme);
    faden = std::move(zustand().faden);
  }
  faden = std::jthread();  // stops and joins
  annahme = std::jthread();
  std::lock_guard lock(zustand().mutex);
  zustand().ausloeser = nullptr;
}

void einzelinstanz_zuruecksetzen() {
  stop_single_instance_listener();
  std::lock_guard lock(zustand().mutex);
  zustand().sock = netz::Socket();
  zustand().anfragen.clear();
  geglueckt.store(false);
}

}  // namespace quorvel::start
