#pragma once

#include <filesystem>
#include <stdexcept>
#include <string_view>

// The write lock of test and measurement runs: armed, every write through the
// file helpers of `core` is checked first, and a target inside the user's
// real data folders is refused, so no test can change a real user's data.
namespace quorvel::schreibsperre {

// A refused write. Deliberately not a file-system error: handlers of file
// errors let it pass.
class SperreVerletzt : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Arms the lock (harmless when already armed).
void scharf(std::string_view grund);
bool ist_scharf();

// Called by every writing file helper before it touches `target`; raises
// SperreVerletzt when armed and `target` lies in a real data folder.
void pruefen(const std::filesystem::path& target);

}  // namespace quorvel::schreibsperre
