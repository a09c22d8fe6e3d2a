#pragma once

#include <optional>
#include <string>

// The machine-wide update lock of one installation: two processes never
// hand the same folder to the installer framework at once. Only the named
// object's existence counts, so a holder that dies frees it. Inside one
// process several lock objects of one name share the one kernel object and
// count their holds; the last release closes it.
namespace quorvel::update {

inline constexpr const char* SPERRE_LAEUFT_SCHON = "laeuft schon";

// "Quorvel-Update-" and the first 16 hex digits of SHA-256 over the root's
// UTF-8 text. Without a root: the installation root, lower-cased (the name
// alone; paths keep their case).
std::string sperrname(const std::optional<std::string>& wurzel = std::nullopt);

class Updatesperre {
 public:
  static constexpr int ERROR_ALREADY_EXISTS = 183;

  explicit Updatesperre(std::string name = {});
  ~Updatesperre();
  Updatesperre(const Updatesperre&) = delete;
  Updatesperre& operator=(const Updatesperre&) = delete;

  // True when this process may update now; false only when another process
  // holds the lock. A lock that cannot be built lets the update go on.
  bool nehmen();
  void freigeben();

  std::string name;
  // "Global\", "Local\", "eigener Prozess", or empty when not held.
  std::string raum;
  bool gehalten() const { return gehalten_; }

 private:
  bool gehalten_ = false;
};

}  // namespace quorvel::update
