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

}  // namespace quorvel::platform
