#include "watch/fehlermelder_crashlog.h"

#include <ctime>
#include <iomanip>
#include <sstream>

#include "watch/fehlermelder.h"

namespace quorvel::fehlermelder::crashlog {

bool ziffern(std::string_view s, std::size_t von, std::size_t n) {
  if (s.size() < von + n) return false;
  for (std::size_t i = von; i < von + n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// "YYYY-MM-DD HH:MM:SS" at the start of `zeile`.
bool stempel_vorn(std::string_view z) {
  return ziffern(z, 0, 4) && z.size() >= 19 && z[4] == '-' && ziffern(z, 5, 2) && z[7] == '-' && ziffern(z, 8, 2) &&
         z[10] == ' ' && ziffern(z, 11, 2) && z[13] == ':' && ziffern(z, 14, 2) && z[16] == ':' && ziffern(z, 17, 2);
}

std::optional<double> ortszeit(std::string_view z) {
  std::tm t{};
  std::istringstream in{std::string(z.substr(0, 19))};
  in >> std::get_time(&t, "%Y-%m-%d %H:%M:%S");
  if (in.fail()) return std::nullopt;
  t.tm_isdst = -1;
  const std::tm gelesen = t;
  std::time_t s = std::mktime(&t);
  if (s == -1) return std::nullopt;
  // mktime moves a day that does not exist (February 30) into the next
  // month; such a stamp is no time.
  if (t.tm_mday != gelesen.tm_mday || t.tm_mon != gelesen.tm_mon || t.tm_year != gelesen.tm_year) return std::nullopt;
  return static_cast<double>(s);
}

// `  File "<path>", line <n> in <name>`; a comma before "in", as an
// ordinary traceback writes it, is not this form.
std::optional<std::string> rahmen_stelle(std::string_view z) {
  std::size_t a = z.find_first_not_of(" \t");
  if (a == std::string_view::npos || z.substr(a, 6) != "File \"") return std::nullopt;
  std::size_t pfad_anfang = a + 6;
  std::size_t pfad_ende = z.find('"', pfad_anfang);
  if (pfad_ende == std::string_view::npos || pfad_ende == pfad_anfang) return std::nullopt;
  std::string_view rest = z.substr(pfad_ende + 1);
  if (!rest.starts_with(", line ")) return std::nullopt;
  rest.remove_prefix(7);
  std::size_t n = 0;
  while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9') ++n;
  if (n == 0 || n > 9 || rest.substr(n, 4) != " in ") return std::nullopt;
  int zeile = std::stoi(std::string(rest.substr(0, n)));
  std::string_view funk = rest.substr(n + 4);
  funk = funk.substr(0, funk.find_first_of(" \t"));
  if (funk.empty()) return std::nullopt;
  return stelle(z.substr(pfad_anfang, pfad_ende - pfad_anfang), funk, zeile);
}

std::vector<std::string> zeilen_von(const std::string& text) {
  std::vector<std::string> zeilen;
  std::string zeile;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      zeilen.push_back(std::move(zeile));
      zeile.clear();
    } else {
      zeile += c;
    }
  }
  zeilen.push_back(std::move(zeile));
  return zeilen;
}

bool leer(const std::string& z) { return z.find_first_not_of(" \t\f\v") == std::string::npos; }

}  // namespace quorvel::fehlermelder::crashlog
