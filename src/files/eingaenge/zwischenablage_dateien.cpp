#include "files/eingaenge/zwischenablage_dateien.h"

#include <sys/stat.h>
#include <unistd.h>

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <ctime>

#include "core/file_ops.h"

namespace quorvel::eingaenge::zwischenablage_dateien {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 4> TON_FORMATE{"audio/wav", "audio/x-wav", "audio/wave", "audio/vnd.wave"};
constexpr std::string_view NICHTS_PASST = "eingang_zwischenablage_nichts_passt";

double echt_jetzt() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool ziffern(std::string_view s, std::size_t n, bool hex) {
  if (s.size() != n) return false;
  return std::all_of(s.begin(), s.end(), [hex](char c) {
    return (c >= '0' && c <= '9') || (hex && c >= 'a' && c <= 'f');
  });
}

std::vector<formate::Eintrag> urls_von(const Mime& mime) {
  try {
    return mime.hasUrls() ? mime.urls() : std::vector<formate::Eintrag>{};
  } catch (...) {
    return {};
  }
}

std::string ton_format(const Mime& mime) {
  try {
    std::vector<std::string> da = mime.formats();
    for (auto& f : da) std::transform(f.begin(), f.end(), f.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const auto f : TON_FORMATE) {
      if (std::find(da.begin(), da.end(), f) != da.end()) return std::string(f);
    }
  } catch (...) {
  }
  return {};
}

bool brauchbarer_ton(const std::string& b, std::size_t hoechstens) {
  return b.size() >= 44 && b.compare(0, 4, "RIFF") == 0 && b.compare(8, 4, "WAVE") == 0 && b.size() <= hoechstens;
}

std::string hex6() {
  std::array<unsigned char, 3> b{};
  if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) {
    const auto t = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    b = {static_cast<unsigned char>(t), static_cast<unsigned char>(t >> 8), static_cast<unsigned char>(t >> 16)};
  }
  char t[7];
  std::snprintf(t, sizeof t, "%02x%02x%02x", b[0], b[1], b[2]);
  return t;
}

std::string dateiname(double sekunden) {
  const std::time_t t = static_cast<std::time_t>(std::floor(sekunden));
  std::tm lokal{};
  localtime_r(&t, &lokal);
  char stempel[32];
  std::strftime(stempel, sizeof stempel, "%Y%m%d-%H%M%S", &lokal);
  return "zwischenablage-" + std::string(stempel) + "-" + hex6() + ".wav";
}

}  // namespace

bool ist_eigen(std::string_view name) {
  if (!name.ends_with(".wav")) return false;
  name.remove_suffix(4);
  if (name.starts_with("pc-ton-lauf-")) return ziffern(name.substr(12), 8, true);
  if (!name.starts_with("zwischenablage-") || name.size() != 15 + 8 + 1 + 6 + 1 + 6) return false;
  const auto rest = name.substr(15);
  return ziffern(rest.substr(0, 8), 8, false) && rest[8] == '-' && ziffern(rest.substr(9, 6), 6, false) &&
         rest[15] == '-' && ziffern(rest.substr(16), 6, true);
}

fs::path temp_ordner() {
  std::error_code ec;
  fs::path t = fs::temp_directory_path(ec);
  if (ec) t = "/tmp";
  // Named by the user too, so that no other user can hold or read the name.
  return t / (std::string(TEMP_NAME) + "-" + std::to_string(::getuid()));
}

bool hat_dateien(const Mime& mime) {
  for (const auto& u : urls_von(mime)) {
    if (formate::pfad_aus(u)) return true;
  }
  return !ton_format(mime).empty();
}

Fund lies(const Mime& mime, const LiesOptionen& opt) {
  Fund f;
  const auto urls = urls_von(mime);
  if (!urls.empty()) {
    auto [an, ab] = formate::sortiere(urls);
    f.pfade = std::move(an);
    f.abgelehnt = std::move(ab);
    if (f.pfade.empty()) f.hinweis_key = NICHTS_PASST;
    return f;
  }
  const std::string format = ton_format(mime);
  if (format.empty()) {
    f.hinweis_key = "eingang_zwischenablage_leer";
    return f;
  }
  std::string bytes;
  try {
    bytes = mime.data(format);
  } catch (...) {
    bytes.clear();
  }
  if (!brauchbarer_ton(bytes, opt.max_ton_bytes)) {
    f.hinweis_key = NICHTS_PASST;
    return f;
  }
  const fs::path ordner = opt.ordner.empty() ? temp_ordner() : opt.ordner;
  if (file_ops::create_private_directory(ordner)) {
    f.hinweis_key = NICHTS_PASST;
    return f;
  }
  aufraeumen(ordner);
  const fs::path ziel = ordner / dateiname(opt.jetzt ? opt.jetzt() : echt_jetzt());
  if (opt.spaeter_schreiben) {
    f.schreiben = Fund::Schreiben{ziel, std::move(bytes)};
  } else if (schreiben(Fund::Schreiben{ziel, std::move(bytes)})) {
    f.hinweis_key = NICHTS_PASST;
    return f;
  }
  f.pfade = {ziel.string()};
  f.temporaer = {ziel.string()};
  return f;
}

std::error_code schreiben(const Fund::Schreiben& s) {
  bool angelegt = false;
  // Created exclusively: nothing standing at the name, a link least of all,
  // is written through.
  const std::error_code ec = file_ops::write_new(s.ziel, s.bytes, false, angelegt);
  if (ec && angelegt) (void)file_ops::remove(s.ziel);
  return ec;
}

int aufraeumen(const fs::path& ordner_arg, double alter_s, std::optional<double> jetzt) {
  const fs::path ordner = ordner_arg.empty() ? temp_ordner() : ordner_arg;
  const double nun = jetzt ? *jetzt : echt_jetzt();
  std::vector<fs::path> eintraege;
  std::error_code ec;
  for (fs::directory_iterator it(ordner, ec), ende; !ec && it != ende; it.increment(ec)) {
    eintraege.push_back(it->path());
  }
  if (ec) return 0;
  int geloescht = 0;
  for (const auto& p : eintraege) {
    if (!ist_eigen(p.filename().string())) continue;
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) continue;
    const double mtime = static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9;
    if (nun - mtime > alter_s && !file_ops::remove(p)) ++geloescht;
  }
  return geloescht;
}

}  // namespace quorvel::eingaenge::zwischenablage_dateien
