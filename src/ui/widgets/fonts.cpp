#include "ui/widgets/fonts.h"

#include <pthread.h>

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "core/paths.h"
#include "core/sha256.h"
#include "platform/process.h"

namespace quorvel::ui::fonts {
namespace fs = std::filesystem;
namespace {

std::optional<fs::path>& test_dir() {
  static std::optional<fs::path> dir;
  return dir;
}

bool ist_schrift(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ende = name.substr(name.size() - 4);
  std::transform(ende.begin(), ende.end(), ende.begin(), [](unsigned char c) { return std::tolower(c); });
  return ende == ".ttf" || ende == ".otf";
}

std::vector<fs::path> schriftdateien(const fs::path& ordner) {
  std::vector<std::string> namen;
  for (const auto& e : fs::directory_iterator(ordner)) namen.push_back(e.path().filename().string());
  std::sort(namen.begin(), namen.end());
  std::vector<fs::path> out;
  for (const auto& n : namen) {
    if (ist_schrift(n)) out.push_back(ordner / n);
  }
  return out;
}

// The families each fonts folder gave, per process: Qt's font database keeps
// no track of files already added, so a second registration would parse
// every face again and add it twice.
struct Registriert {
  std::mutex mutex;
  std::map<std::string, std::vector<std::string>> je_ordner;
};
Registriert& registriert() {
  static Registriert r;
  return r;
}

}  // namespace

fs::path _fonts_dir() {
  if (test_dir()) return *test_dir();
  fs::path wurzel = QUORVEL_QUELLEN_WURZEL;
  if (paths::is_frozen()) {
    if (fs::path exe = platform::own_executable(); !exe.empty()) wurzel = exe.parent_path();
  }
  return wurzel / "assets" / "fonts";
}

// The identity uses SHA-256: it never leaves the process, and any strong
// digest tells equal files from different ones. Equal files are equally
// long, so a file whose length no other file has is kept unread: the start
// reads and digests only what may be a copy.
std::vector<fs::path> ohne_doppelte(const std::vector<fs::path>& pfade) {
  std::map<std::uintmax_t, int> je_laenge;
  std::vector<std::optional<std::uintmax_t>> laengen;
  for (const auto& pfad : pfade) {
    std::error_code ec;
    const std::uintmax_t n = fs::file_size(pfad, ec);
    laengen.push_back(ec ? std::nullopt : std::optional(n));
    if (!ec) ++je_laenge[n];
  }
  std::set<std::pair<size_t, std::string>> gesehen;
  std::vector<fs::path> out;
  for (std::size_t i = 0; i < pfade.size(); ++i) {
    const fs::path& pfad = pfade[i];
    if (laengen[i] && je_laenge[*laengen[i]] == 1) {
      out.push_back(pfad);
      continue;
    }
    std::ifstream in(pfad, std::ios::binary);
    std::string bytes;
    if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in || in.bad()) {
      out.push_back(pfad);
      continue;
    }
    if (gesehen.emplace(bytes.size(), sha256::hex(bytes)).second) out.push_back(pfad);
  }
  return out;
}

std::vector<std::string> ersatzkette_setzen(std::string_view familie) {
  try {
    QString f = QString::fromUtf8(familie.data(), static_cast<qsizetype>(familie.size()));
    QStringList kette;
    for (const auto& e : ERSATZKETTE) kette << QString::fromStdString(e);
    QFont::insertSubstitutions(f, kette);
    std::vector<std::string> out;
    for (const QString& s : QFont::substitutes(f)) out.push_back(s.toStdString());
    return out;
  } catch (...) {
    return {};
  }
}

namespace {

bool mit_schriftdatenbank() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// The folder's families, registered by the first caller; a later caller
// (another thread too) waits for that one and takes its result.
std::vector<std::string> registrieren(const fs::path& ordner) {
  Registriert& r = registriert();
  std::lock_guard lock(r.mutex);
  const auto [eintrag, neu] = r.je_ordner.try_emplace(ordner.lexically_normal().string());
  if (neu) {
    std::set<std::string> familien;
    try {
      for (const auto& pfad : ohne_doppelte(schriftdateien(ordner))) {
        int id = QFontDatabase::addApplicationFont(QString::fromStdString(pfad.string()));
        if (id < 0) continue;
        for (const QString& f : QFontDatabase::applicationFontFamilies(id)) familien.insert(f.toStdString());
      }
    } catch (...) {  // NOLINT(bugprone-empty-catch): what was registered stays, the system font covers the rest
    }
    eintrag->second.assign(familien.begin(), familien.end());
  }
  return eintrag->second;
}

}  // namespace

std::jthread registrieren_nebenher() {
  if (!mit_schriftdatenbank()) return {};
  std::jthread faden([ordner = _fonts_dir()] {
    pthread_setname_np(pthread_self(), "schriften");
    try {
      (void)registrieren(ordner);
    } catch (...) {  // NOLINT(bugprone-empty-catch): load_fonts() registers what is missing itself
    }
  });
  return faden;
}

std::vector<std::string> load_fonts() {
  if (!mit_schriftdatenbank()) return {};
  std::vector<std::string> out = registrieren(_fonts_dir());
  ersatzkette_setzen();
  QFont schrift = QGuiApplication::font();
  schrift.setHintingPreference(QFont::PreferVerticalHinting);
  QGuiApplication::setFont(schrift);
  return out;
}

void grundschrift_setzen(QGuiApplication& app) {
  QFont schrift = app.font();
  schrift.setWeight(QFont::Medium);
  schrift.setHintingPreference(QFont::PreferVerticalHinting);
  app.setFont(schrift);
}

void _set_fonts_dir_for_tests(std::optional<fs::path> dir) { test_dir() = std::move(dir); }

}  // namespace quorvel::ui::fonts
