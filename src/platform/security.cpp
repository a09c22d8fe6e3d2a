#include "platform/security.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

namespace quorvel::platform {
namespace {

constexpr std::uint32_t FILE_ALL_ACCESS = 0x1F01FF;
constexpr std::uint32_t LESEN_AUSFUEHREN = 0x1200A9;
constexpr std::uint32_t AENDERN = 0x1301BF;
constexpr std::uint32_t ANLEGEN = 0x6;  // FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY

std::mutex mutex;
std::map<std::filesystem::path, SecurityInfo> gesetzt;
std::optional<std::string> token_override;

void u16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}
void u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

struct Ace {
  std::uint8_t typ, flags;
  std::uint32_t maske;
  std::string sid;
};

std::string acl(const std::vector<Ace>& aces) {
  std::string body;
  for (const auto& a : aces) {
    body += static_cast<char>(a.typ);
    body += static_cast<char>(a.flags);
    u16(body, static_cast<std::uint16_t>(8 + a.sid.size()));
    u32(body, a.maske);
    body += a.sid;
  }
  std::string out;
  out += static_cast<char>(2);
  out += '\0';
  u16(out, static_cast<std::uint16_t>(8 + body.size()));
  u16(out, static_cast<std::uint16_t>(aces.size()));
  u16(out, 0);
  return out + body;
}

std::string uid_sid(uid_t uid) { return sid_from_text("S-1-5-21-0-0-0-" + std::to_string(uid)); }

std::uint32_t rechte(mode_t bits, bool ordner, bool sticky) {
  bool schreiben = bits & 2;
  if (!schreiben) return LESEN_AUSFUEHREN;
  return ordner && sticky ? (LESEN_AUSFUEHREN | ANLEGEN) : AENDERN;
}

std::optional<std::string> sid_kuerzel(const std::string& k) {
  static const std::map<std::string, std::string> KUERZEL{{"SY", "S-1-5-18"}, {"BA", "S-1-5-32-544"},
                                                         {"BU", "S-1-5-32-545"}, {"WD", "S-1-1-0"},
                                                         {"CO", "S-1-3-0"}, {"OW", "S-1-3-4"}};
  auto it = KUERZEL.find(k);
  std::string text = it != KUERZEL.end() ? it->second : k;
  auto bytes = sid_from_text(text);
  return bytes.empty() ? std::nullopt : std::optional(bytes);
}

std::optional<std::uint32_t> maske_aus(const std::string& r) {
  static const std::map<std::string, std::uint32_t> RECHTE{
      {"FA", FILE_ALL_ACCESS}, {"FR", 0x120089}, {"FW", 0x120116}, {"FX", 0x1200A0},
      {"GA", 0x10000000},      {"GW", 0x40000000}, {"GR", 0x80000000}, {"GX", 0x20000000}};
  if (auto it = RECHTE.find(r); it != RECHTE.end()) return it->second;
  if (r.starts_with("0x") || r.starts_with("0X")) {
    try {
      return static_cast<std::uint32_t>(std::stoul(r.substr(2), nullptr, 16));
    } catch (...) {
    }
  }
  return std::nullopt;
}

std::optional<std::uint8_t> flags_aus(const std::string& f) {
  static const std::map<std::string, std::uint8_t> FLAGS{{"OI", 1}, {"CI", 2}, {"NP", 4}, {"IO", 8}, {"ID", 0x10}};
  std::uint8_t flags = 0;
  for (std::size_t i = 0; i + 1 < f.size() + 1 && i < f.size(); i += 2) {
    auto it = FLAGS.find(f.substr(i, 2));
    if (it == FLAGS.end()) return std::nullopt;
    flags |= it->second;
  }
  return flags;
}

std::optional<Ace> ace_aus(const std::string& text) {
  std::vector<std::string> teile;
  std::stringstream in(text);
  for (std::string t; std::getline(in, t, ';');) teile.push_back(t);
  if (teile.size() != 6 || (teile[0] != "A" && teile[0] != "D")) return std::nullopt;
  auto flags = flags_aus(teile[1]);
  auto maske = maske_aus(teile[2]);
  auto sid = sid_kuerzel(teile[5]);
  if (!flags || !maske || !sid) return std::nullopt;
  return Ace{static_cast<std::uint8_t>(teile[0] == "A" ? 0 : 1), *flags, *maske, *sid};
}

}  // namespace

