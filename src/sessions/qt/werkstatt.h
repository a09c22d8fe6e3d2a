#pragma once

#include <QMetaObject>
#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// What the session bridges share for their workers: a counted set of owned
// threads that the end waits for within a bound, and the box through which
// a worker hands its outcome to the interface thread.
namespace quorvel::ui_qml::sitzung_werkstatt {

// Workers post their outcome here; once the bridge is gone, nothing lands.
template <class Bruecke>
struct Briefkasten {
  std::mutex m;
  QPointer<Bruecke> ziel;
  void post(std::function<void(Bruecke&)> was) {
    std::lock_guard lock(m);
    if (Bruecke* z = ziel.data()) {
      QMetaObject::invokeMethod(
          z, [p = QPointer<Bruecke>(z), was = std::move(was)] {
            if (p) was(*p);
          },
          Qt::QueuedConnection);
    }
  }
  void schliessen() {
    std::lock_guard lock(m);
    ziel = nullptr;
  }
};

// The bridge's worker threads: counted, so the end can wait for them; a
// finished one is joined when the next one starts.
class Werkstatt : public std::enable_shared_from_this<Werkstatt> {
 public:
  // The end's one warning goes to channel `kanal`, naming the bridge `wer`.
  Werkstatt(std::string kanal, std::string wer) : kanal_(std::move(kanal)), wer_(std::move(wer)) {}

  // Runs `arbeit` on a new thread named `name` (the OS keeps 15 bytes).
  void los(const std::string& name, std::function<void()> arbeit);
  // Waits up to `frist_s` for every worker; the ones still busy then hold
  // only what they share, never the bridge.
  void ende(double frist_s);
  int laufend() const;

 private:
  struct Faden {
    std::shared_ptr<std::atomic<bool>> fertig;
    std::jthread t;
  };
  const std::string kanal_;
  const std::string wer_;
  mutable std::mutex m_;
  std::condition_variable cv_;
  int laufend_ = 0;
  std::list<Faden> faeden_;
};

}  // namespace quorvel::ui_qml::sitzung_werkstatt
