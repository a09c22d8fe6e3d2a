#include "notes/sprachnotizen/protokoll.h"

#include "core/file_ops.h"
#include "core/text/utf.h"
#include "core/text/utf8_text.h"
#include "notes/sprachnotizen/ablage.h"

#include <chrono>

namespace quorvel::sprachnotizen::protokoll {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t TABELLE_HOECHSTENS = 500;

double monoton() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

fs::path alt_von(const fs::path& ziel) { return ziel.parent_path() / (ziel.stem().string() + ".alt.txt"); }

// The one place that touches the disk; a failed step drops the line.
void anhaengen(const fs::path& ziel, const std::string& zeile, std::uintmax_t grenze) {
  if (file_ops::create_directories(ziel.parent_path())) return;
  std::error_code ec;
  const auto groesse = fs::file_size(ziel, ec);
  if (!ec && groesse > grenze) {
    (void)file_ops::remove(alt_von(ziel));
    if (file_ops::rename_no_replace(ziel, alt_von(ziel))) return;
  }
  (void)file_ops::append(ziel, zeile);
}

}  // namespace

std::optional<long long> Ruhe::pruefen(const std::string& text, double jetzt) {
  if (zuletzt_.size() > TABELLE_HOECHSTENS) {
    std::erase_if(zuletzt_, [&](const auto& e) { return !(jetzt - e.second.first < SPERRZEIT_S); });
  }
  const auto it = zuletzt_.find(text);
  if (it != zuletzt_.end() && jetzt - it->second.first < SPERRZEIT_S) {
    ++it->second.second;
    return std::nullopt;
  }
  const long long zurueck = it != zuletzt_.end() ? it->second.second : 0;
  zuletzt_[text] = {jetzt, 0};
  return zurueck;
}

Protokoll::Protokoll(std::optional<fs::path> daten, std::function<double()> uhr)
    : uhr_(uhr ? std::move(uhr) : monoton) {
  if (daten) pfad_ = *daten / "protokoll.txt";
}

void Protokoll::schreiben(std::string_view text) {
  if (!pfad_ || text.empty()) return;
  std::lock_guard lock(lock_);
  const auto n = ruhe_.pruefen(std::string(text), uhr_());
  if (!n) return;
  std::string zeile(text);
  for (char& c : zeile) {
    if (c == '\n') c = ' ';
  }
  if (*n > 0) zeile += " (" + std::to_string(*n) + "-mal unterdrückt)";
  anhaengen(*pfad_, ablage::jetzt_iso() + " " + zeile + "\n", GRENZE);
}

void Protokoll::stoppfenster(std::string_view text, bool treffer, bool nach_pause) {
  const std::string klein = text::lower_utf8(text);
  const bool klingt = klein.find("stop") != std::string::npos || klein.find("schtop") != std::string::npos ||
                      klein.find("stof") != std::string::npos;
  if (!treffer && !klingt) return;
  stoppzeile(std::to_string(text::from_utf8(text).size()) + " Zeichen", treffer, nach_pause, "");
}

void Protokoll::aufnahme_ende(std::string_view grund) {
  stoppzeile("Aufnahme beendet: " + std::string(grund), false, false, "ENDE ");
}

void Protokoll::stoppzeile(const std::string& inhalt, bool treffer, bool nach_pause, std::string_view marke) {
  if (!pfad_) return;
  const fs::path ziel = pfad_->parent_path() / "stopp-pruefung.txt";
  const std::string art = !marke.empty() ? std::string(marke) : (treffer ? "TREFFER" : "kein   ");
  const std::string lage = nach_pause ? "nach Pause" : "im Satz   ";
  std::lock_guard lock(lock_);
  anhaengen(ziel, ablage::jetzt_iso() + " " + art + " " + lage + " \u201E" + inhalt + "\u201C\n", STOPP_GRENZE);
}

}  // namespace quorvel::sprachnotizen::protokoll
