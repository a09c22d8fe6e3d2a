#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct zip;
using zip_t = struct zip;

// Reading zip archives: the central directory, and one member's content in
// pieces. An archive with a link entry counts as damaged: nothing it holds
// may turn into a link on disk.
namespace quorvel::engine_provision::zipdatei {

// A file that is no readable zip archive, or whose content fails its check.
class Beschaedigt : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A member that gave more or fewer bytes than its entry announced.
class FalscheLaenge : public Beschaedigt {
 public:
  using Beschaedigt::Beschaedigt;
};

struct Eintrag {
  std::uint64_t index = 0;
  std::string name;
  std::int64_t groesse = 0;  // announced uncompressed size
  std::filesystem::perms modus = std::filesystem::perms::none;  // the archive's mode bits, else rw-r--r--
  bool ordner = false;
  bool link = false;  // only with Links::Auflisten
};

// What a link entry means: a damaged archive, or an entry the caller skips.
enum class Links { Ablehnen, Auflisten };

class Archiv {
 public:
  // Raises Beschaedigt for a file that is no readable zip archive, or
  // that holds a link entry unless `links` lists them.
  explicit Archiv(const std::filesystem::path& pfad, Links links = Links::Ablehnen);
  ~Archiv();
  Archiv(const Archiv&) = delete;
  Archiv& operator=(const Archiv&) = delete;

  const std::vector<Eintrag>& eintraege() const { return eintraege_; }

  // Hands the member's bytes to `stueck` in pieces of at most one
  // ENTPACK_STUECK. Raises Beschaedigt on a CRC failure or an encrypted
  // member, FalscheLaenge for more or fewer bytes than announced.
  void lesen(const Eintrag& eintrag, const std::function<void(std::string_view)>& stueck);

  // Writes the member to `ziel` (created or emptied; a link there is
  // refused, never followed) with its mode bits, the server always runnable,
  // handing each piece to `mitlesen` as well. Raises std::system_error for a
  // failed write, Beschaedigt as lesen().
  void auspacken(const Eintrag& eintrag, const std::filesystem::path& ziel,
                 const std::function<void(std::string_view)>& mitlesen = {});
  // The same into the open folder `ordner_fd`, under the name `ziel` ends in.
  void auspacken_in(const Eintrag& eintrag, int ordner_fd, const std::filesystem::path& ziel,
                    const std::function<void(std::string_view)>& mitlesen = {});

 private:
  ::zip_t* archiv_ = nullptr;
  std::vector<Eintrag> eintraege_;
};

}  // namespace quorvel::engine_provision::zipdatei
