#pragma once

#include <deque>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "ai/ki_types.h"

namespace quorvel::sitzung_ki::testing {

// An AI connection answering from a script and keeping every prompt it saw.
// An entry is an answer text or a provider code to fail with; an empty
// script repeats its last answer.
class SkriptKi {
 public:
  struct Fehlschlag {
    std::string code;
  };
  using Eintrag = std::variant<std::string, Fehlschlag>;

  explicit SkriptKi(std::vector<Eintrag> skript = {}) : skript_(skript.begin(), skript.end()) {}

  std::function<std::string(const std::string&)> frage() {
    return [this](const std::string& auftrag) { return antworte(auftrag); };
  }

  // Called with each prompt before answering, for answers that depend on it.
  std::function<std::string(const std::string&)> antwort_aus;
  std::function<void()> waehrend;
  std::vector<std::string> auftraege;

 private:
  std::string antworte(const std::string& auftrag) {
    auftraege.push_back(auftrag);
    if (waehrend) waehrend();
    if (antwort_aus) return antwort_aus(auftrag);
    Eintrag e = skript_.empty() ? letzter_ : skript_.front();
    if (!skript_.empty()) {
      letzter_ = skript_.front();
      skript_.pop_front();
    }
    if (auto* f = std::get_if<Fehlschlag>(&e)) throw ki_types::ProviderError(f->code);
    return std::get<std::string>(e);
  }

  std::deque<Eintrag> skript_;
  Eintrag letzter_ = std::string();
};

}  // namespace quorvel::sitzung_ki::testing
