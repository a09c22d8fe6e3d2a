#include "platform/user_account.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace quorvel::platform {
namespace {

// The account database entry of the effective user, or null.
template <class Use>
auto with_account(Use use) -> decltype(use(std::declval<const passwd&>())) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
    return {};
  }
  return use(*found);
}

}  // namespace

Result<std::string> login_name() {
  auto name = with_account([](const passwd& p) -> std::optional<std::string> {
    if (p.pw_name == nullptr || p.pw_name[0] == '\0') return std::nullopt;
    return std::string(p.pw_name);
  });
  if (!name) return Result<std::string>::failure(ERROR_FILE_NOT_FOUND, "no account entry");
  return Result<std::string>::success(*name);
}

std::optional<std::filesystem::path> account_home() {
  return with_account([](const passwd& p) -> std::optional<std::filesystem::path> {
    if (p.pw_dir == nullptr || p.pw_dir[0] != '/') return std::nullopt;
    return std::filesystem::path(p.pw_dir);
  });
}

Result<EntryRights> entry_rights(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    return Result<EntryRights>::failure(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED,
                                        std::strerror(errno));
  }
  EntryRights rights;
  rights.link = S_ISLNK(st.st_mode);
  rights.folder = S_ISDIR(st.st_mode);
  rights.owner_trusted = st.st_uid == 0 || st.st_uid == ::geteuid();
  rights.others_may_write = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  rights.sticky = (st.st_mode & S_ISVTX) != 0;
  return Result<EntryRights>::success(rights);
}

}  // namespace quorvel::platform
