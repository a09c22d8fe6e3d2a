#pragma once

#include <optional>
#include <string>
#include <vector>

// In-app error notices, each with the offer to send exactly its one report.
// The interface takes waiting notices when no dictation runs.
namespace quorvel::fehlerhinweis {

struct Hinweis {
  std::string code;
  // Already translated; only shown, never sent.
  std::string text;
  bool senden_anbieten = false;
  std::optional<std::string> kennung;
  std::string schluessel;
};

// Queues the notice; each identifier at most once per run. True when it
// will be shown. Never raises; any thread.
bool zeigen(const std::string& code, const std::string& text, bool senden_anbieten = true,
            const std::optional<std::string>& kennung = std::nullopt, const std::string& schluessel = "") noexcept;

// Takes the waiting notices (the interface; tests).
std::vector<Hinweis> abholen();
// Test seam: forgets the run's notices.
void vergessen();

}  // namespace quorvel::fehlerhinweis
