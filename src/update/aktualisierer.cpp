#include "update/aktualisierer.h"

#include <filesystem>
#include <mutex>

#include "core/paths.h"
#include "core/text/utf8_text.h"

namespace quorvel::update {

namespace {
std::mutex ordner_lock;
std::optional<std::filesystem::path> test_ordner;
}  // namespace

void setze_programmordner(std::optional<std::filesystem::path> ordner) {
  const std::lock_guard l(ordner_lock);
  test_ordner = std::move(ordner);
}

std::string installations_wurzel() noexcept {
  try {
    std::optional<std::filesystem::path> ordner;
    {
      const std::lock_guard l(ordner_lock);
      ordner = test_ordner;
    }
    return installations_wurzel_von(ordner ? *ordner : paths::app_root());
  } catch (...) {
    return {};
  }
}

std::string installations_wurzel_von(const std::filesystem::path& programmordner) noexcept {
  try {
    std::filesystem::path ordner = programmordner;
    if (ordner.empty()) return {};
    ordner = std::filesystem::absolute(ordner).lexically_normal();
    if (!ordner.has_filename()) ordner = ordner.parent_path();
    if (text::lower_ascii(ordner.filename().string()) == "current") ordner = ordner.parent_path();
    return ordner.string();
  } catch (...) {
    return {};
  }
}

void Aktualisierer::check_async(BeiAngebot on_update, BeiLage on_lage) {
  try {
    if (on_lage) on_lage("unerreichbar", "kein Updater");
  } catch (...) {
    // The situation is only shown; a failing display changes nothing.
  }
  if (on_update) on_update("");
}

}  // namespace quorvel::update
