#pragma once

#include <semaphore.h>

#include <atomic>
#include <stdexcept>

// The one lock in front of the dictation engine. Priority users (the key
// dictation, engine loads and swaps) wait at the priority door; background
// recognition only ever tries the secondary door, which refuses while anyone
// with priority waits, so a waiting dictation costs at most the rest of the
// piece that is being computed.
namespace quorvel::diktat {

// Misuse of the lock: releasing a free lock, or a timeout it cannot wait.
class SperrFehler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class VorrangSperre {
 public:
  // Holds the lock until it is destroyed or given back; moving it hands the
  // release over, so a worker can release what the interface thread took.
  class Halter {
   public:
    Halter() = default;
    Halter(Halter&& other) noexcept;
    Halter& operator=(Halter&& other) noexcept;
    Halter(const Halter&) = delete;
    Halter& operator=(const Halter&) = delete;
    ~Halter();

    explicit operator bool() const noexcept { return sperre_ != nullptr; }
    // Releases now; nothing happens on an empty holder.
    void freigeben() noexcept;

   private:
    friend class VorrangSperre;
    explicit Halter(VorrangSperre& sperre) noexcept : sperre_(&sperre) {}
    VorrangSperre* sperre_ = nullptr;
  };

  VorrangSperre();
  ~VorrangSperre();
  VorrangSperre(const VorrangSperre&) = delete;
  VorrangSperre& operator=(const VorrangSperre&) = delete;

  // The priority door. `timeout` in seconds, -1 without limit; ignored when
  // not blocking. Throws SperrFehler for any other negative timeout.
  bool acquire(bool blocking = true, double timeout = -1.0);
  // Throws SperrFehler, and changes nothing, when the lock is free.
  void release();
  bool locked() const noexcept { return gehalten_.load(); }
  bool vorrang_wartet() const noexcept { return wartende_.load() > 0; }
  // The secondary door: never waits.
  bool acquire_nachrang() noexcept;

  // The scoped forms: blocking without limit, and one try of the secondary
  // door (an empty holder when refused).
  [[nodiscard]] Halter vorrang();
  // The priority door for at most `timeout` seconds; empty when it ran out.
  [[nodiscard]] Halter vorrang(double timeout);
  [[nodiscard]] Halter nachrang() noexcept;

 private:
  bool versuche(bool blocking, double timeout);
  void genommen() noexcept { gehalten_.store(true); }

  sem_t lock_;
  std::atomic<bool> gehalten_{false};
  std::atomic<int> wartende_{0};
};

}  // namespace quorvel::diktat
