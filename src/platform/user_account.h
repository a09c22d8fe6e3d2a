#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/result.h"

// The user the process runs as, asked of the system (never of the
// environment, which a run may have redirected).
namespace quorvel::platform {

// Like GetUserNameW: the login name of the current user.
Result<std::string> login_name();

// The user's home folder as the account database records it.
std::optional<std::filesystem::path> account_home();

// What decides whether one user can plant a file that another one trusts.
struct EntryRights {
  bool link = false;           // a symbolic link (or junction): points elsewhere
  bool folder = false;
  bool owner_trusted = false;  // owned by the current user or the administrator
  bool others_may_write = false;  // someone besides the owner may change it
  bool sticky = false;         // a folder where only owners may rename or remove entries
};

// The rights of the entry itself (a link is not followed).
Result<EntryRights> entry_rights(const std::filesystem::path& path);

}  // namespace quorvel::platform
