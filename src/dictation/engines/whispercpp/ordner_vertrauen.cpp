#include "dictation/engines/whispercpp/ordner_vertrauen.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "core/text/utf8_text.h"
#include "core/json_text.h"
#include "core/paths.h"
#include "core/paths_shared.h"
#include "dictation/engines/dienste.h"
#include "dictation/engines/fehlerart.h"
#include "dictation/engines/whispercpp/protokoll.h"
#include "platform/security.h"

namespace quorvel::whispercpp {
namespace {

namespace fs = std::filesystem;

const std::array<std::string, 3> VERTRAUTE_SIDS{
    "S-1-5-18", "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", "S-1-5-32-544"};
constexpr std::array<std::uint8_t, 2> ACE_ERLAUBT{0, 9};
constexpr std::array<std::uint8_t, 2> ACE_VERBOT{1, 10};
constexpr std::uint32_t MASKE_DATEI = 0x500D0006;
constexpr std::uint32_t MASKE_ORDNER = 0x500D0042;
constexpr std::uint32_t MASKE_ELTERN = 0x500D0040;
constexpr std::uint8_t INHERIT_ONLY_ACE = 0x08;

struct AceEintrag {
  std::string sid;
  std::uint32_t maske;
  std::uint8_t flags;
};

struct Sicherheit {
  std::string owner;
  std::optional<std::vector<AceEintrag>> aces;  // absent: a null DACL
};

std::uint32_t lies(std::string_view d, std::size_t o, std::size_t breite) {
  if (o + breite > d.size()) throw std::out_of_range("ACL data runs past its end");
  std::uint32_t v = 0;
  for (std::size_t i = breite; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(d[o + i]);
  return v;
}

std::string sid_bei(std::string_view d, std::size_t o) {
  std::size_t laenge = 8 + 4 * static_cast<std::size_t>(lies(d, o + 1, 1));
  if (o + laenge > d.size()) throw std::out_of_range("SID runs past its end");
  return sid_text(d.substr(o, laenge));
}

template <class C>
bool enthaelt(const C& c, std::uint8_t v) {
  return std::find(c.begin(), c.end(), v) != c.end();
}

std::optional<Sicherheit> sicherheit_von(const std::string& pfad) {
  auto info = platform::get_named_security_info(pfad);
  if (!info.ok() || info.value.owner.empty()) return std::nullopt;
  Sicherheit s{sid_bei(info.value.owner, 0), std::nullopt};
  if (!info.value.dacl) return s;
  const std::string& roh = *info.value.dacl;
  std::size_t groesse = lies(roh, 2, 2);
  std::uint32_t anzahl = lies(roh, 4, 2);
  if (groesse > roh.size()) throw std::out_of_range("ACL shorter than its size");
  std::string_view d(roh.data(), groesse);
  std::vector<AceEintrag> aces;
  for (std::size_t i = 0, o = 8; i < anzahl; ++i) {
    auto typ = static_cast<std::uint8_t>(lies(d, o, 1));
    auto flags = static_cast<std::uint8_t>(lies(d, o + 1, 1));
    std::size_t laenge = lies(d, o + 2, 2);
    if (laenge < 8) return std::nullopt;
    if (enthaelt(ACE_ERLAUBT, typ)) {
      aces.push_back({sid_bei(d, o + 8), lies(d, o + 4, 4), flags});
    } else if (!enthaelt(ACE_VERBOT, typ)) {
      aces.push_back({"?", 0xFFFFFFFF, flags});
    }
    o += laenge;
  }
  s.aces = std::move(aces);
  return s;
}

std::string normiert(const fs::path& p) { return text::lower_utf8(p.lexically_normal().string()); }

fs::path aufgeloest(const fs::path& p) { return fs::weakly_canonical(p); }

std::string reason_fuer_eintraege(const fs::path& ordner, const std::set<std::string>& erlaubt,
                                  const std::string& eigene) {
  for (const auto& eintrag : fs::directory_iterator(ordner)) {
    const std::string name = eintrag.path().filename().string();
    if (!erlaubt.contains(text::lower_utf8(name))) return name + " steht nicht im Fertig-Marker";
    bool ist_ordner = fs::is_directory(eintrag.symlink_status());
    if (auto grund = pfad_unsicher(eintrag.path().string(), ist_ordner, eigene); !grund.empty()) return grund;
  }
  return {};
}

std::string pruefen(const std::string& engine_dir) {
  if (!paths::ist_gemeinsam(engine_dir)) return {};
  const std::string eigene = eigene_sid();
  if (eigene.empty()) return "eigene Benutzerkennung nicht lesbar";
  const fs::path root = fs::absolute(paths::shared_root());
  const fs::path root_echt = aufgeloest(root);
  const fs::path ordner = fs::absolute(engine_dir);
  std::vector<fs::path> kette{ordner};
  while (normiert(kette.back()) != normiert(root)) {
    fs::path eltern = kette.back().parent_path();
    if (eltern == kette.back()) return "Ordnerkette nicht auflösbar";
    kette.push_back(eltern);
  }
  for (std::size_t i = 0; i < kette.size(); ++i) {
    const fs::path& d = kette[i];
    const bool ist_root = normiert(d) == normiert(root);
    fs::path erwartet = ist_root ? root_echt : root_echt / d.lexically_relative(root);
    if (normiert(aufgeloest(d)) != normiert(erwartet)) return d.string() + " ist eine Verknüpfung";
    std::string grund = pfad_unsicher(d.string(), true, eigene, i != 0);
    if (!grund.empty() && i == 0 && ordner_haerten(d.string(), eigene)) {
      grund = pfad_unsicher(d.string(), true, eigene, false);
    }
    if (!grund.empty()) return grund;
  }
  auto erlaubt = marker_namen(ordner.string());
  if (!erlaubt) return "kein lesbarer Fertig-Marker im gemeinsamen Ordner";
  return reason_fuer_eintraege(ordner, *erlaubt, eigene);
}

}  // namespace

std::string sid_text(std::string_view d) {
  if (d.size() < 8) throw std::out_of_range("SID shorter than its header");
  const std::size_t anzahl = static_cast<unsigned char>(d[1]);
  if (d.size() < 8 + 4 * anzahl) throw std::out_of_range("SID shorter than its sub-authorities");
  std::uint64_t autoritaet = 0;
  for (std::size_t i = 2; i < 8; ++i) autoritaet = (autoritaet << 8) | static_cast<unsigned char>(d[i]);
  std::string text = "S-" + std::to_string(static_cast<unsigned char>(d[0])) + "-" + std::to_string(autoritaet);
  for (std::size_t i = 0; i < anzahl; ++i) text += "-" + std::to_string(lies(d, 8 + 4 * i, 4));
  return text;
}

std::string eigene_sid() {
  try {
    auto sid = platform::token_user_sid();
    if (!sid.ok() || sid.value.size() < 8) return {};
    return sid_text(sid.value);
  } catch (...) {
    return {};
  }
}

std::string pfad_unsicher(const std::string& pfad, bool ordner, const std::string& eigene, bool eltern) {
  auto s = sicherheit_von(pfad);
  if (!s) return "Sicherheitsangaben von " + pfad + " nicht lesbar";
  auto vertraut = [&](const std::string& sid) {
    return sid == eigene || std::find(VERTRAUTE_SIDS.begin(), VERTRAUTE_SIDS.end(), sid) != VERTRAUTE_SIDS.end();
  };
  if (!vertraut(s->owner)) return pfad + " gehört " + s->owner;
  if (!s->aces) return pfad + ": jeder darf schreiben";
  const std::uint32_t gezaehlt = eltern ? MASKE_ELTERN : ordner ? MASKE_ORDNER : MASKE_DATEI;
  for (const auto& ace : *s->aces) {
    if (ace.flags & INHERIT_ONLY_ACE) continue;
    if (vertraut(ace.sid) || ace.sid == "S-1-3-0" || ace.sid == "S-1-3-4") continue;
    if (ace.maske & gezaehlt) return pfad + ": " + ace.sid + " darf schreiben";
  }
  return {};
}

bool ordner_haerten(const std::string& pfad, const std::string& eigene) {
  auto s = sicherheit_von(pfad);
  if (!s || s->owner != eigene || !eigene.starts_with("S-1-")) return false;
  auto dacl = platform::sddl_to_dacl("D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + eigene +
                                     ")(A;OICI;0x1200a9;;;BU)");
  if (!dacl.ok() || !platform::set_named_security_info(pfad, dacl.value).ok()) return false;
  protokoll("whispercpp: Rechte des eigenen Engine-Ordners abgedichtet: " + pfad);
  return true;
}

std::optional<std::set<std::string>> marker_namen(const std::string& engine_dir) {
  nlohmann::ordered_json j;
  try {
    std::ifstream in(fs::path(engine_dir) / MARKER_NAME, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    j = json_text::parse(text.str());
  } catch (...) {
    return std::nullopt;
  }
  nlohmann::ordered_json liste = j;
  if (j.is_object()) {
    auto files = j.value("files", nlohmann::ordered_json());
    liste = files.is_object() || files.is_array() ? files : j.value("members", nlohmann::ordered_json());
  }
  if (liste.is_object()) {
    nlohmann::ordered_json schluessel = nlohmann::ordered_json::array();
    for (const auto& [k, v] : liste.items()) schluessel.push_back(k);
    liste = schluessel;
  }
  if (!liste.is_array() || liste.empty()) return std::nullopt;
  std::set<std::string> namen;
  for (const auto& eintrag : liste) {
    bool leer = eintrag.is_null() || (eintrag.is_boolean() && !eintrag.get<bool>()) ||
                (eintrag.is_number() && eintrag.get<double>() == 0.0) ||
                ((eintrag.is_string() || eintrag.is_array() || eintrag.is_object()) && eintrag.empty()) ||
                (eintrag.is_string() && eintrag.get_ref<const std::string&>().empty());
    if (leer) continue;
    std::string text = eintrag.is_string() ? eintrag.get<std::string>() : eintrag.dump();
    std::replace(text.begin(), text.end(), '/', '\\');
    namen.insert(text::lower_utf8(text.substr(0, text.find('\\'))));
  }
  try {
    for (const auto& dll : engines::vc_laufzeit()) namen.insert(text::lower_utf8(dll));
  } catch (...) {
  }
  namen.insert(MARKER_NAME);
  return namen;
}

std::string gemeinsamer_ordner_unsicher(const std::string& engine_dir) noexcept {
  if (engine_dir.empty()) return {};
  try {
    return pruefen(engine_dir);
  } catch (const std::exception& e) {
    return "Prüfung fehlgeschlagen (" + engines::fehlerart(e) + ")";
  } catch (...) {
    return "Prüfung fehlgeschlagen (unbekannt)";
  }
}

}  // namespace quorvel::whispercpp
