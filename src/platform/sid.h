#pragma once

#include <cstdint>

// The security records the integrity question reads: a SID and the token's
// mandatory label, laid out like Windows lays them out, and the two SID
// accessors (GetSidSubAuthorityCount, GetSidSubAuthority).
namespace quorvel::platform {

struct SID {
  std::uint8_t Revision;
  std::uint8_t SubAuthorityCount;
  std::uint8_t IdentifierAuthority[6];
  std::uint32_t SubAuthority[1];  // SubAuthorityCount entries follow
};

struct SID_AND_ATTRIBUTES {
  void* Sid;
  std::uint32_t Attributes;
};

struct TOKEN_MANDATORY_LABEL {
  SID_AND_ATTRIBUTES Label;
};

inline std::uint8_t* get_sid_sub_authority_count(void* sid) {
  return &static_cast<SID*>(sid)->SubAuthorityCount;
}

inline std::uint32_t* get_sid_sub_authority(void* sid, std::uint32_t index) {
  return &static_cast<SID*>(sid)->SubAuthority[0] + index;
}

// GetTokenInformation's answer for the integrity class: the label of
// `level` written into `buffer`; false when it does not fit (`needed`
// holds the size either way).
inline bool write_integrity_label(void* buffer, std::uint32_t length, std::uint32_t* needed,
                                  std::uint32_t level) {
  const auto size = static_cast<std::uint32_t>(sizeof(TOKEN_MANDATORY_LABEL) + sizeof(SID));
  if (needed) *needed = size;
  if (!buffer || length < size) return false;
  auto* label = static_cast<TOKEN_MANDATORY_LABEL*>(buffer);
  auto* sid = reinterpret_cast<SID*>(static_cast<std::uint8_t*>(buffer) + sizeof(*label));
  *sid = SID{1, 1, {0, 0, 0, 0, 0, 16}, {level}};
  label->Label.Sid = sid;
  label->Label.Attributes = 0x20;  // SE_GROUP_INTEGRITY
  return true;
}

}  // namespace quorvel::platform
