#include "sessions/screen/bild_kind/segmente.h"

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace quorvel::bild_kind {

namespace {

namespace fs = std::filesystem;

bool ziffern(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

bool endet_mit(const std::string& s, const std::string& ende) {
  return s.size() >= ende.size() && s.compare(s.size() - ende.size(), ende.size(), ende) == 0;
}

// The names of the folder that match Stamm + "-" + anything + `ende`; what
// was read before a failed listing stays.
std::vector<fs::path> passend(const fs::path& ordner, const std::string& stamm, const std::string& ende) {
  std::vector<fs::path> aus;
  std::error_code fehler;
  fs::directory_iterator it(ordner, fehler);
  for (; !fehler && it != fs::directory_iterator(); it.increment(fehler)) {
    const std::string name = it->path().filename().string();
    if (name.size() >= stamm.size() + 1 + ende.size() && name.compare(0, stamm.size() + 1, stamm + "-") == 0 &&
        endet_mit(name, ende)) {
      aus.push_back(it->path());
    }
  }
  return aus;
}

std::int64_t start_aus(const fs::path& seite) {
  std::ifstream in(seite, std::ios::binary);
  if (!in) return 0;
  std::stringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  const auto a = s.find_first_not_of(" \t\r\n\f\v");
  if (a == std::string::npos) return 0;
  s = s.substr(a, s.find_last_not_of(" \t\r\n\f\v") - a + 1);
  const bool minus = s[0] == '-' || s[0] == '+';
  const std::string zahl = minus ? s.substr(1) : s;
  if (!ziffern(zahl)) return 0;
  try {
    return std::stoll(s);
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

fs::path segment_pfad(const fs::path& pfad, long long nr) {
  if (nr <= 1) return pfad;
  return pfad.parent_path() / (pfad.stem().string() + "-" + std::to_string(nr) + pfad.extension().string());
}

bool _nicht_leer(const fs::path& p) {
  std::error_code fehler;
  if (!fs::is_regular_file(p, fehler) || fehler) return false;
  const auto groesse = fs::file_size(p, fehler);
  return !fehler && groesse > 0;
}

std::vector<Segment> segmente(const fs::path& pfad) {
  const fs::path ordner = pfad.parent_path().empty() ? fs::path(".") : pfad.parent_path();
  std::error_code fehler;
  if (!fs::is_directory(ordner, fehler)) return {};
  std::map<unsigned long long, fs::path> kandidaten;
  if (_nicht_leer(pfad)) kandidaten[1] = pfad;
  const std::string stamm = pfad.stem().string();
  const std::string endung = pfad.extension().string();
  for (const auto& eintrag : passend(ordner, stamm, endung)) {
    const std::string mitte = eintrag.stem().string().substr(stamm.size() + 1);
    if (!ziffern(mitte) || mitte.size() > 18) continue;
    const unsigned long long nr = std::stoull(mitte);
    if (nr >= 2 && _nicht_leer(eintrag)) kandidaten[nr] = eintrag;
  }
  std::vector<Segment> aus;
  for (const auto& [nr, p] : kandidaten) {
    aus.push_back({p, nr == 1 ? 0 : start_aus(fs::path(p).replace_extension(".ab"))});
  }
  return aus;
}

std::vector<fs::path> alle_dateien(const fs::path& pfad) {
  std::vector<fs::path> aus{pfad};
  const fs::path ordner = pfad.parent_path().empty() ? fs::path(".") : pfad.parent_path();
  std::error_code fehler;
  if (!fs::is_directory(ordner, fehler)) return aus;
  const std::string stamm = pfad.stem().string();
  for (const std::string& ende : {pfad.extension().string(), std::string(".ab")}) {
    for (auto& p : passend(ordner, stamm, ende)) aus.push_back(std::move(p));
  }
  const fs::path log = ordner / (stamm + "-kind.log");
  if (fs::exists(log, fehler)) aus.push_back(log);
  return aus;
}

}  // namespace quorvel::bild_kind
