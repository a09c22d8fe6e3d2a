#include "platform/path_shape.h"

#include <array>
#include <string>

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

}  // namespace quorvel::platform
