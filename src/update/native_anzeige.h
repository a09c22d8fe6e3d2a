#pragma once

#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

// The update display of its own process that stays on screen while the
// package is installed and the program restarts, fed through state files
// in a folder named after the update job. File errors are raised as
// std::system_error.
namespace quorvel::update {

class NativeDisplay {
 public:
  virtual ~NativeDisplay() = default;
  // Keeps a copy of the job's info record and writes it for the display
  // once the display is started and not finished.
  virtual void publish(const nlohmann::ordered_json& info) = 0;
  // Points the state files at the job's folder and writes the last record.
  virtual void attach(const nlohmann::ordered_json& job) = 0;
  // Attaches and starts the display process, waiting for its confirmation.
  virtual void start(const nlohmann::ordered_json& job) = 0;
  // Marks the display finished; the display window then ends.
  virtual void finish() = 0;
  // The parent of every job folder; none while the display has none.
  virtual std::optional<std::filesystem::path> root() const { return std::nullopt; }
};

}  // namespace quorvel::update
