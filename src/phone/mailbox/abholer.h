#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "phone/handy/annahme.h"
#include "phone/mailbox/base.h"
#include "phone/mailbox/zugang.h"
#include "platform/clock.h"

// The fetcher: a thread of its own that empties one mailbox into the same
// acceptance chain the home network uses, one pass at start and then every
// interval or when nudged. Receipt before deletion, so a crash between them
// is finished by the duplicate rule on a later pass. Failures are logged
// quietly; only an expired sign-in is remembered, in the access state.
// Qt-free.
namespace quorvel::handy::briefkasten {

inline constexpr double INTERVALL_SEKUNDEN = 60.0;

class Abholer {
 public:
  using Fabrik = std::function<std::unique_ptr<Briefkasten>()>;

  struct Optionen {
    double intervall = INTERVALL_SEKUNDEN;
    // Runs on the fetcher thread while a pass holds its lock; must return
    // quickly and must not run a pass itself.
    std::function<void()> bei_aenderung{};
    std::shared_ptr<platform::Clock> uhr{};
  };

  Abholer(Zugang& zugang, empfang::Annahme& annahme, Fabrik fabrik, Optionen optionen);
  Abholer(Zugang& zugang, empfang::Annahme& annahme, Fabrik fabrik) : Abholer(zugang, annahme, std::move(fabrik), Optionen{}) {}
  // Stops and joins the thread.
  ~Abholer();
  Abholer(const Abholer&) = delete;
  Abholer& operator=(const Abholer&) = delete;

  bool laeuft() const { return laeuft_.load(); }
  // A thread that an earlier stop left finishing its pass is joined first,
  // so two fetcher threads never run at once.
  void start();
  // Returns after at most `warte` seconds (on the fetcher's clock), also
  // while the last pass still finishes; `laeuft` is false at once.
  void stop(double warte = 10.0);
  bool netz_fehler() const { return netz_serie_.load() >= 2; }
  int netz_serie() const { return netz_serie_.load(); }
  void anstossen();
  // One pass on the caller's thread: the number of envelopes newly taken over.
  int einmal();

 private:
  int einmal(const std::stop_token& stop);
  void lauf(std::stop_token stop);
  Briefkasten* kasten_holen();
  int durchgang(Briefkasten& kasten);
  void melde();

  Zugang& zugang_;
  empfang::Annahme& annahme_;
  Fabrik fabrik_;
  Optionen optionen_;

  std::mutex lauf_lock_;
  std::unique_ptr<Briefkasten> kasten_;
  int kasten_version_ = -1;
  std::map<std::string, int> verworfen_;
  std::atomic<int> netz_serie_{0};

  std::mutex faden_lock_;
  std::condition_variable signal_;
  bool wach_ = false;
  bool ende_ = false;  // the thread has left its loop
  std::atomic<bool> laeuft_{false};
  std::jthread faden_;
};

}  // namespace quorvel::handy::briefkasten