std::string sid_from_text(const std::string& text) {
  if (!text.starts_with("S-")) return {};
  std::vector<std::uint64_t> zahlen;
  std::stringstream in(text.substr(2));
  for (std::string t; std::getline(in, t, '-');) {
    if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos) return {};
    zahlen.push_back(std::stoull(t));
  }
  if (zahlen.size() < 2 || zahlen.size() - 2 > 15) return {};
  std::string out;
  out += static_cast<char>(zahlen[0]);
  out += static_cast<char>(zahlen.size() - 2);
  for (int i = 5; i >= 0; --i) out += static_cast<char>((zahlen[1] >> (8 * i)) & 0xFF);
  for (std::size_t i = 2; i < zahlen.size(); ++i) u32(out, static_cast<std::uint32_t>(zahlen[i]));
  return out;
}

Result<SecurityInfo> get_named_security_info(const std::filesystem::path& path) {
  struct stat info {};
  const bool da = ::lstat(path.c_str(), &info) == 0;
  {
    std::lock_guard lock(mutex);
    if (auto it = gesetzt.find(path); it != gesetzt.end()) return Result<SecurityInfo>::success(it->second);
  }
  if (!da) return Result<SecurityInfo>::failure(ERROR_FILE_NOT_FOUND, "no such file");
  const bool ordner = S_ISDIR(info.st_mode), sticky = info.st_mode & S_ISVTX;
  std::string owner = uid_sid(info.st_uid);
  std::vector<Ace> aces{{0, 0, FILE_ALL_ACCESS, owner},
                        {0, 0, rechte((info.st_mode >> 3) & 7, ordner, sticky), sid_from_text("S-1-5-32-545")},
                        {0, 0, rechte(info.st_mode & 7, ordner, sticky), sid_from_text("S-1-1-0")}};
  return Result<SecurityInfo>::success(SecurityInfo{owner, acl(aces)});
}

Result<bool> set_named_security_info(const std::filesystem::path& path, const std::string& dacl) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return Result<bool>::failure(ERROR_FILE_NOT_FOUND, "no such file");
  auto aktuell = get_named_security_info(path);
  if (!aktuell.ok()) return Result<bool>::failure(aktuell.last_error, aktuell.error_text);
  if (::chmod(path.c_str(), info.st_mode & ~static_cast<mode_t>(S_IWGRP | S_IWOTH)) != 0) {
    return Result<bool>::failure(ERROR_ACCESS_DENIED, "mode not changeable");
  }
  std::lock_guard lock(mutex);
  gesetzt[path] = SecurityInfo{aktuell.value.owner, dacl};
  return Result<bool>::success(true);
}

Result<std::string> sddl_to_dacl(const std::string& sddl) {
  if (!sddl.starts_with("D:")) return Result<std::string>::failure(ERROR_INVALID_PARAMETER, "no DACL");
  std::size_t pos = 2;
  if (sddl.compare(pos, 1, "P") == 0) ++pos;
  std::vector<Ace> aces;
  while (pos < sddl.size()) {
    auto ende = sddl.find(')', pos);
    if (sddl[pos] != '(' || ende == std::string::npos) {
      return Result<std::string>::failure(ERROR_INVALID_PARAMETER, "malformed ACE");
    }
    auto ace = ace_aus(sddl.substr(pos + 1, ende - pos - 1));
    if (!ace) return Result<std::string>::failure(ERROR_INVALID_PARAMETER, "malformed ACE");
    aces.push_back(*ace);
    pos = ende + 1;
  }
  return Result<std::string>::success(acl(aces));
}

Result<std::string> token_user_sid() {
  std::lock_guard lock(mutex);
  if (token_override) return Result<std::string>::success(*token_override);
  return Result<std::string>::success(uid_sid(::geteuid()));
}

void set_security_for_tests(const std::filesystem::path& path, SecurityInfo info) {
  std::lock_guard lock(mutex);
  gesetzt[path] = std::move(info);
}

void set_token_user_for_tests(std::optional<std::string> sid_bytes) {
  std::lock_guard lock(mutex);
  token_override = std::move(sid_bytes);
}

void clear_security_for_tests() {
  std::lock_guard lock(mutex);
  gesetzt.clear();
  token_override.reset();
}

}  // namespace quorvel::platform
