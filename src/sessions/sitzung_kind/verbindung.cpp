#include "sessions/sitzung_kind/verbindung.h"

#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "sessions/sitzung_kind/protokoll.h"

namespace quorvel::sitzung_kind {

Verbindung::Verbindung(int fd, std::function<void()> bei_fehler) : fd_(fd), bei_fehler_(std::move(bei_fehler)) {
  faden_ = std::jthread([this](std::stop_token halt) {
    pthread_setname_np(pthread_self(), "aufnahme-senden");
    sender(halt);
  });
}

Verbindung::~Verbindung() {
  ::shutdown(fd_, SHUT_RDWR);
  faden_.request_stop();
  wecker_.notify_all();
  // The failure callback may drop the last owner on the sender thread; that
  // thread touches nothing of the object after the callback returns.
  if (faden_.get_id() == std::this_thread::get_id())
    faden_.detach();
  else if (faden_.joinable())
    faden_.join();
  ::close(fd_);
}

bool Verbindung::schreibe(const std::string& zeile) {
  std::size_t fertig = 0;
  while (fertig < zeile.size()) {
    const ssize_t n = ::send(fd_, zeile.data() + fertig, zeile.size() - fertig, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    fertig += static_cast<std::size_t>(n);
  }
  return true;
}

void Verbindung::sender(std::stop_token halt) {
  for (;;) {
    std::string zeile;
    {
      std::unique_lock lock(mutex_);
      wecker_.wait(lock, halt, [&] { return !warten_.empty() || kaputt_; });
      if (halt.stop_requested() || kaputt_) return;
      zeile = std::move(warten_.front());
      warten_.pop_front();
      schreibt_ = true;
    }
    const bool gut = schreibe(zeile);
    {
      std::lock_guard lock(mutex_);
      schreibt_ = false;
      if (!gut) {
        kaputt_ = true;
        warten_.clear();
      }
    }
    leer_.notify_all();
    if (!gut) {
      const auto melde = bei_fehler_;  // outlives the object if the callback ends it
      if (melde) melde();
      return;
    }
  }
}

bool Verbindung::sende(const nlohmann::ordered_json& daten) {
  std::string z = zeile(daten);
  bool ueberlauf = false;
  {
    std::lock_guard lock(mutex_);
    if (kaputt_) return false;
    if (warten_.size() >= WARTESCHLANGE_MAX) {
      kaputt_ = true;
      warten_.clear();
      ueberlauf = true;
    } else {
      warten_.push_back(std::move(z));
    }
  }
  wecker_.notify_one();
  if (ueberlauf) {
    ::shutdown(fd_, SHUT_RDWR);
    leer_.notify_all();
    return false;
  }
  return true;
}

void Verbindung::sende_direkt(const nlohmann::ordered_json& daten) { (void)schreibe(zeile(daten)); }

bool Verbindung::warte_leer(std::chrono::milliseconds frist) {
  std::unique_lock lock(mutex_);
  leer_.wait_for(lock, frist, [&] { return kaputt_ || (warten_.empty() && !schreibt_); });
  return !kaputt_ && warten_.empty() && !schreibt_;
}

void Verbindung::schliesse() {
  {
    std::lock_guard lock(mutex_);
    kaputt_ = true;
    warten_.clear();
  }
  ::shutdown(fd_, SHUT_RDWR);
  wecker_.notify_all();
  leer_.notify_all();
}

bool Verbindung::offen() const {
  std::lock_guard lock(mutex_);
  return !kaputt_;
}

bool Anschlussstelle::sende(const nlohmann::ordered_json& daten) {
  const auto v = aktuell();
  return v && v->sende(daten);
}

void Anschlussstelle::trenne(const std::shared_ptr<Verbindung>& v) {
  if (!v) return;
  {
    std::lock_guard lock(mutex_);
    if (ver_ == v) {
      ver_.reset();
      zuletzt_ = uhr_();
    }
  }
  // Lines already queued (the answers to the last commands) were sent as far
  // as the sessions are concerned; they get a short while to leave.
  v->warte_leer(std::chrono::seconds(1));
  v->schliesse();
}

void Anschlussstelle::uebernimm(std::shared_ptr<Verbindung> v) {
  std::shared_ptr<Verbindung> vorher;
  {
    std::lock_guard lock(mutex_);
    vorher = std::exchange(ver_, std::move(v));
  }
  if (vorher && vorher != aktuell()) vorher->schliesse();
}

std::shared_ptr<Verbindung> Anschlussstelle::aktuell() const {
  std::lock_guard lock(mutex_);
  return ver_;
}

std::optional<std::chrono::steady_clock::time_point> Anschlussstelle::zuletzt_verbunden() const {
  std::lock_guard lock(mutex_);
  return zuletzt_;
}

}  // namespace quorvel::sitzung_kind
