#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

// One worker thread taking jobs in the order given. Shutting down never
// waits: jobs not yet started are dropped, a running one finishes, and
// nothing is taken afterwards. The thread's state outlives the object, so a
// job that outlasts the bounded wait at the end touches nothing freed.
// May include: the standard library only.
namespace quorvel::sprachnotizen_bruecke {

class Arbeiter {
 public:
  // `name` goes to the log in full and to the OS cut to 15 bytes.
  explicit Arbeiter(std::string name);
  // Shuts down and waits up to `ENDE_FRIST` for a running job.
  ~Arbeiter();
  Arbeiter(const Arbeiter&) = delete;
  Arbeiter& operator=(const Arbeiter&) = delete;

  static constexpr std::chrono::milliseconds ENDE_FRIST{3000};

  // False, dropping the job, once shut down. A job's exception is caught at
  // the thread's top and logged with its name only.
  bool submit(std::function<void()> job);
  // Drops the queue and takes nothing more; returns at once.
  void herunterfahren() noexcept;
  // After `herunterfahren`: true when the thread ended within `frist`.
  bool beenden(std::chrono::milliseconds frist) noexcept;
  const std::string& name() const { return name_; }

  // The thread's share, outliving the object when a job overruns the end.
  struct Zustand;

 private:
  std::string name_;
  std::shared_ptr<Zustand> z_;
};

}  // namespace quorvel::sprachnotizen_bruecke
