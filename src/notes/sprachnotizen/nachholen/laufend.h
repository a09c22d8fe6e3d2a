#pragma once

#include "notes/sprachnotizen/hoeren/hoeren.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

// The running file of a recording in progress: new blocks appended every
// few seconds and forced to the disk, so a crash or a logoff loses at most
// the last seconds; finished, discarded or left for the next start's rescue.
namespace quorvel::sprachnotizen::nachholen {

class Laufendsicherung {
 public:
  // Creates the folder and S.laufend (exclusively) with a header for no
  // samples; raises the system's error, after closing a half-made file.
  Laufendsicherung(std::filesystem::path ordner, std::shared_ptr<const hoeren::Aufnahmeteile> teile,
                   const std::optional<std::string>& iso = std::nullopt);
  ~Laufendsicherung();
  Laufendsicherung(const Laufendsicherung&) = delete;
  Laufendsicherung& operator=(const Laufendsicherung&) = delete;

  // Appends the blocks added since the last call, updates the header and
  // syncs; the sample bytes appended. 0 once closed or with nothing new.
  // Raises std::system_error; the object stays usable.
  std::size_t nachziehen();
  // Puts the finished recording (exactly `audio`) in place of the running
  // file under the normal save name, or the next free one; its path.
  std::filesystem::path abschliessen(std::span<const float> audio);
  // Closes and deletes the running file; never raises a file error.
  void verwerfen();
  // Closes the running file and leaves it for the next start's rescue.
  void liegen_lassen();

  const std::filesystem::path& ordner() const { return ordner_; }
  const std::string& iso() const { return iso_; }
  const std::string& name() const { return name_; }
  const std::filesystem::path& pfad() const { return pfad_; }
  std::uint64_t bytes() const;

 private:
  void zu();

  std::filesystem::path ordner_;
  std::shared_ptr<const hoeren::Aufnahmeteile> teile_;
  std::string iso_;
  std::string name_;
  std::filesystem::path pfad_;
  mutable std::mutex lock_;
  std::size_t n_ = 0;
  std::uint64_t bytes_ = 0;
  int fd_ = -1;
};

// Turns the running files left in `unverarbeitet` into saved recordings
// (completing an interrupted finish first); how many. Never raises a file error.
int laufende_retten(const std::filesystem::path& unverarbeitet);

}  // namespace quorvel::sprachnotizen::nachholen
