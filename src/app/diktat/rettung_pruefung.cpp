#include "app/diktat/rettung_pruefung.h"

#include <mutex>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "app/verdrahtung/app_log.h"
#include "dictation/audio/ton_archiv.h"
#include "records/rettung/rettung.h"

namespace quorvel::diktat {

namespace fs = std::filesystem;

fs::path rettungs_datei(const std::string& pfad) {
  const fs::path datei = fs::canonical(fs::path(pfad));
  std::string endung = datei.extension().string();
  std::transform(endung.begin(), endung.end(), endung.begin(), [](unsigned char z) { return std::tolower(z); });
  if ((endung != ".wav" && endung != ".qva") || datei.parent_path() != fs::canonical(rettung::ordner()))
    throw std::invalid_argument("Kein Rettungs-WAV");
  return datei;
}

double rettungs_dauer(double dauer_s) {
  if (!(dauer_s > 0.0 && dauer_s <= 3600.0)) throw std::invalid_argument("Ungueltige Tonlaenge");
  return dauer_s;
}

DiktatTon rettungs_ton(const fs::path& datei) { return diktat_ton(rettung::lade_original(datei)); }

DiktatTon diktat_ton(rettung::Ton ton) {
  return std::make_shared<const audio::TakeTon>(audio::TakeTon{std::move(ton.samples), std::move(ton.archiv)});
}

bool rettung_wiederholbar(const std::string& owner_key) { return owner_key.starts_with("account:"); }

namespace {

std::mutex retry_beginn_sperre;
std::function<std::string(const diktat_journal::Beginn&)> retry_beginn;

}  // namespace

std::string retry_journal_beginnen(const diktat_journal::Beginn& beginn) {
  std::function<std::string(const diktat_journal::Beginn&)> eigener;
  {
    std::lock_guard lock(retry_beginn_sperre);
    eigener = retry_beginn;
  }
  return eigener ? eigener(beginn) : diktat_journal::JOURNAL().beginnen(beginn);
}

void setze_retry_journal_beginn(std::function<std::string(const diktat_journal::Beginn&)> beginn) {
  std::lock_guard lock(retry_beginn_sperre);
  retry_beginn = std::move(beginn);
}

void rettungs_ton_schliessen(const DiktatTon& ton, const char* kontext) noexcept {
  try {
    if (ton && ton->archiv) ton->archiv->close();
  } catch (const std::exception&) {
    verdrahtung::log_internal(kontext, std::current_exception());
  }
}

}  // namespace quorvel::diktat
