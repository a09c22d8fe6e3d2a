#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "update/native_anzeige.h"

// The state files of the native update display: state.bin (exactly 1612
// bytes: "QUP1", the number in the circle, flags, three UTF-16 text fields)
// and worte.txt (the words of its failure screen), both replaced whole in a
// job folder named after the job's 32 hex digits. Starting the display
// program itself is not part of this build: `start` only attaches.
namespace quorvel::update {

inline constexpr std::size_t STATE_GROESSE = 1612;

// A text field of `n` UTF-16-LE code units: the text cut to n - 1 units (never
// between the halves of a surrogate pair), zeros up to 2n bytes.
std::string _wide(const std::string& text, std::size_t n);

class UpdateAnzeige : public NativeDisplay {
 public:
  using Uebersetze = std::function<std::string(const std::string& key)>;
  // `reduzierte_bewegung` is read at every write; `root` empty: the update
  // display folder in the local application data.
  UpdateAnzeige(std::function<bool()> reduzierte_bewegung, Uebersetze t, std::filesystem::path root = {});

  void publish(const nlohmann::ordered_json& info) override;
  // Raises std::invalid_argument("Ungültiger Anzeigeauftrag") for an id that
  // is not 32 lower-case hex digits.
  void attach(const nlohmann::ordered_json& job) override;
  void start(const nlohmann::ordered_json& job) override { attach(job); }
  void finish() override;
  std::optional<std::filesystem::path> root() const override { return root_; }
  std::optional<std::filesystem::path> path() const;

  // The number for the circle: real progress or -1, never backwards within
  // a phase.
  int _prozent(const std::string& phase, const nlohmann::ordered_json& info);

 private:
  void _worte_schreiben() noexcept;
  std::string t(const std::string& key) const;

  std::function<bool()> reduziert_;
  Uebersetze t_;
  std::filesystem::path root_;
  mutable std::recursive_mutex lock_;
  std::optional<std::filesystem::path> path_;
  nlohmann::ordered_json info_ = nlohmann::ordered_json::object();
  bool finished_ = false;
  std::optional<std::pair<std::string, int>> stand_;
};

}  // namespace quorvel::update
