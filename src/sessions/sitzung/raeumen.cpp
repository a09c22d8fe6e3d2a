#include "sessions/sitzung/raeumen.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <regex>

#include "core/logging.h"
#include "core/schreibsperre.h"
#include "sessions/audio/sitzung_spieler/wav_lesen.h"
#include "sessions/sitzung/ordner.h"
#include "sessions/sitzung/ordner_sperre.h"

namespace quorvel::sitzung {
namespace fs = std::filesystem;
namespace {

logging::Channel& log() { return logging::get("sitzung"); }

std::string text(const nlohmann::ordered_json& a, const char* schluessel) {
  const auto it = a.find(schluessel);
  return it != a.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The raw tracks are the only full copy of the audio until the user file
// holds all of it; a WAV cut short by a crash during saving must not cost
// them. Other formats are trusted by their presence.
bool haelt_alles(const fs::path& datei, const nlohmann::ordered_json& kopf) {
  std::string endung = datei.extension().string();
  std::transform(endung.begin(), endung.end(), endung.begin(), [](unsigned char c) { return std::tolower(c); });
  if (endung != ".wav") return true;
  const auto it = kopf.find("abtastpunkte");
  if (it == kopf.end() || !it->is_number_integer()) return false;
  try {
    std::ifstream f(datei, std::ios::binary);
    const sitzung_spieler::TonKopf k = sitzung_spieler::lies_kopf(f);
    // the header's size is what saving meant to write; the file's length is
    // what reached the disk
    const auto laenge = static_cast<std::int64_t>(fs::file_size(datei));
    return k.rahmen == it->get<std::int64_t>() && k.anfang + k.rahmen * k.block <= laenge;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

bool ist_datei(const fs::path& pfad) noexcept {
  std::error_code ec;
  if (pfad.empty() || !fs::is_regular_file(pfad, ec)) return false;
  const auto groesse = fs::file_size(pfad, ec);
  return !ec && groesse > 0;
}

std::vector<fs::path> bild_dateien(const fs::path& bild) noexcept {
  try {
    const std::string stamm = bild.stem().string();
    const std::regex stueck(std::regex_replace(stamm, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                            R"(-([2-9]|[1-9][0-9]+)\.(mp4|ab))");
    std::vector<fs::path> alle;
    std::error_code ec;
    if (fs::exists(bild, ec)) alle.push_back(bild);
    std::vector<std::pair<long, fs::path>> weitere;
    const fs::path ordner = bild.parent_path();
    for (fs::directory_iterator it(ordner, ec), ende; !ec && it != ende; it.increment(ec)) {
      std::smatch m;
      const std::string name = it->path().filename().string();
      if (std::regex_match(name, m, stueck)) weitere.emplace_back(std::stol(m[1]) * 2 + (m[2] == "ab" ? 1 : 0), it->path());
    }
    std::sort(weitere.begin(), weitere.end());
    for (auto& [n, p] : weitere) alle.push_back(std::move(p));
    const fs::path protokoll = ordner / (stamm + "-kind.log");
    if (fs::exists(protokoll, ec)) alle.push_back(protokoll);
    return alle;
  } catch (...) {
    return {bild};
  }
}

void raeume(const fs::path& sitzungsordner) {
  nlohmann::ordered_json kopf = nlohmann::ordered_json::object();
  try {
    kopf = lies_angaben(sitzungsordner);
  } catch (const std::system_error&) {
  } catch (const KopfUngueltig&) {
  }
  const fs::path datei = text(kopf, "datei");
  const std::string name = sitzungsordner.filename().string();
  if (!ist_datei(datei)) {
    log().warning("raeume: die Tondatei fehlt, nichts geloescht ({})", name);
    return;
  }
  if (!haelt_alles(datei, kopf)) {
    log().warning("raeume: die Tondatei ist unvollständig, nichts geloescht ({})", name);
    return;
  }
  schreibsperre::pruefen(sitzungsordner, "Sitzung räumen");
  std::optional<OrdnerSperre> sperre;
  try {
    sperre.emplace(sitzungsordner);
  } catch (const OrdnerBelegt&) {
    log().warning("raeume: die Sitzung ist in Benutzung, nichts geloescht ({})", name);
    return;
  }
  std::error_code ec;
  for (const char* spur : {SPUR_MIKRO, SPUR_DESKTOP}) fs::remove_all(sitzungsordner / spur, ec);
  fs::remove(sitzungsordner / (std::string(ERKENNUNG_DATEI) + MITLAUF_ENDUNG), ec);
  if (!ist_datei(text(kopf, "video"))) return;
  for (const auto& p : bild_dateien(sitzungsordner / BILD_DATEI)) fs::remove(p, ec);
}

}  // namespace quorvel::sitzung
