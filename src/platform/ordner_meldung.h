#pragma once

#include <filesystem>
#include <memory>
#include <optional>

// Change notification on one folder, in the role Windows' folder change
// handles play: armed on a folder, it is signalled when an entry directly in
// it is created, deleted, renamed or written, and stays signalled until it is
// armed again. The wait ends early through a stop signal. The system backend
// is inotify; tests drive the simulated one.
namespace quorvel::platform::ordner_meldung {

enum class Ergebnis { GEAENDERT, GESTOPPT, ZEIT, FEHLER };

// A manual-reset stop signal that wakes every wait on it.
class Stoppsignal {
 public:
  Stoppsignal();
  ~Stoppsignal();
  Stoppsignal(const Stoppsignal&) = delete;
  Stoppsignal& operator=(const Stoppsignal&) = delete;

  bool ok() const noexcept { return fd_ >= 0; }
  void setzen() noexcept;
  bool gesetzt() const noexcept;
  // True when set within `frist_s` (none: no limit).
  bool warten(std::optional<double> frist_s) const noexcept;
  int fd() const noexcept { return fd_; }

 private:
  int fd_ = -1;
};

class Meldung {
 public:
  virtual ~Meldung() = default;
  // Until the folder changed, `stopp` was set or `frist_s` passed (none: no
  // limit). A change that came before the call counts.
  virtual Ergebnis warten(const Stoppsignal& stopp, std::optional<double> frist_s = std::nullopt) = 0;
  // Arms the notification again for the next change; false on failure.
  virtual bool neu_scharf() = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;
  // None when the folder cannot be watched.
  virtual std::unique_ptr<Meldung> beobachten(const std::filesystem::path& ordner) = 0;
};

// This system's notification (inotify).
std::shared_ptr<Backend> system_backend();

// Waits for `fd` to become readable or `stopp` to be set; the bounded wait
// both backends share.
Ergebnis warte_auf(int fd, const Stoppsignal& stopp, std::optional<double> frist_s) noexcept;

}  // namespace quorvel::platform::ordner_meldung
