#pragma once

#include <cstdint>
#include <string>

// Who owns the output of a dictation as the account file tells it, read
// once and then proven unchanged from memory: every sign-in, sign-out and
// token refresh writes that file, so an unchanged write state proves the
// owner without reading it again.
namespace quorvel::account {

struct Besitz {
  std::string owner;            // as rescue_owner_key gives it
  std::uint64_t stand = 0;  // this process's writes of the account file at the reading
  bool operator==(const Besitz&) const = default;
};

// The ownership record as the disk has it now.
Besitz besitz_lesen();
// True while this process has neither written nor deleted the account file
// since `besitz` was read; memory only.
bool besitz_unveraendert(const Besitz& besitz) noexcept;

}  // namespace quorvel::account
