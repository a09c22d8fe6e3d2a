#include "platform/xdg_autostart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/run_kind.h"

namespace quorvel::platform::xdg {
namespace {

namespace fs = std::filesystem;

// Characters that make an argument need quotes in a desktop entry's Exec line.
constexpr std::string_view RESERVIERT = " \t\n\"'\\><~|&;$*?#()`";

std::atomic<int> fuer_tests{-1};

// A value as a string value of the file: its own escapes for backslash and
// the control characters that cannot stand in a line.
std::string als_zeichenkette(std::string_view text) {
  std::string aus;
  for (char c : text) {
    switch (c) {
      case '\\': aus += "\\\\"; break;
      case '\n': aus += "\\n"; break;
      case '\t': aus += "\\t"; break;
      case '\r': aus += "\\r"; break;
      default: aus += c;
    }
  }
  return aus;
}

std::optional<std::string> aus_zeichenkette(std::string_view text) {
  std::string aus;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      aus += text[i];
      continue;
    }
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\': aus += '\\'; break;
      case 'n': aus += '\n'; break;
      case 't': aus += '\t'; break;
      case 'r': aus += '\r'; break;
      case 's': aus += ' '; break;
      default: return std::nullopt;
    }
  }
  return aus;
}

// A name for the file's Name key: one line.
std::string eine_zeile(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return als_zeichenkette(text);
}

}  // namespace

fs::path autostart_folder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // The XDG base directory rules ignore a relative XDG_CONFIG_HOME.
  if (config != nullptr && *config == '/') return fs::path(config) / "autostart";
  const char* home = std::getenv("HOME");
  return fs::path(home ? home : "") / ".config" / "autostart";
}

fs::path autostart_file(const std::string& desktop_id) { return autostart_folder() / (desktop_id + ".desktop"); }

std::string exec_value(const std::vector<std::string>& argv) {
  std::string wert;
  for (const auto& teil : argv) {
    if (!wert.empty()) wert += ' ';
    std::string arg;
    for (char c : teil) {
      if (c == '%') {
        arg += "%%";
      } else {
        arg += c;
      }
    }
    if (!arg.empty() && arg.find_first_of(RESERVIERT) == std::string::npos) {
      wert += arg;
      continue;
    }
    std::string gequotet = "\"";
    for (char c : arg) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') gequotet += '\\';
      gequotet += c;
    }
    gequotet += '"';
    wert += gequotet;
  }
  return als_zeichenkette(wert);
}

std::optional<std::vector<std::string>> exec_arguments(std::string_view value) {
  const auto text = aus_zeichenkette(value);
  if (!text) return std::nullopt;
  std::vector<std::string> teile;
  std::string teil;
  bool in_teil = false;
  for (std::size_t i = 0; i < text->size(); ++i) {
    const char c = (*text)[i];
    if (c == '"') {
      in_teil = true;
      for (++i;; ++i) {
        if (i >= text->size()) return std::nullopt;
        const char d = (*text)[i];
        if (d == '"') break;
        if (d == '\\') {
          if (++i >= text->size()) return std::nullopt;
          const char e = (*text)[i];
          if (e != '"' && e != '`' && e != '$' && e != '\\') return std::nullopt;
          teil += e;
        } else if (d == '%') {
          if (++i >= text->size() || (*text)[i] != '%') return std::nullopt;
          teil += '%';
        } else {
          teil += d;
        }
      }
    } else if (c == ' ' || c == '\t') {
      if (in_teil) teile.push_back(std::exchange(teil, {}));
      in_teil = false;
    } else if (c == '%') {
      // "%%" is a percent sign; a field code takes nothing of ours.
      if (++i >= text->size()) return std::nullopt;
      if ((*text)[i] == '%') {
        teil += '%';
        in_teil = true;
      }
    } else {
      teil += c;
      in_teil = true;
    }
  }
  if (in_teil) teile.push_back(teil);
  return teile;
}

std::string autostart_entry(const std::string& name, const std::string& icon, const std::vector<std::string>& argv) {
  std::ostringstream aus;
  aus << "[Desktop Entry]\n"
      << "Type=Application\n"
      << "Name=" << eine_zeile(name) << "\n"
      << "Exec=" << exec_value(argv) << "\n"
      << "Icon=" << eine_zeile(icon) << "\n"
      << "Terminal=false\n"
      << "X-GNOME-Autostart-enabled=true\n";
  return aus.str();
}

Result<bool> write_autostart_entry(const std::string& desktop_id, const std::string& name, const std::string& icon,
                                   const std::vector<std::string>& argv) {
  const fs::path ordner = autostart_folder();
  const fs::path ziel = autostart_file(desktop_id);
  std::error_code ec;
  fs::create_directories(ordner, ec);
  if (ec) return Result<bool>::failure(ERROR_ACCESS_DENIED, ordner.string() + ": " + ec.message());
  const std::string inhalt = autostart_entry(name, icon, argv);
  std::string muster = (ordner / ("." + desktop_id + ".desktop.XXXXXX")).string();
  const int fd = ::mkstemp(muster.data());
  if (fd < 0) return Result<bool>::failure(ERROR_ACCESS_DENIED, ordner.string() + ": " + std::strerror(errno));
  bool ok = ::fchmod(fd, 0644) == 0;
  std::size_t geschrieben = 0;
  while (ok && geschrieben < inhalt.size()) {
    const ssize_t n = ::write(fd, inhalt.data() + geschrieben, inhalt.size() - geschrieben);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) geschrieben += static_cast<std::size_t>(n);
  }
  const int fehler_nr = errno;
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(muster.c_str(), ziel.c_str()) == 0;
  if (!ok) {
    const std::string text = std::strerror(errno ? errno : fehler_nr);
    ::unlink(muster.c_str());
    return Result<bool>::failure(ERROR_ACCESS_DENIED, ziel.string() + ": " + text);
  }
  return Result<bool>::success(true);
}

std::optional<std::vector<std::string>> read_autostart_entry(const std::string& desktop_id) {
  std::ifstream in(autostart_file(desktop_id));
  if (!in) return std::nullopt;
  std::string zeile;
  bool im_eintrag = false;
  while (std::getline(in, zeile)) {
    if (!zeile.empty() && zeile.back() == '\r') zeile.pop_back();
    if (!zeile.empty() && zeile.front() == '[') {
      im_eintrag = zeile == "[Desktop Entry]";
      continue;
    }
    if (im_eintrag && zeile.rfind("Exec=", 0) == 0) return exec_arguments(zeile.substr(5)).value_or(std::vector<std::string>{});
  }
  return std::vector<std::string>{};
}

bool remove_autostart_entry(const std::string& desktop_id) {
  std::error_code ec;
  fs::remove(autostart_file(desktop_id), ec);
  return !fs::exists(autostart_file(desktop_id), ec);
}

bool autostart_entry_in_use() {
  const int test = fuer_tests.load();
  if (test >= 0) return test == 1;
  return !measurement_run();
}

void set_autostart_entry_in_use_for_tests(std::optional<bool> in_use) {
  fuer_tests = in_use ? (*in_use ? 1 : 0) : -1;
}

}  // namespace quorvel::platform::xdg
