#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::sprachnotizen::dienst {

// The inputs of the visible state, read under the service lock.
struct Zustandslage {
  std::optional<std::string> fehler;
  bool lauf = false;
  std::string phase;  // a phase of the listening run
  bool an = false;
  bool weck_laedt = false;
};

// The one visible state: an error hides everything, a run serving only a
// manual dictation shows "aus" until it records.
std::string_view zustand_aus(const Zustandslage& l);

// Hands state changes to the owner one at a time, each state once: two
// threads reporting the same change give one call, and a later report can
// never overtake an earlier one.
class Zustandsmelder {
 public:
  explicit Zustandsmelder(std::function<void(const std::string&)> bei_zustand);
  // `jetzt` computes the state; it takes the service lock itself, so the
  // caller must not hold it.
  void melden(const std::function<std::string()>& jetzt);

 private:
  std::function<void(const std::string&)> bei_zustand_;
  std::mutex lock_;
  std::string gemeldet_;
};

}  // namespace quorvel::sprachnotizen::dienst
