#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "platform/result.h"

// Per-user data protection in the place of DPAPI (CryptProtectData /
// CryptUnprotectData for the current user).
//
// A blob is sealed with AES-256-GCM under a key that belongs to the user: a
// random key created on first use in a file only the user can read, below the
// user's local data folder. The optional entropy is bound into the seal, so a
// blob opens only with the same entropy, the same key and unchanged bytes;
// anything else fails with ERROR_INVALID_DATA and never yields garbage.
namespace quorvel::platform::dpapi {

using Bytes = std::vector<std::uint8_t>;

Result<Bytes> protect(std::span<const std::uint8_t> data,
                      std::span<const std::uint8_t> entropy = {});
Result<Bytes> unprotect(std::span<const std::uint8_t> blob,
                        std::span<const std::uint8_t> entropy = {});

// Where this user's key lives (it may not exist yet).
std::filesystem::path key_file_path();

// Test knobs: protection works; this system has none at all (every call
// fails with ERROR_CALL_NOT_IMPLEMENTED); it refuses every call
// (ERROR_INVALID_DATA); or the calls run as another user with a key of its
// own, so nothing this user protected opens.
enum class Knob { Works, NoDpapi, Refuses, AnotherUser };
void set_knob(Knob knob);
// Protect and unprotect calls made in this process, so a test can count
// the work a read costs.
std::uint64_t call_count();

inline std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace quorvel::platform::dpapi
