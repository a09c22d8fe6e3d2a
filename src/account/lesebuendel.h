#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "account/account.h"

// One piece of work asks the account state several questions in a row (whose
// recording, is the legal proof there, which account the words count for);
// inside a read bundle they share one reading of account.bin as long as this
// process has not written it and its stamp is unchanged.
namespace quorvel::account {

// What identifies account.bin on disk without opening it; `da` false with
// `fehlt` for a missing file, both false when it cannot be queried.
struct Dateistempel {
  bool da = false;
  bool fehlt = false;
  std::uint64_t geraet = 0;
  std::uint64_t knoten = 0;
  std::int64_t groesse = 0;
  std::int64_t mtime_ns = 0;
  bool gueltig() const noexcept { return da || fehlt; }
  bool operator==(const Dateistempel&) const = default;
};

// One reading: the write state after it, the state read (none when the file
// was unreadable), the reason ("", "fehlt" or "kaputt") and the stamp taken
// before it. Immutable once made, so it may cross threads.
struct Lesung {
  std::uint64_t schreibstand = 0;
  std::optional<AccountState> zustand;
  std::string grund;
  Dateistempel stempel;
};
using Erbe = std::shared_ptr<const Lesung>;

// Opens a bundle on this thread for its lifetime; inside an open bundle it
// changes nothing (nested blocks share the outer one). `erbe` is another
// thread's reading to start from.
class lesebuendel {
 public:
  explicit lesebuendel(Erbe erbe = nullptr);
  ~lesebuendel();
  lesebuendel(const lesebuendel&) = delete;
  lesebuendel& operator=(const lesebuendel&) = delete;

 private:
  bool _aussen;
};

// The reading of this thread's open bundle, to hand to a thread this work
// starts; none outside a bundle.
Erbe buendel_mitgeben();

}  // namespace quorvel::account
