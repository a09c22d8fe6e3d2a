#include "sessions/sitzung/ordner.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "core/atomic_file.h"
#include "core/json_text.h"
#include "core/logging.h"
#include "core/schreibsperre.h"
#include "core/zufall.h"
#include "sessions/sitzung/ordner_sperre.h"

namespace quorvel::sitzung {
namespace fs = std::filesystem;
namespace {

logging::Channel& log() { return logging::get("sitzung"); }

std::string klein(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool ist_kennung(const std::string& name) {
  return name.size() == 32 &&
         std::all_of(name.begin(), name.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The header's text member, empty where missing or of another kind.
std::string text(const nlohmann::ordered_json& a, const char* schluessel) {
  const auto it = a.find(schluessel);
  return it != a.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A Python-style truth value: missing, null, false, 0, "" and empty
// containers are false.
bool wahr(const nlohmann::ordered_json& a, const char* schluessel) {
  const auto it = a.find(schluessel);
  if (it == a.end() || it->is_null()) return false;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0.0;
  // json::empty() is false for every string, the empty one included
  if (it->is_string()) return !it->get_ref<const std::string&>().empty();
  if (it->is_array() || it->is_object()) return !it->empty();
  return true;
}

bool ist_datei(const fs::path& p) {
  std::error_code ec;
  return !p.empty() && fs::is_regular_file(p, ec);
}

bool ist_ordner(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// The entries of `basis`, or none where it is no folder or unreadable.
std::vector<fs::path> eintraege(const fs::path& basis) {
  std::vector<fs::path> alle;
  std::error_code ec;
  if (!fs::is_directory(basis, ec)) return alle;
  for (fs::directory_iterator it(basis, ec), ende; !ec && it != ende; it.increment(ec)) alle.push_back(it->path());
  return alle;
}

std::optional<nlohmann::ordered_json> kopf_oder_nichts(const fs::path& ordner) {
  try {
    return lies_angaben(ordner);
  } catch (const std::system_error&) {
  } catch (const KopfUngueltig&) {
  }
  return std::nullopt;
}

}  // namespace

fs::path neuer_ordner(const fs::path& basis) { return basis / zufall::uuid4_hex(); }

void schreibe_angaben(const OrdnerSperre& sperre, const nlohmann::ordered_json& angaben) {
  json_text::DumpOptions form;
  form.indent = 1;
  form.ensure_ascii = false;
  // A fresh temporary name each time: a second writer can never write into
  // the same temporary file, and a crashed write leaves nothing to reuse.
  atomic_file::replace_or_throw(sperre.ordner() / META, json_text::dump(angaben, form));
}

void schreibe_angaben(const fs::path& ordner, const nlohmann::ordered_json& angaben) {
  const OrdnerSperre sperre(ordner);
  schreibe_angaben(sperre, angaben);
}

nlohmann::ordered_json lies_angaben(const fs::path& ordner) {
  const fs::path pfad = ordner / META;
  std::ifstream ein(pfad, std::ios::binary);
  if (!ein) throw std::system_error(errno ? errno : ENOENT, std::generic_category(), "Kopf lesen");
  std::string inhalt{std::istreambuf_iterator<char>(ein), std::istreambuf_iterator<char>()};
  if (ein.bad()) throw std::system_error(EIO, std::generic_category(), "Kopf lesen");
  nlohmann::ordered_json kopf;
  try {
    kopf = json_text::parse(inhalt);
  } catch (const std::exception& e) {
    throw KopfUngueltig(std::string("Kopf unlesbar: ") + e.what());
  }
  if (!kopf.is_object()) throw KopfUngueltig("Kopf ist kein Objekt");
  return kopf;
}

std::vector<fs::path> unterbrochene(const fs::path& basis) {
  std::vector<fs::path> alle = eintraege(basis);
  std::stable_sort(alle.begin(), alle.end(),
                   [](const fs::path& a, const fs::path& b) { return klein(a.string()) < klein(b.string()); });
  std::vector<fs::path> genommen;
  for (const auto& ordner : alle) {
    const auto kopf = kopf_oder_nichts(ordner);
    if (!kopf) continue;
    const std::string zustand = text(*kopf, "zustand");
    if (zustand == "laeuft" || zustand == "pause") {
      genommen.push_back(ordner);
    } else if ((zustand == "aufgenommen" || zustand == "fehler") && text(*kopf, "datei").empty() &&
               (ist_ordner(ordner / SPUR_MIKRO) || ist_ordner(ordner / SPUR_DESKTOP))) {
      genommen.push_back(ordner);
    }
  }
  return genommen;
}

std::vector<nlohmann::ordered_json> fertige(const fs::path& basis) {
  struct Eintrag {
    std::optional<long long> um;
    nlohmann::ordered_json werte;
  };
  std::vector<Eintrag> liste;
  for (const auto& ordner : eintraege(basis)) {
    const auto kopf = kopf_oder_nichts(ordner);
    if (!kopf) continue;
    const std::string zustand = text(*kopf, "zustand");
    const std::string datei = text(*kopf, "datei");
    if (zustand == "laeuft" || zustand == "pause" || !ist_datei(datei)) continue;
    std::string video = text(*kopf, "video");
    if (!video.empty() && !ist_datei(video)) video.clear();
    const bool gemischt = wahr(*kopf, "ton");
    std::string erkennung = text(*kopf, "erkennung_datei");
    if (!ist_datei(erkennung)) erkennung = gemischt ? std::string() : datei;
    double dauer = 0.0;
    if (const auto it = kopf->find("dauer_s"); it != kopf->end() && it->is_number()) dauer = it->get<double>();
    nlohmann::ordered_json e;
    e["ordner"] = ordner.string();
    e["datei"] = datei;
    e["erkennung"] = erkennung;
    e["gemischt"] = gemischt;
    e["dauer_s"] = dauer;
    e["quelle"] = text(*kopf, "quelle");
    e["begonnen"] = text(*kopf, "begonnen");
    e["video"] = video;
    e["bild_fehlt"] = wahr(*kopf, "bild_gewaehlt") && video.empty();
    e["bild_fehler"] = text(*kopf, "bild_fehler");
    e["herkunft"] = text(*kopf, "herkunft") == "datei" ? "datei" : "aufnahme";
    liste.push_back({utc_sekunden(text(*kopf, "begonnen")), std::move(e)});
  }
  // Local start texts of different offsets (summer time, travel) compare
  // wrongly as text; the instant orders them.
  std::stable_sort(liste.begin(), liste.end(), [](const Eintrag& a, const Eintrag& b) {
    if (a.um && b.um) return *a.um > *b.um;
    return a.um.has_value() && !b.um.has_value();
  });
  std::vector<nlohmann::ordered_json> aus;
  aus.reserve(liste.size());
  for (auto& e : liste) aus.push_back(std::move(e.werte));
  return aus;
}

void vergiss(const fs::path& basis, const fs::path& sitzungsordner) noexcept {
  try {
    std::error_code ec;
    const fs::path b = fs::weakly_canonical(basis, ec);
    if (ec) return;
    const fs::path o = fs::weakly_canonical(sitzungsordner, ec);
    if (ec || o.parent_path() != b || !ist_kennung(o.filename().string())) {
      log().warning("[sitzung] vergiss: kein Sitzungsordner unter der Basis, nichts gelöscht");
      return;
    }
    if (fs::is_symlink(sitzungsordner, ec) || !fs::is_directory(o, ec)) return;
    schreibsperre::pruefen(o, "Sitzung vergessen");
    const OrdnerSperre sperre(o);
    fs::remove_all(o, ec);
  } catch (...) {
    // the refusal's text names the folder, which stays out of the log
    log().warning("[sitzung] vergiss abgelehnt");
  }
}

std::optional<long long> utc_sekunden(const std::string& t) {
  // YYYY-MM-DDTHH:MM:SS then +HH:MM, -HH:MM or Z
  auto zahl = [&](std::size_t at, std::size_t n) -> std::optional<int> {
    if (at + n > t.size()) return std::nullopt;
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (t[i] < '0' || t[i] > '9') return std::nullopt;
      v = v * 10 + (t[i] - '0');
    }
    return v;
  };
  if (t.size() < 20 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':') return std::nullopt;
  const auto j = zahl(0, 4), mo = zahl(5, 2), d = zahl(8, 2), h = zahl(11, 2), mi = zahl(14, 2), s = zahl(17, 2);
  if (!j || !mo || !d || !h || !mi || !s || *mo < 1 || *mo > 12 || *d < 1 || *d > 31 || *h > 23 || *mi > 59 || *s > 60)
    return std::nullopt;
  long long versatz = 0;
  if (t.size() == 20 && t[19] == 'Z') {
    versatz = 0;
  } else if (t.size() == 25 && (t[19] == '+' || t[19] == '-') && t[22] == ':') {
    const auto vh = zahl(20, 2), vm = zahl(23, 2);
    if (!vh || !vm || *vm > 59) return std::nullopt;
    versatz = (t[19] == '-' ? -1 : 1) * (*vh * 3600LL + *vm * 60LL);
  } else {
    return std::nullopt;
  }
  // days from the civil date (proleptic Gregorian), 1970-01-01 = 0
  const int y = *j - (*mo <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (*mo + (*mo > 2 ? -3 : 9)) + 2) / 5 + *d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long long tage = era * 146097LL + doe - 719468;
  return tage * 86400 + *h * 3600LL + *mi * 60LL + *s - versatz;
}

}  // namespace quorvel::sitzung
