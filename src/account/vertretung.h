#pragma once

#include <utility>

namespace quorvel::account {

// Puts `wert` into a per-thread slot for one scope and brings back what was
// there on every way out, also when an error passes, so such scopes nest.
template <typename T>
class Vertretung {
 public:
  Vertretung(T& slot, T wert) : slot_(slot), vorher_(std::exchange(slot, std::move(wert))) {}
  ~Vertretung() { slot_ = std::move(vorher_); }
  Vertretung(const Vertretung&) = delete;
  Vertretung& operator=(const Vertretung&) = delete;

 private:
  T& slot_;
  T vorher_;
};

}  // namespace quorvel::account
