#include "core/paths_cleanup.h"

#include <algorithm>
#include <filesystem>

#include "core/branding.h"
#include "core/file_ops.h"
#include "core/paths.h"
#include "core/paths_shared.h"
#include "core/text/utf8_text.h"

namespace quorvel::paths {
namespace {

namespace fs = std::filesystem;

bool unser_eintrag(const std::string& name) {
  std::string klein = text::lower_utf8(name);
  if (klein.rfind(SCHREIBPROBE_MARKE, 0) == 0) return true;
  return std::any_of(GEMEINSAME_ABLAGEN.begin(), GEMEINSAME_ABLAGEN.end(),
                     [&](std::string_view ablage) { return klein == ablage; });
}

// In doubt yes: what cannot be judged is never entered. A missing entry
// points nowhere.
bool ist_verknuepfung(const fs::path& pfad) {
  std::error_code ec;
  auto status = fs::symlink_status(pfad, ec);
  if (ec) return ec != std::errc::no_such_file_or_directory;
  return fs::is_symlink(status);
}

std::string eintrag_weg(const fs::path& pfad) {
  std::error_code ec;
  if (ist_verknuepfung(pfad)) {
    ec = file_ops::remove(pfad);
  } else if (fs::is_directory(fs::symlink_status(pfad, ec))) {
    ec = file_ops::remove_all(pfad);
  } else {
    ec = file_ops::remove(pfad);
  }
  return ec ? file_ops::reason(ec, pfad) : std::string();
}

// The entry names directly under the root, in code-point order.
std::vector<std::string> auflisten(const fs::path& wurzel, std::error_code& ec) {
  std::vector<std::string> namen;
  fs::directory_iterator it(wurzel, ec), end;
  for (; !ec && it != end; it.increment(ec)) namen.push_back(it->path().filename().string());
  std::sort(namen.begin(), namen.end());
  return namen;
}

}  // namespace

std::string raeumen_verboten(const std::string& wurzel) {
  if (std::string verdict = pfad_form(wurzel); !verdict.empty()) return "gestalt: " + verdict;
  fs::path normal = fs::absolute(fs::path(wurzel)).lexically_normal();
  std::string rest = normal.relative_path().string();
  while (!rest.empty() && (rest.back() == '/' || rest.back() == '\\')) rest.pop_back();
  if (rest.empty()) return "das ist eine Laufwerks- oder Freigabewurzel, kein Unterordner";
  if (text::lower_utf8(fs::path(rest).filename().string()) != text::lower_utf8(branding::APP_NAME)) {
    return "der Ordner heisst nicht " + std::string(branding::APP_NAME);
  }
  return {};
}

RaeumBericht gemeinsam_raeumen(bool trocken) {
  RaeumBericht bericht;
  std::string wurzel = shared_root();
  if (wurzel.empty()) return bericht;
  bericht.wurzel = wurzel;
  if (std::string grund = raeumen_verboten(wurzel); !grund.empty()) {
    bericht.fehler.emplace_back(wurzel, grund);
    return bericht;
  }
  // A root that points elsewhere would turn the clean-up loose on its target.
  if (ist_verknuepfung(wurzel)) {
    bericht.fehler.emplace_back(wurzel, "der Ordner ist eine Verknuepfung; ihr Ziel bleibt unberuehrt");
    return bericht;
  }
  std::error_code ec;
  auto namen = auflisten(wurzel, ec);
  if (ec == std::errc::no_such_file_or_directory) return bericht;
  if (ec) {
    bericht.fehler.emplace_back(wurzel, file_ops::reason(ec, wurzel));
    return bericht;
  }
  for (const auto& name : namen) {
    std::string pfad = (fs::path(wurzel) / name).string();
    if (!unser_eintrag(name)) {
      bericht.stehengelassen.push_back(pfad);
    } else if (trocken) {
      bericht.geraeumt.push_back(pfad);
    } else if (std::string grund = eintrag_weg(pfad); !grund.empty()) {
      bericht.fehler.emplace_back(pfad, grund);
    } else {
      bericht.geraeumt.push_back(pfad);
    }
  }
  if (!trocken && bericht.stehengelassen.empty() && bericht.fehler.empty()) {
    if (file_ops::remove(wurzel)) {
      bericht.stehengelassen.push_back(wurzel);
    } else {
      bericht.geraeumt.push_back(wurzel);
    }
  }
  schreibprobe_vergessen();
  return bericht;
}

}  // namespace quorvel::paths
