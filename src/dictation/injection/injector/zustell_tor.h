#pragma once

#include <chrono>
#include <optional>

// One delivery at a time for the whole process. A one-shot text (`insert`)
// and a streamed dictation (from `begin_stream` to its `end`) each hold the
// gate, so the process-wide balance and outage reason are only ever counted
// by the delivery that holds it, and no two deliveries type into each other.
// Other features that put text into windows (the chat window's insertion,
// the listening mode) wait for it.
namespace quorvel::injector {

class Zustelltor {
 public:
  // Waits as long as another delivery holds the gate. Raises
  // std::logic_error when this thread holds it already: that wait would
  // never end.
  Zustelltor();
  ~Zustelltor();
  Zustelltor(Zustelltor&& anderes) noexcept;
  Zustelltor& operator=(Zustelltor&&) = delete;
  Zustelltor(const Zustelltor&) = delete;
  Zustelltor& operator=(const Zustelltor&) = delete;

  // Lets go before the end of the holder's life; any thread may, once.
  void freigeben() noexcept;
  bool haelt() const noexcept { return haelt_; }

 private:
  bool haelt_ = false;
};

// Waits until no delivery holds the gate, at most `hoechstens` (none: as
// long as it takes); true when it is free.
bool warte_auf_freie_zustellung(std::optional<std::chrono::milliseconds> hoechstens = std::nullopt);

}  // namespace quorvel::injector
