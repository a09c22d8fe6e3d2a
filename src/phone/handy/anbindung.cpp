#include "phone/handy/anbindung.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/ausnahme_text.h"
#include "core/einstellungen.h"
#include "core/logging.h"
#include "phone/bruecke/dienst.h"
#include "phone/dienst/dienst.h"

// After our own headers: Qt's keyword macros would meet their names.
#include <QMetaObject>
#include <QObject>

#include "phone/bruecke/bruecke.h"

namespace quorvel::handy::anbindung {
namespace {

logging::Channel& log() { return logging::get("quorvel.handy"); }

void fehler_loggen(const char* was) {
  log().log(logging::Level::Error, std::string("[handy] Handy-Notizen: ") + was,
            core::ausnahme_text(std::current_exception()));
}

std::string sprache_von(config::Einstellungen* c) {
  if (!c) return "auto";
  const auto v = c->get("language", "auto");
  return v.is_string() ? v.get<std::string>() : std::string("auto");
}

// One built service with its start thread.
class Laufend {
 public:
  Laufend(const Steuerung& s) : s_(s) {
    dienst::DienstOptionen o;
    o.config = s.config;
    if (s.erkenne) {
      o.erkenne = [erkenne = s.erkenne, config = s.config](std::span<const float> stueck) {
        return std::optional<std::string>(erkenne(std::vector<float>(stueck.begin(), stueck.end()), sprache_von(config)));
      };
    }
    if (s.pipeline) {
      o.aufbereite = [pipeline = s.pipeline, config = s.config](const std::string& text) {
        const std::string sprache = sprache_von(config);
        return pipeline(text, sprache == "auto" ? std::string() : sprache);
      };
    }
    o.diktat_aktiv = s.diktat_aktiv;
    o.sperre = s.sperre;
    o.host = NUR_DIESER_PC;
    // The bridge reports changes to the interface once it is attached.
    o.bei_aenderung = [this] {
      std::lock_guard l(bruecke_m_);
      if (bruecke_) QMetaObject::invokeMethod(bruecke_, "aenderung_melden", Qt::QueuedConnection);
    };
    if (s.optionen) s.optionen(o);
    dienst_ = std::make_shared<dienst::HandyDienst>(s.basis, std::move(o));
  }

  ~Laufend() {
    try {
      stoppen();
    } catch (...) {
      fehler_loggen("Stopp fehlgeschlagen");
    }
  }

  void starten() {
    if (!s_.hintergrund) return starten_jetzt();
    faden_ = std::thread([this] {
      ::pthread_setname_np(::pthread_self(), "handy-start");
      starten_jetzt();
    });
  }

  void oberflaeche_verbinden(QObject& bruecke) {
    std::lock_guard l(bruecke_m_);
    bruecke_ = &bruecke;
    QMetaObject::invokeMethod(bruecke_, "aenderung_melden", Qt::QueuedConnection);
  }

  const std::shared_ptr<dienst::HandyDienst>& dienst() const { return dienst_; }

  void stoppen() {
    {
      std::lock_guard l(m_);
      gestoppt_ = true;
    }
    cv_.notify_all();
    if (faden_.joinable()) faden_.join();
    {
      std::lock_guard l(bruecke_m_);
      bruecke_ = nullptr;
    }
    dienst_->stop();
  }

 private:
  // The receiver only for paired phones; the mailbox, the relay's mailbox
  // and the chat paths in any case (each does nothing while not set up), so
  // notes sent while the program was off arrive without a new pairing.
  void starten_jetzt() noexcept {
    try {
      if (dienst_->hat_geraete()) {
        HostFragen f;
        f.regel_da = s_.regel_da ? s_.regel_da : RegelDa([](int) { return false; });
        // The port wait ends at once when the quit comes.
        f.schlafe = [this](double sekunden) {
          std::unique_lock l(m_);
          cv_.wait_for(l, std::chrono::duration<double>(sekunden), [this] { return gestoppt_; });
        };
        const std::string host = host_fuer(dienst_->port(), f);
        std::lock_guard l(m_);
        if (gestoppt_) return;
        dienst_->host_setzen(host);
        dienst_->start();
      }
      for (auto schritt : {&dienst::HandyDienst::briefkasten_starten, &dienst::HandyDienst::relay_starten,
                           &dienst::HandyDienst::chat_starten}) {
        std::lock_guard l(m_);
        if (gestoppt_) return;
        ((*dienst_).*schritt)();
      }
    } catch (...) {
      fehler_loggen("Start fehlgeschlagen");
    }
  }

