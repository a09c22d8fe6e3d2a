#include "files/rechtsklick/explorer_paket.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

#include "core/atomic_file.h"
#include "core/logging.h"
#include "files/rechtsklick/layout_intern.h"
#include "platform/utf16.h"

namespace quorvel::rechtsklick::explorer_paket {
namespace {

namespace fs = std::filesystem;

logging::Channel& log() { return logging::get("quorvel.eingaenge"); }

bool ist_leerraum(char16_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || (c >= 0x1C && c <= 0x1F);
}

std::optional<std::string> bytes_lesen(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return s.str();
}

std::string kodiert(std::string_view text) {
  std::string out = "\xFF\xFE";
  for (char16_t c : platform::to_utf16(text)) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

std::mutex orte_mutex;
Orte& orte() {
  static Orte o;
  return o;
}

}  // namespace

std::string sauber(std::string_view text) {
  std::u16string t = platform::to_utf16(text);
  std::replace(t.begin(), t.end(), u'|', u'/');
  std::u16string out;
  bool luecke = false;
  for (char16_t c : t) {
    if (ist_leerraum(c)) {
      luecke = !out.empty();
      continue;
    }
    if (luecke) out += u' ';
    luecke = false;
    out += c;
  }
  return platform::to_utf8(out);
}

std::string ini_text(const menue_plan::Plan& plan, std::string_view basis, std::string_view symbol,
                     std::string_view titel, std::string_view mehr, bool an) {
  std::vector<std::string> z{"; Quorvel: Windows-11-Kontextmen\xc3\xbc. Wird von Quorvel neu geschrieben, nicht von Hand \xc3\xa4ndern.",
                             "[quorvel]",
                             std::string("an=") + (an ? "1" : "0"),
                             "befehl=" + sauber(basis),
                             "titel=" + sauber(titel),
                             "symbol=" + (symbol.empty() ? std::string() : sauber(std::string(symbol) + ",0")),
                             "mehr=" + sauber(mehr),
                             "",
                             "[endungen]"};
  auto endungen = plan.endungen;
  std::sort(endungen.begin(), endungen.end());
  for (const auto& [e, f] : endungen) z.push_back(intern_layout::klein(e) + "=" + f);
  auto gruppen = plan.gruppen;
  std::sort(gruppen.begin(), gruppen.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [fmt, eintraege] : gruppen) {
    z.emplace_back();
    z.push_back("[gruppe." + fmt + "]");
    int n = 0;
    for (const auto& e : eintraege) {
      if (e.ziel == menue_plan::MEHR) continue;
      ++n;
      const std::string nr = (n < 10 ? "0" : "") + std::to_string(n);
      z.push_back(nr + "=" + e.ziel + "|" + sauber(e.text) + "|" + (e.trenner_davor ? "1" : "0"));
    }
  }
  std::string out;
  for (const auto& zeile : z) out += zeile + "\r\n";
  return out;
}

bool ini_schreiben(const fs::path& ordner, std::string_view text) {
  std::error_code ec;
  fs::create_directories(ordner, ec);
  if (ec) {
    log().warning("Explorer-Paket: INI nicht geschrieben ({})", ec.message());
    return false;
  }
  const fs::path ziel = ordner / INI;
  const std::string bytes = kodiert(text);
  if (bytes_lesen(ziel) == bytes) return true;
  atomic_file::Options o;
  o.partial = ordner / (std::string(INI) + ".neu");
  if (const auto fehler = atomic_file::replace(ziel, bytes, o)) {
    log().warning("Explorer-Paket: INI nicht geschrieben ({})", fehler.message());
    return false;
  }
  return true;
}

std::string dll_bereitstellen(const std::optional<fs::path>& quelle, const fs::path& ordner) {
  std::error_code ec;
  if (!quelle || !fs::is_regular_file(*quelle, ec)) return "fehlt";
  const fs::path ziel = ordner / DLL;
  const fs::path teil = ordner / (std::string(DLL) + ".neu");
  try {
    if (fs::is_regular_file(ziel, ec)) {
      const auto a = bytes_lesen(*quelle), b = bytes_lesen(ziel);
      if (!a || !b) throw std::runtime_error("nicht lesbar");
      if (*a == *b) return "gleich";
    }
    fs::create_directories(ordner);
    fs::copy_file(*quelle, teil, fs::copy_options::overwrite_existing);
    fs::last_write_time(teil, fs::last_write_time(*quelle));
    fs::permissions(teil, fs::status(*quelle).permissions());
    fs::rename(teil, ziel);
    return "neu";
  } catch (const std::exception&) {
    fs::remove(teil, ec);
    return "gesperrt";
  }
}

void orte_setzen(Orte o) {
  std::lock_guard l(orte_mutex);
  orte() = std::move(o);
}

std::optional<fs::path> ordner_standard() {
  try {
    std::function<std::optional<fs::path>()> f;
    {
      std::lock_guard l(orte_mutex);
      f = orte().ordner;
    }
    return f ? f() : std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<fs::path> dll_mitgeliefert() {
  try {
    std::function<std::optional<fs::path>()> f;
    {
      std::lock_guard l(orte_mutex);
      f = orte().dll;
    }
    const auto p = f ? f() : std::nullopt;
    std::error_code ec;
    if (p && fs::is_regular_file(*p, ec)) return p;
  } catch (...) {
  }
  return std::nullopt;
}

fs::path ordner_fuer(const fs::path& exe) {
  const fs::path ordner = exe.parent_path();
  const bool current = intern_layout::klein(ordner.filename().string()) == "current";
  return (current ? ordner.parent_path() : ordner) / UNTERORDNER;
}

bool bereitstellen(const menue_plan::Plan& plan, std::string_view basis, std::string_view symbol, std::string_view titel,
                   std::string_view mehr, bool an, const std::optional<fs::path>& ordner,
                   const std::optional<fs::path>& dll) noexcept {
  try {
    const auto o = ordner ? ordner : ordner_standard();
    if (!o) return false;
    dll_bereitstellen(dll ? dll : dll_mitgeliefert(), *o);
    return ini_schreiben(*o, ini_text(plan, basis, symbol, titel, mehr, an));
  } catch (const std::exception& e) {
    try {
      log().warning("Explorer-Paket: nicht bereitgestellt ({})", e.what());
    } catch (...) {
    }
    return false;
  }
}

bool ausschalten(const std::optional<fs::path>& ordner) noexcept {
  try {
    const auto o = ordner ? ordner : ordner_standard();
    if (!o) return false;
    std::error_code ec;
    if (!fs::exists(*o / INI, ec)) return false;
    const auto roh = bytes_lesen(*o / INI);
    if (!roh) return false;
    std::string text;
    if (roh->size() >= 2 && static_cast<unsigned char>((*roh)[0]) == 0xFF && static_cast<unsigned char>((*roh)[1]) == 0xFE) {
      if ((roh->size() - 2) % 2 != 0) return false;
      std::u16string u;
      for (std::size_t i = 2; i < roh->size(); i += 2) {
        u += static_cast<char16_t>(static_cast<unsigned char>((*roh)[i]) | (static_cast<unsigned char>((*roh)[i + 1]) << 8));
      }
      // Strict: a lone surrogate makes the file unreadable.
      for (std::size_t i = 0; i < u.size(); ++i) {
        if (u[i] >= 0xD800 && u[i] <= 0xDBFF) {
          if (i + 1 >= u.size() || u[i + 1] < 0xDC00 || u[i + 1] > 0xDFFF) return false;
          ++i;
        } else if (u[i] >= 0xDC00 && u[i] <= 0xDFFF) {
          return false;
        }
      }
      text = platform::to_utf8(u);
    } else {
      text = platform::to_utf8(platform::to_utf16(*roh));
    }
    const std::string alt = "\r\nan=1\r\n", neu = "\r\nan=0\r\n";
    for (auto p = text.find(alt); p != std::string::npos; p = text.find(alt, p + neu.size())) text.replace(p, alt.size(), neu);
    return ini_schreiben(*o, text);
  } catch (...) {
    return false;
  }
}

bool registriert(Registrierung* reg) noexcept {
  try {
    auto echt = reg ? nullptr : system_registrierung();
    Registrierung& w = reg ? *reg : *echt;
    const std::string pfad(REPO);
    w.oeffnen(pfad);
    const std::string praefix = intern_layout::klein(PAKET_NAME) + "_";
    for (std::uint32_t i = 0;; ++i) {
      const auto name = w.kind(pfad, i);
      if (!name) return false;
      if (intern_layout::klein(*name).starts_with(praefix)) return true;
    }
  } catch (...) {
    return false;
  }
}

std::string entfernen(const Ausfuehren& ausfuehren, double frist_s, Registrierung* reg) {
  if (!registriert(reg)) return "nicht_da";
  if (!ausfuehren) {
    if (intern_layout::im_test()) throw std::runtime_error("Test gegen das echte Paket abgewiesen");
    // No PowerShell and no package store here: the removal cannot run.
    return "fehler";
  }
  const std::vector<std::string> argv{"powershell.exe", "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command",
                                      "Get-AppxPackage -Name '" + std::string(PAKET_NAME) + "' | Remove-AppxPackage"};
  try {
    const auto lauf = ausfuehren(argv, frist_s);
    return lauf.exit_code == 0 ? "entfernt" : "fehler";
  } catch (...) {
    return "fehler";
  }
}

}  // namespace quorvel::rechtsklick::explorer_paket
