#include "sessions/sitzung_kind/fern.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "core/logging.h"
#include "core/zufall.h"
#include "sessions/sitzung/ordner.h"
#include "sessions/sitzung_kind/entdeckung.h"
#include "sessions/sitzung_kind/fabrik.h"
#include "sessions/sitzung_kind/nachbar.h"
#include "sessions/sitzung_kind/protokoll.h"
#include "sessions/sitzung_kind/start.h"

namespace quorvel::sitzung_kind {
namespace fs = std::filesystem;
using nlohmann::ordered_json;
namespace {

logging::Channel& log() { return logging::get("sitzung_kind"); }

void schreibe_alles(int fd, const std::string& s) {
  std::size_t da = 0;
  while (da < s.size()) {
    const ssize_t n = ::send(fd, s.data() + da, s.size() - da, MSG_NOSIGNAL);
    if (n <= 0) throw std::system_error(errno ? errno : EPIPE, std::generic_category(), "senden");
    da += static_cast<std::size_t>(n);
  }
}

int verbinde_mit(int port, double frist_s) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "socket");
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    pollfd p{fd, POLLOUT, 0};
    int fehler = 0;
    socklen_t n = sizeof fehler;
    if (errno != EINPROGRESS || ::poll(&p, 1, static_cast<int>(frist_s * 1000)) != 1 ||
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &fehler, &n) != 0 || fehler != 0) {
      ::close(fd);
      throw std::system_error(fehler ? fehler : ETIMEDOUT, std::generic_category(), "verbinden");
    }
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// The next object line within `frist_s`; raises on the end, a time-out or
// anything that is no object.
ordered_json lies_objekt(ZeilenLeser& l, double frist_s) {
  for (;;) {
    const auto z = l.naechste(frist_s);
    if (!z) throw std::system_error(ETIMEDOUT, std::generic_category(), "keine Antwort");
    const Gelesen g = deute(*z);
    if (g.art == Gelesen::Art::Objekt) return g.objekt;
    if (g.art == Gelesen::Art::Ende) throw std::invalid_argument("keine Nachricht");
  }
}

