// The dashboard's own folder picker: the subfolders and model files of one
// folder, or the starting places. It only reads.
#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>
#include <vector>

#include "notes/bruecke/sprachnotizen_bruecke.h"
#include "core/qt/zeitgeber.h"
#include "platform/disk_space.h"
#include "platform/known_folders.h"
#include "platform/laufwerke.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t ORDNER_HOECHSTENS = 400;
// A slow share delivers what it has read by then, not a frozen page.
constexpr double ORDNER_FRIST_S = 1.5;

struct Eintrag {
  std::string name;
  std::string pfad;
  bool ordner = false;
};

std::string klein(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

QVariantMap als_map(const Eintrag& e) {
  return {{"name", QString::fromStdString(e.name)},
          {"pfad", QString::fromStdString(e.pfad)},
          {"ordner", e.ordner}};
}

std::vector<Eintrag> startorte() {
  std::vector<Eintrag> orte;
  std::error_code ec;
  const fs::path profil = platform::known_folder_path(platform::KnownFolder::Profile);
  for (const char* name : {"Documents", "Desktop", "Downloads"}) {
    const fs::path p = profil / name;
    if (fs::is_directory(p, ec)) orte.push_back({name, p.string(), true});
  }
  for (const auto& lw : platform::laufwerke::auflisten()) {
    // Lettered drives keep to C to J, as the picker always offered.
    if (lw.text.size() == 2 && lw.text[1] == ':') {
      const char b = static_cast<char>(std::toupper(static_cast<unsigned char>(lw.text[0])));
      if (b < 'C' || b > 'J') continue;
    }
    orte.push_back({lw.text, lw.wurzel, true});
  }
  return orte;
}

}  // namespace

QVariantMap SprachnotizenBruecke::ordner_inhalt(const QString& pfad_roh) noexcept {
  QVariantMap erg{{"pfad", QString()}, {"oben", QString()}, {"eintraege", QVariantList()}};
  try {
    const QString pfad = pfad_roh.trimmed();
    erg.insert(QStringLiteral("pfad"), pfad);
    std::vector<Eintrag> eintraege;
    const double beginn = _uhrwerk->sekunden();
    if (pfad.isEmpty()) {
      QVariantList liste;
      for (const auto& e : startorte()) {
        QVariantMap m = als_map(e);
        // Free space only while the budget lasts: a sleeping share may
        // take its time to answer.
        if (_uhrwerk->sekunden() - beginn < ORDNER_FRIST_S) {
          std::error_code ec;
          const std::uint64_t frei = platform::free_bytes(e.pfad, ec);
          if (!ec) m.insert(QStringLiteral("frei"), static_cast<qlonglong>(frei));
        }
        liste.push_back(m);
      }
      erg.insert(QStringLiteral("eintraege"), liste);
      return erg;
    }
    const fs::path ordner(pfad.toStdString());
    std::error_code ec;
    fs::directory_iterator it(ordner, ec);
    if (!ec) {
      for (const fs::directory_iterator ende; it != ende; it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        if (!name.empty() && name.front() != '.' && name.front() != '$') {
          std::error_code ec_art;
          const bool ist_ordner = fs::is_directory(it->path(), ec_art);
          if (!ec_art) {
            if (ist_ordner || klein(name).ends_with(".bin")) eintraege.push_back({name, it->path().string(), ist_ordner});
            if (eintraege.size() >= ORDNER_HOECHSTENS) break;
          }
        }
        if (_uhrwerk->sekunden() - beginn >= ORDNER_FRIST_S) break;
      }
    }
    std::stable_sort(eintraege.begin(), eintraege.end(), [](const Eintrag& a, const Eintrag& b) {
      if (a.ordner != b.ordner) return a.ordner;
      return klein(a.name) < klein(b.name);
    });
    QVariantList liste;
    liste.reserve(static_cast<qsizetype>(eintraege.size()));
    for (const auto& e : eintraege) liste.push_back(als_map(e));
    erg.insert(QStringLiteral("eintraege"), liste);
    // "/a/b/" names the same folder as "/a/b": its parent is "/a".
    fs::path basis = ordner;
    if (!basis.has_filename() && basis.has_relative_path()) basis = basis.parent_path();
    const fs::path oben = basis.parent_path();
    if (oben != basis && !oben.empty()) erg.insert(QStringLiteral("oben"), QString::fromStdString(oben.string()));
  } catch (...) {
  }
  return erg;
}

}  // namespace quorvel::sprachnotizen_bruecke
