#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "notes/verbrauch/werte.h"

// The registry of the voice notes' own processes per part: the service
// registers its recognition servers, the sampler asks every query again at
// each sample, so a restarted server is followed under its new id.
namespace quorvel::sprachnotizen::verbrauch {

// Answers the process id while the process runs, nothing once it has ended.
using PidAbfrage = std::function<std::optional<Pid>()>;

class Prozesse {
 public:
  // Replaces an entry under the same key in its place; a removed key that
  // comes back goes to the end. Nothing is checked.
  void anmelden(const std::string& schluessel, int teil, PidAbfrage abfrage);
  // A key that is not registered changes nothing.
  void abmelden(const std::string& schluessel);
  // (part, pid) for each entry whose query yields a process now, in
  // registration order; a query that fails, answers nothing or 0 is left out.
  std::vector<std::pair<int, Pid>> zuordnung() const;

 private:
  struct Eintrag {
    std::string schluessel;
    int teil = 0;
    PidAbfrage abfrage;
  };
  mutable std::mutex lock_;
  std::vector<Eintrag> liste_;
};

}  // namespace quorvel::sprachnotizen::verbrauch