std::string text(const ordered_json& j, const char* k) {
  const auto it = j.find(k);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

SitzungFern::SitzungFern(fs::path ordner, std::string owner_key, FernOptionen optionen)
    : ordner_(std::move(ordner)), kennung_(ordner_.filename().string()), owner_(std::move(owner_key)),
      o_(std::move(optionen)) {}

SitzungFern::~SitzungFern() {
  trennen();
  if (leser_.joinable()) leser_.join();
}

void SitzungFern::start() {
  if (stand_.zustand() != "bereit" || innen_) throw std::runtime_error("Sitzung laeuft schon oder ist beendet");
  nlohmann::json p = o_.parameter.is_object() ? o_.parameter : nlohmann::json::object();
  p["ordner"] = ordner_.string();
  p["owner"] = owner_;
  const char* aus = std::getenv(IM_PROZESS_ENV);
  if (aus && std::string(aus) == "1") return im_prozess(p, "abgeschaltet");
  try {
    starte_kind(p);
  } catch (const KindStartFehler& e) {
    log().warning("Aufnahmeprozess fehlt ({}), nehme im eigenen Prozess auf", e.what());
    // A child that answered too late may record in the folder by now: it
    // must not go on hidden for hours beside our own recording.
    if (lebt(ordner_)) {
      if (auto spaet = uebernimm(ordner_)) spaet->stop();
    }
    im_prozess(p, e.what());
  }
}

void SitzungFern::im_prozess(const nlohmann::json& p, const std::string& grund) {
  innen_ = neue_sitzung(p, o_.auf_ereignis, o_.innen);
  try {
    innen_->start();
  } catch (...) {
    stand_.setze_zustand(sitzung::text(innen_->zustand()));
    throw;
  }
  stand_.setze_zustand(sitzung::text(innen_->zustand()));
  log().info("Sitzung im Prozess der App ({})", grund);
}

void SitzungFern::starte_kind(const nlohmann::json& p) {
  const int lauscher = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  if (lauscher < 0 || ::bind(lauscher, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(lauscher, 1) != 0 ||
      ::getsockname(lauscher, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
    if (lauscher >= 0) ::close(lauscher);
    throw KindStartFehler("startet nicht: kein Lauscher");
  }
  struct Zu {
    int fd;
    ~Zu() { ::close(fd); }
  } zu{lauscher};
  token_ = zufall::hex(16);
  auto argv = o_.kind_argv.empty() ? kind_befehl() : o_.kind_argv;
  argv.insert(argv.end(), {ROLLE_STARTER, std::to_string(ntohs(a.sin_port)), token_});
  try {
    abgekoppelt(argv, o_.env);
  } catch (const std::system_error& e) {
    throw KindStartFehler(std::string("startet nicht: ") + e.what());
  }
  const auto bis = std::chrono::steady_clock::now() + std::chrono::duration<double>(START_FRIST_S);
  int fd = -1;
  while (fd < 0) {
    pollfd pf{lauscher, POLLIN, 0};
    if (::poll(&pf, 1, 250) == 1) {
      fd = ::accept4(lauscher, nullptr, nullptr, SOCK_CLOEXEC);
      // Every local user reaches the port: another user's process gets nothing.
      if (fd >= 0 && !eigener_nutzer(fd)) {
        ::close(fd);
        fd = -1;
      }
    }
    if (fd < 0 && std::chrono::steady_clock::now() > bis) throw KindStartFehler("meldet sich nicht");
  }
  auto leser = std::make_shared<ZeilenLeser>(fd, ZEILE_MAX);
  ordered_json antwort;
  try {
    const ordered_json hallo = lies_objekt(*leser, START_FRIST_S);
    if (text(hallo, "kennung") != token_) throw std::invalid_argument("falsche Kennung");
    pid_ = hallo.value("pid", 0);
    schreibe_alles(fd, zeile({{"cmd", "start"}, {"parameter", ordered_json::parse(p.dump())}}));
    // Events of the starting session come first; "offen" or "fehler" ends the wait.
    const auto ende = std::chrono::steady_clock::now() + std::chrono::duration<double>(START_FRIST_S + OEFFNEN_FRIST_S);
    for (;;) {
      const double rest = std::chrono::duration<double>(ende - std::chrono::steady_clock::now()).count();
      if (rest <= 0) throw std::system_error(ETIMEDOUT, std::generic_category(), "keine Antwort");
      antwort = lies_objekt(*leser, rest);
      const std::string ev = text(antwort, "ev");
      if (ev == "offen" || ev == "fehler") break;
      if (ev == "ereignis") {
        std::map<std::string, std::string> d;
        if (antwort.contains("daten") && antwort["daten"].is_object())
          for (const auto& [k, w] : antwort["daten"].items()) d[k] = w.is_string() ? w.get<std::string>() : w.dump();
        melde(text(antwort, "name"), d);
      }
    }
  } catch (const std::exception& e) {
    ::close(fd);
    throw KindStartFehler(std::string("Anmeldung gescheitert: ") + e.what());
  }
  if (text(antwort, "ev") == "fehler") {
    ::close(fd);
    stand_.setze_zustand("fehler");
    const std::string g = text(antwort, "grund").empty() ? "Start gescheitert" : text(antwort, "grund");
    const std::system_error grund(std::make_error_code(std::errc::io_error), g);
    if (!text(antwort, "spur").empty())
      throw sitzung::QuelleFehler(text(antwort, "spur"), std::make_exception_ptr(std::runtime_error(g)));
    throw grund;
  }
  stand_.nimm_stand(antwort.contains("stand") ? antwort["stand"] : ordered_json::object());
  verbinde(fd, std::move(leser));
}

void SitzungFern::verbinde(int fd, std::shared_ptr<ZeilenLeser> leser) {
  {
    std::lock_guard l(m_);
    fd_ = fd;
  }
  fragen_.verbunden([fd](const std::string& z) { schreibe_alles(fd, z); });
  leser_ = std::thread([this, fd, leser] { lies(fd, leser); });
}

void SitzungFern::lies(int fd, std::shared_ptr<ZeilenLeser> leser) {
  try {
    for (;;) {
      const auto z = leser->naechste();
      if (!z) break;
      const Gelesen g = deute(*z);
      if (g.art == Gelesen::Art::Ueberspringen) continue;
      if (g.art == Gelesen::Art::Ende) break;
      const auto& x = g.objekt;
      const std::string ev = text(x, "ev");
      if (ev == "puls") {
        stand_.nimm_puls(x);
      } else if (ev == "antwort") {
        if (x.contains("stand") && x["stand"].is_object()) stand_.nimm_stand(x["stand"]);
        fragen_.nimm_antwort(x);
      } else if (ev == "ende") {
        stand_.nimm_ende(x);
      } else if (ev == "ereignis") {
        std::map<std::string, std::string> d;
        if (x.contains("daten") && x["daten"].is_object())
          for (const auto& [k, w] : x["daten"].items()) d[k] = w.is_string() ? w.get<std::string>() : w.dump();
        melde(text(x, "name"), d);
      } else if (x.contains("stand") && x["stand"].is_object()) {
        stand_.nimm_stand(x["stand"]);
      }
    }
  } catch (const std::exception& e) {
    log().warning("[sitzung_kind] Lesen beendet: {}", grund(e));
  }
  fragen_.getrennt();
  {
    std::lock_guard l(m_);
    if (fd_ == fd) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  const std::string z = stand_.zustand();
  if (!getrennt_ && !stand_.ende_da() && (z == "laeuft" || z == "pause") && !abriss_gemeldet_.exchange(true)) {
    log().error("Aufnahmeprozess {} ist weg, die Aufnahme wird gerettet", pid_);
    stand_.setze_zustand("fehler");
    setze_fehler("abgerissen");
    melde("abgerissen", {{"grund", "Aufnahmeprozess beendet"}});
  }
}

void SitzungFern::trennen() {
  getrennt_ = true;
  std::lock_guard l(m_);
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void SitzungFern::pause() {
  if (innen_) {
    innen_->pause();
    stand_.setze_zustand(sitzung::text(innen_->zustand()));
  } else if (stand_.zustand() == "laeuft") {
    fragen_.frage("pause");
  }
}

void SitzungFern::weiter() {
  if (innen_) {
    innen_->weiter();
    stand_.setze_zustand(sitzung::text(innen_->zustand()));
  } else if (stand_.zustand() == "pause") {
    fragen_.frage("weiter");
  }
}

std::optional<double> SitzungFern::markiere() {
  if (innen_) return innen_->markiere();
  try {
    const auto w = fragen_.frage("markiere");
    if (w.is_number()) return w.get<double>();
  } catch (const std::exception&) {
    log().warning("Marke nicht gesetzt");
  }
  return std::nullopt;
}

ordered_json SitzungFern::angaben() {
  if (innen_) return innen_->angaben();
  if (fragen_.hat_verbindung()) {
    try {
      const auto w = fragen_.frage("angaben");
      return w.is_object() ? w : ordered_json::object();
    } catch (const std::exception&) {
    }
  }
  std::lock_guard l(m_);
  return angaben_.empty() ? stand_.angaben() : angaben_;
}

ordered_json SitzungFern::stop() {
  if (innen_) {
    auto r = innen_->stop();
    stand_.setze_zustand(sitzung::text(innen_->zustand()));
    setze_fehler(innen_->fehler_text());
    return r;
  }
  const std::string z = stand_.zustand();
  if ((z == "laeuft" || z == "pause") && fragen_.hat_verbindung()) {
    try {
      auto r = fragen_.frage("stop", STOP_FRIST_S);
      if (!r.is_object()) r = ordered_json::object();
      stand_.setze_zustand(text(r, "zustand").empty() ? "aufgenommen" : text(r, "zustand"));
      std::lock_guard l(m_);
      angaben_ = r;
      return r;
    } catch (const std::exception& e) {
      log().warning("Beenden im Aufnahmeprozess: {}", e.what());
      setze_fehler(e.what());
    }
  }
  {
    std::lock_guard l(m_);
    if (!angaben_.empty()) return angaben_;
  }
  if (const auto e = stand_.angaben(); e.is_object() && !e.empty()) return e;
  try {
    return sitzung::lies_angaben(ordner_);
  } catch (const std::exception&) {
    return {{"zustand", "fehler"}, {"kennung", kennung_}};
  }
}

double SitzungFern::dauer_s() const {
  if (innen_) return innen_->dauer_s();
  return stand_.dauer_s(fragen_.hat_verbindung());
}

std::map<std::string, double> SitzungFern::pegel() {
  if (!innen_) return stand_.pegel();
  std::map<std::string, double> aus;
  for (const auto& [n, w] : innen_->pegel()) aus[n] = w;
  return aus;
}

std::vector<double> SitzungFern::marken() const { return innen_ ? innen_->marken() : stand_.marken(); }
std::string SitzungFern::zustand() const { return innen_ ? sitzung::text(innen_->zustand()) : stand_.zustand(); }
std::string SitzungFern::bild_stoerung() const { return innen_ ? innen_->bild_stoerung() : stand_.bild_stoerung(); }

std::string SitzungFern::fehler() const {
  if (innen_) return innen_->fehler_text();
  std::lock_guard l(m_);
  return fehler_.empty() ? stand_.fehler() : fehler_;
}

void SitzungFern::setze_fehler(std::string f) {
  std::lock_guard l(m_);
  fehler_ = std::move(f);
}

void SitzungFern::melde(const std::string& name, const std::map<std::string, std::string>& daten) noexcept {
  if (!o_.auf_ereignis) return;
  try {
    o_.auf_ereignis(name, daten);
  } catch (...) {
    log().error("auf_ereignis hat geworfen");
  }
}

std::unique_ptr<SitzungFern> SitzungFern::uebernimm(const fs::path& ordner, sitzung::Ereignis auf_ereignis,
                                                    double frist_s) {
  const auto a = lies_anschluss(ordner);
  if (!a || !lebt(ordner)) return nullptr;
  int fd = -1;
  ordered_json antwort;
  auto leser = std::shared_ptr<ZeilenLeser>();
  try {
    fd = verbinde_mit(a->port, frist_s);
    if (!eigener_nutzer(fd)) throw std::system_error(EACCES, std::generic_category(), "fremder Nutzer");
    schreibe_alles(fd, zeile({{"cmd", "hallo"}, {"kennung", a->kennung}}));
    leser = std::make_shared<ZeilenLeser>(fd, ZEILE_MAX);
    antwort = lies_objekt(*leser, frist_s);
  } catch (const std::exception&) {
    if (fd >= 0) ::close(fd);
    log().warning("Laufende Aufnahme in {} nicht erreichbar", ordner.filename().string());
    return nullptr;
  }
  if (text(antwort, "ev") != "hallo") {
    ::close(fd);
    return nullptr;
  }
  FernOptionen o;
  o.auf_ereignis = std::move(auf_ereignis);
  auto c = std::make_unique<SitzungFern>(ordner, "", std::move(o));
  c->token_ = a->kennung;
  c->pid_ = static_cast<int>(a->pid);
  c->stand_.nimm_stand(antwort.contains("stand") ? antwort["stand"] : ordered_json::object());
  c->verbinde(fd, std::move(leser));
  log().info("Laufende Aufnahme uebernommen: {} ({})", c->kennung_, c->stand_.zustand());
  return c;
}

}  // namespace quorvel::sitzung_kind
