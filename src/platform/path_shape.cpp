#include "platform/path_shape.h"

#include <unicode/uchar.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace quorvel::platform {
namespace {

constexpr std::string_view LEER = "leer";
constexpr std::string_view ZU_LANG = "zu-lang";
constexpr std::string_view NICHT_ABSOLUT = "nicht-absolut";
constexpr std::string_view UNC_OHNE_FREIGABE = "unc-ohne-freigabe";
constexpr std::string_view SONDERPRAEFIX = "sonderpraefix";
constexpr std::string_view ZEICHEN = "zeichen";
constexpr std::string_view GERAETENAME = "geraetename";

constexpr std::string_view VERBOTENE_ZEICHEN = "<>*\"|?";

constexpr std::array<std::string_view, 22> GERAETENAMEN = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

constexpr std::size_t KEIN = std::string_view::npos;

// Every byte that is not a UTF-8 continuation byte starts a code point.
std::size_t code_points(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

bool windows_separator(char c) { return c == '\\' || c == '/'; }
bool posix_separator(char c) { return c == '/'; }

bool ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::size_t next_separator(std::string_view text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (windows_separator(text[i])) return i;
  }
  return KEIN;
}

bool glied_ist_geraet(std::string_view glied) {
  std::string kern(glied.substr(0, glied.find('.')));
  while (!kern.empty() && kern.back() == ' ') kern.pop_back();
  for (char& c : kern) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (kern.empty()) return false;
  for (auto name : GERAETENAMEN) {
    if (kern == name) return true;
  }
  return false;
}

// The network form: two leading separators, a server and a share. Gives a
// verdict, or the position where the root ends in `root_end`.
std::string_view unc_root(std::string_view p, std::size_t& root_end) {
  std::size_t lead = 0;
  while (lead < p.size() && windows_separator(p[lead])) ++lead;
  if (lead == 1) return NICHT_ABSOLUT;
  if (lead >= 3) return UNC_OHNE_FREIGABE;
  if (p.size() > 2 && (p[2] == '?' || p[2] == '.') && (p.size() == 3 || windows_separator(p[3]))) {
    return SONDERPRAEFIX;
  }
  std::size_t after_server = next_separator(p, 2);
  if (p.size() == 2 || after_server == KEIN || after_server + 1 >= p.size()) {
    return UNC_OHNE_FREIGABE;
  }
  if (windows_separator(p[after_server + 1])) return UNC_OHNE_FREIGABE;
  std::size_t after_share = next_separator(p, after_server + 1);
  root_end = after_share == KEIN ? p.size() : after_share;
  return {};
}

// Components after the root: an empty one is a doubled separator unless it
// is the very last (a trailing separator).
template <class Separator>
std::string_view judge_components(std::string_view rest, Separator is_separator,
                                  bool device_names) {
  if (rest.empty()) return {};
  std::size_t start = 0;
  while (true) {
    std::size_t end = start;
    while (end < rest.size() && !is_separator(rest[end])) ++end;
    std::string_view glied = rest.substr(start, end - start);
    bool last = end >= rest.size();
    if (glied.empty() && !last) return ZEICHEN;
    if (!glied.empty() && device_names && glied_ist_geraet(glied)) return GERAETENAME;
    if (last) return {};
    start = end + 1;
  }
}

std::string_view windows_verdict(std::string_view p) {
  std::size_t root_end = 0;
  if (windows_separator(p[0])) {
    if (auto verdict = unc_root(p, root_end); !verdict.empty()) return verdict;
  } else {
    if (p.size() < 3 || !ascii_letter(p[0]) || p[1] != ':' || !windows_separator(p[2])) {
      return NICHT_ABSOLUT;
    }
    root_end = 2;
  }
  for (std::size_t i = 0; i < p.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    if (c < 32 || VERBOTENE_ZEICHEN.find(p[i]) != KEIN || (p[i] == ':' && i != 1)) return ZEICHEN;
  }
  std::string_view rest = root_end + 1 < p.size() ? p.substr(root_end + 1) : std::string_view{};
  return judge_components(rest, windows_separator, true);
}

std::string_view posix_verdict(std::string_view p) {
  if (p[0] != '/') return NICHT_ABSOLUT;
  for (unsigned char c : p) {
    if (c < 32) return ZEICHEN;
  }
  return judge_components(p.substr(1), posix_separator, false);
}

}  // namespace

