#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "data_folders.h"
#include "files/eingaenge/wachordner/wachordner.h"

// What the watched folder's tests share: clocks the test moves, a processor
// that does what the test says and remembers its calls, and files of a
// given size and modification time.
namespace wachordner_test {

namespace wo = quorvel::eingaenge::wachordner;
namespace fs = std::filesystem;

inline std::int64_t jetzt_echt_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

struct Uhren {
  std::atomic<double> mono{1000.0};
  std::atomic<double> wand{1.8e9};
  std::atomic<std::int64_t> ein_ns{1};  // switch-on time handed out
  void weiter(double s) {
    mono = mono.load() + s;
    wand = wand.load() + s;
  }
};

class Verarbeiter : public wo::Verarbeiter {
 public:
  using Tun = std::function<std::string(const std::string& pfad, const std::function<bool()>& abbruch)>;
  explicit Verarbeiter(Tun tun = {}) : tun_(std::move(tun)) {}
  std::string verarbeite(const std::string& pfad, const std::function<bool()>& abbruch) override {
    {
      std::lock_guard l(m_);
      aufrufe_.push_back(pfad);
      ++gleichzeitig_;
      hoechstens_ = std::max(hoechstens_, gleichzeitig_);
    }
    cv_.notify_all();
    struct Aus {
      Verarbeiter& v;
      ~Aus() {
        std::lock_guard l(v.m_);
        --v.gleichzeitig_;
      }
    } aus{*this};
    return tun_ ? tun_(pfad, abbruch) : pfad + ".txt";
  }
  void tun(Tun t) {
    std::lock_guard l(m_);
    tun_ = std::move(t);
  }
  std::vector<std::string> aufrufe() const {
    std::lock_guard l(m_);
    return aufrufe_;
  }
  bool warte_auf_aufrufe(std::size_t n, const std::function<void()>& anstossen = {}) {
    std::unique_lock l(m_);
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (aufrufe_.size() < n && std::chrono::steady_clock::now() < ende) {
      if (anstossen) {
        l.unlock();
        anstossen();
        l.lock();
      }
      cv_.wait_for(l, std::chrono::milliseconds(50), [&] { return aufrufe_.size() >= n; });
    }
    return aufrufe_.size() >= n;
  }
  int hoechstens() const {
    std::lock_guard l(m_);
    return hoechstens_;
  }

 private:
  mutable std::mutex m_;
  std::condition_variable cv_;
  Tun tun_;
  std::vector<std::string> aufrufe_;
  int gleichzeitig_ = 0;
  int hoechstens_ = 0;
};

// The events as "status|path|result" lines, waitable.
class Ereignisse {
 public:
  void operator()(const std::string& pfad, const std::string& status, const std::string& ergebnis) {
    {
      std::lock_guard l(m_);
      zeilen_.push_back(status + "|" + pfad + "|" + ergebnis);
    }
    cv_.notify_all();
  }
  std::vector<std::string> zeilen() const {
    std::lock_guard l(m_);
    return zeilen_;
  }
  bool warte_auf(std::size_t n) {
    std::unique_lock l(m_);
    return cv_.wait_for(l, std::chrono::seconds(60), [&] { return zeilen_.size() >= n; });
  }

 private:
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::string> zeilen_;
};

inline void schreibe(const fs::path& p, std::size_t groesse, std::int64_t mtime_ns = 0) {
  std::ofstream(p, std::ios::binary) << std::string(groesse, 'x');
  if (mtime_ns != 0) {
    struct timespec t[2];
    t[0].tv_sec = t[1].tv_sec = mtime_ns / 1000000000;
    t[0].tv_nsec = t[1].tv_nsec = mtime_ns % 1000000000;
    ::utimensat(AT_FDCWD, p.c_str(), t, 0);
  }
}

inline std::string lies(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A watched folder on the test's clocks, without a change watch.
inline wo::Optionen optionen(Uhren& u, double stabil_s = wo::STABIL_S) {
  wo::Optionen o;
  o.wache_fabrik = nullptr;
  o.uhr = [&u] { return u.mono.load(); };
  o.zeit = [&u] { return u.wand.load(); };
  o.jetzt_ns = [&u] { return u.ein_ns.load(); };
  o.stabil_s = stabil_s;
  return o;
}

}  // namespace wachordner_test