  Steuerung s_;
  std::shared_ptr<dienst::HandyDienst> dienst_;
  std::mutex m_;
  std::condition_variable cv_;
  bool gestoppt_ = false;
  std::thread faden_;
  std::mutex bruecke_m_;
  QObject* bruecke_ = nullptr;
};

bool schalter_an(config::Einstellungen& c) {
  const auto an = c.get(dienst::KONFIG_AKTIV, false);
  return an.is_boolean() ? an.get<bool>() : (an.is_number() && an.get<double>() != 0);
}

class Halter final : public Dienst, public std::enable_shared_from_this<Halter> {
 public:
  explicit Halter(const Steuerung& s) : s_(s) {}
  ~Halter() override {
    try {
      stoppen();
    } catch (...) {
      fehler_loggen("Stopp fehlgeschlagen");
    }
  }

  void starten_wenn_an() {
    if (!schalter_an(*s_.config)) return;
    std::lock_guard l(m_);
    laufend_ = std::make_unique<Laufend>(s_);
    laufend_->starten();
  }

  std::shared_ptr<bruecke::Dienst> dienst_holen(bool anlegen) override {
    std::lock_guard l(m_);
    if (gestoppt_) return nullptr;
    if (!laufend_ && anlegen) {
      laufend_ = std::make_unique<Laufend>(s_);
      if (bruecke_) laufend_->oberflaeche_verbinden(*bruecke_);
    }
    return laufend_ ? bruecke::fuer_bruecke(laufend_->dienst()) : nullptr;
  }

  void oberflaeche_verbinden(QObject& b) override {
    {
      std::lock_guard l(m_);
      bruecke_ = &b;
      if (laufend_) laufend_->oberflaeche_verbinden(b);
    }
    // The supplier holds the seam weakly: a bridge that outlives the quit
    // finds no service.
    if (auto* hb = qobject_cast<bruecke::HandyBruecke*>(&b)) {
      hb->anbinden(
          [w = weak_from_this()](bool anlegen) -> std::shared_ptr<bruecke::Dienst> {
            const auto h = w.lock();
            return h ? h->dienst_holen(anlegen) : nullptr;
          },
          s_.config);
    }
  }

  void stoppen() override {
    std::unique_ptr<Laufend> l;
    {
      std::lock_guard g(m_);
      gestoppt_ = true;
      bruecke_ = nullptr;
      l = std::move(laufend_);
    }
    if (l) l->stoppen();
  }

 private:
  Steuerung s_;
  std::mutex m_;
  bool gestoppt_ = false;
  QObject* bruecke_ = nullptr;
  std::unique_ptr<Laufend> laufend_;
};

}  // namespace

bool port_frei(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool frei = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return frei;
}

std::string host_fuer(int port, const HostFragen& fragen, double geduld) noexcept {
  try {
    if (port <= 0) return NUR_DIESER_PC;
    if (!fragen.regel_da || !fragen.regel_da(port)) return NUR_DIESER_PC;
    const auto frei = fragen.port_frei ? fragen.port_frei : std::function<bool(int)>(port_frei);
    for (double gewartet = 0;; gewartet += 0.25) {
      if (frei(port)) return HEIMNETZ;
      if (gewartet >= geduld) return NUR_DIESER_PC;
      if (fragen.schlafe) {
        fragen.schlafe(0.25);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
      }
    }
  } catch (...) {
    fehler_loggen("Firewall-Regel nicht lesbar");
  }
  return NUR_DIESER_PC;
}

std::shared_ptr<Dienst> starte_fuer(const Steuerung& steuerung) noexcept {
  try {
    if (!steuerung.config) return nullptr;
    auto d = std::make_shared<Halter>(steuerung);
    d->starten_wenn_an();
    return d;
  } catch (...) {
    fehler_loggen("Start fehlgeschlagen");
    return nullptr;
  }
}

void verbinde_oberflaeche(const std::shared_ptr<Dienst>& dienst, QObject* bruecke) {
  try {
    if (dienst && bruecke) dienst->oberflaeche_verbinden(*bruecke);
  } catch (...) {
    fehler_loggen("Oberflaeche nicht angebunden");
  }
}

void stoppe(const std::shared_ptr<Dienst>& dienst) noexcept {
  if (!dienst) return;
  try {
    dienst->stoppen();
  } catch (...) {
    fehler_loggen("Stopp fehlgeschlagen");
  }
}

}  // namespace quorvel::handy::anbindung