std::string_view path_verdict(std::string_view path, PathRules rules) {
  if (path.empty()) return LEER;
  if (code_points(path) > PATH_MAX_CHARS) return ZU_LANG;
  return rules == PathRules::Windows ? windows_verdict(path) : posix_verdict(path);
}

namespace {

// Lower-cases every code point of UTF-8 text by the invariant rule; bytes
// that are no valid UTF-8 pass unchanged.
std::string klein(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > text.size()) {
      out += text[i++];
      continue;
    }
    UChar32 c = n == 1 ? b : b & (0xFF >> (n + 1));
    bool gut = true;
    for (std::size_t k = 1; k < n; ++k) {
      const auto f = static_cast<unsigned char>(text[i + k]);
      gut = gut && (f >> 6) == 2;
      c = (c << 6) | (f & 0x3F);
    }
    if (!gut) {
      out += text[i++];
      continue;
    }
    const UChar32 l = u_tolower(c);
    if (l < 0x80) {
      out += static_cast<char>(l);
    } else if (l < 0x800) {
      out += static_cast<char>(0xC0 | (l >> 6));
      out += static_cast<char>(0x80 | (l & 0x3F));
    } else if (l < 0x10000) {
      out += static_cast<char>(0xE0 | (l >> 12));
      out += static_cast<char>(0x80 | ((l >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (l & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (l >> 18));
      out += static_cast<char>(0x80 | ((l >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((l >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (l & 0x3F));
    }
    i += n;
  }
  return out;
}

// The root of a Windows path ("c:\", "\\server\share\" or "") and
// the rest after it.
std::pair<std::string, std::string> windows_wurzel(const std::string& p) {
  const auto teil = [&](std::size_t ab) {
    const auto ende = p.find('\\', ab);
    return ende == std::string::npos ? p.size() : ende;
  };
  if (p.size() >= 2 && p[0] == '\\' && p[1] == '\\') {
    std::size_t i = 2;
    while (i < p.size() && p[i] == '\\') ++i;
    const std::size_t server = teil(i);
    std::size_t j = server;
    while (j < p.size() && p[j] == '\\') ++j;
    const std::size_t freigabe = teil(j);
    return {"\\\\" + p.substr(i, server - i) + "\\" + p.substr(j, freigabe - j) + "\\", p.substr(std::min(freigabe + 1, p.size()))};
  }
  if (p.size() >= 2 && p[1] == ':') {
    return {p.substr(0, 2) + "\\", p.substr(p.size() >= 3 && p[2] == '\\' ? 3 : 2)};
  }
  return {"", p};
}

std::string zusammen(const std::string& wurzel, const std::string& rest, char trenner) {
  std::vector<std::string> teile;
  std::size_t i = 0;
  while (i <= rest.size()) {
    std::size_t j = rest.find(trenner, i);
    if (j == std::string::npos) j = rest.size();
    const std::string t = rest.substr(i, j - i);
    if (t == "..") {
      if (!teile.empty()) teile.pop_back();
    } else if (!t.empty() && t != ".") {
      teile.push_back(t);
    }
    i = j + 1;
  }
  std::string out = wurzel;
  for (std::size_t k = 0; k < teile.size(); ++k) {
    if (k > 0) out += trenner;
    out += teile[k];
  }
  return out;
}

}  // namespace

std::string volle_form(std::string_view path, PathRules rules, std::string_view ordner) {
  std::string basis(ordner);
  if (basis.empty()) {
    std::error_code ec;
    basis = std::filesystem::current_path(ec).string();
  }
  std::string p(path);
  if (rules == PathRules::Posix) {
    if (p.empty() || p.front() != '/') p = basis + "/" + p;
    return zusammen("/", p, '/');
  }
  for (char& c : p) {
    if (c == '/') c = '\\';
  }
  for (char& c : basis) {
    if (c == '/') c = '\\';
  }
  auto [wurzel, rest] = windows_wurzel(p);
  if (wurzel.empty()) {
    const auto [b_wurzel, b_rest] = windows_wurzel(basis);
    wurzel = b_wurzel;
    // A rooted path hangs below the current drive, any other below the folder.
    rest = !p.empty() && p.front() == '\\' ? p : b_rest + "\\" + p;
  }
  return zusammen(wurzel, rest, '\\');
}

std::string vergleichsform(std::string_view path, PathRules rules, std::string_view ordner) {
  const std::string voll = volle_form(path, rules, ordner);
  return rules == PathRules::Windows ? klein(voll) : voll;
}

}  // namespace quorvel::platform
