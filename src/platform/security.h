#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/result.h"
#include "platform/sid.h"

// File security in Windows terms: owners and DACLs as the binary SID and ACL
// structures Windows hands out, so callers read them byte for byte as they
// would there.
//
// Here the descriptor of a path is derived from its owner and mode bits: the
// owner's uid becomes the SID S-1-5-21-0-0-0-<uid>, the owner gets full
// access, the group's rights are granted to the built-in Users and the
// others' rights to Everyone (write rights only when the mode gives them; a
// sticky folder lets others add entries but not delete them). A DACL written
// with set_named_security_info is kept for the path from then on and its
// meaning applied to the mode (no write for group and others).
namespace quorvel::platform {

struct SecurityInfo {
  std::string owner;                // SID structure bytes
  std::optional<std::string> dacl;  // ACL structure bytes; absent: a null DACL
};

// Like GetNamedSecurityInfoW(SE_FILE_OBJECT, OWNER | DACL).
Result<SecurityInfo> get_named_security_info(const std::filesystem::path& path);

// Like SetNamedSecurityInfoW(SE_FILE_OBJECT, DACL | PROTECTED_DACL).
Result<bool> set_named_security_info(const std::filesystem::path& path, const std::string& dacl);

// Like ConvertStringSecurityDescriptorToSecurityDescriptorW followed by
// GetSecurityDescriptorDacl, for a DACL-only SDDL text ("D:P(A;OICI;FA;;;SY)").
// ERROR_INVALID_PARAMETER for a text it cannot read.
Result<std::string> sddl_to_dacl(const std::string& sddl);

// Like OpenProcessToken + GetTokenInformation(TokenUser): the SID bytes.
Result<std::string> token_user_sid();

// SID text ("S-1-5-32-545") to SID bytes; empty for a malformed text.
std::string sid_from_text(const std::string& text);

// Test seams: a descriptor for a path that wins over the derived one; the
// token's user.
void set_security_for_tests(const std::filesystem::path& path, SecurityInfo info);
void set_token_user_for_tests(std::optional<std::string> sid_bytes);
void clear_security_for_tests();

}  // namespace quorvel::platform
