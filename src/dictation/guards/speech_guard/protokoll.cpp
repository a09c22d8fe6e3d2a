#include "dictation/guards/speech_guard/protokoll.h"

#include "core/logging.h"

#include <atomic>

namespace quorvel::speech_guard {
namespace {

// Replaced whole; readers on recognition threads never see half a writer.
std::atomic<std::shared_ptr<const Schreiber>>& slot() {
  static std::atomic<std::shared_ptr<const Schreiber>> writer;
  return writer;
}

}  // namespace

void setze_protokoll(Schreiber schreiber) {
  slot().store(schreiber ? std::make_shared<const Schreiber>(std::move(schreiber)) : nullptr);
}

void _melde(const std::string& zeile) noexcept {
  const std::shared_ptr<const Schreiber> writer = slot().load();
  if (!writer) return;
  try {
    (*writer)("geist", zeile);
  } catch (...) {
    // A broken writer must leave every result as without one.
  }
}

std::string _protokoll_laenge(std::u32string_view text) {
  return std::to_string(text.size()) + " Zeichen";
}

Schreiber logging_schreiber() {
  return [](const std::string& bereich, const std::string& zeile) {
    logging::get("dictation.guards").info("[{}] {}", bereich, zeile);
  };
}

}  // namespace quorvel::speech_guard
