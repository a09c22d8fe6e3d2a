#include "dictation/injection/injector/clipboard_setzen.h"

#include <chrono>
#include <memory>

#include "platform/backend.h"

namespace quorvel::injector {

bool _clipboard_setzen(const std::string& text, platform::TextClipboard* ablage) {
  std::shared_ptr<platform::TextClipboard> standard;
  if (!ablage) {
    standard = platform::text_clipboard();
    ablage = standard.get();
  }
  if (!ablage) return false;
  auto clock = platform::clock();
  for (int versuch = 1; versuch <= _CLIP_VERSUCHE; ++versuch) {
    if (versuch > 1) {
      clock->sleep_for(std::chrono::duration_cast<platform::Micros>(
          std::chrono::duration<double>(_CLIP_PAUSE * (versuch - 1))));
    }
    if (!ablage->write_text(text).value) continue;
    const auto zurueck = ablage->read_text();
    if (zurueck.ok() && zurueck.value == text) return true;
  }
  return false;
}

}  // namespace quorvel::injector
