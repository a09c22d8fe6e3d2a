#include "app/start/zustellung.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "app/start/instanz_beweis.h"
#include "core/json_text.h"
#include "core/logging.h"
#include "core/path_key.h"

namespace quorvel::start::eingaenge::zustellung {
namespace {

bool ist_datei(const std::string& pfad) {
  std::error_code ec;
  return std::filesystem::is_regular_file(pfad, ec);
}

std::string nachricht(const std::vector<std::string>& dateien, const std::string& quelle) {
  nlohmann::ordered_json daten{{"v", 1}, {"dateien", dateien}, {"quelle", quelle}};
  return std::string(KOPF) + "\n" + json_text::dump(daten, {.ensure_ascii = false});
}

}  // namespace

std::vector<std::string> dateien_aus_argv(const std::vector<std::string>& argv) {
  std::vector<std::string> dateien;
  std::vector<std::string> formen;
  auto it = std::find(argv.begin(), argv.end(), "--umwandeln");
  if (it == argv.end()) return dateien;
  for (++it; it != argv.end() && !it->starts_with("--") && dateien.size() < MAX_DATEIEN; ++it) {
    if (!ist_datei(*it)) continue;
    std::string form = path_key::form(*it);
    if (std::find(formen.begin(), formen.end(), form) != formen.end()) continue;
    formen.push_back(form);
    dateien.push_back(*it);
  }
  return dateien;
}

std::string kodiere(const std::vector<std::string>& dateien, const std::string& quelle) {
  if (dateien.empty()) return std::string(KOPF);
  std::vector<std::string> teil(dateien.begin(), dateien.begin() + std::min(dateien.size(), MAX_DATEIEN));
  std::string text = nachricht(teil, quelle);
  while (text.size() > MAX_NUTZLAST && teil.size() > 1) {
    teil.resize(teil.size() / 2);
    text = nachricht(teil, quelle);
  }
  return text;
}

std::optional<Lieferung> dekodiere(std::string_view roh) {
  if (!roh.starts_with(std::string(KOPF) + "\n")) return std::nullopt;
  auto daten = json_text::parse_unordered_or_discarded(roh.substr(KOPF.size() + 1), {.reject_bom = false});
  if (!daten.is_object() || !daten.contains("dateien") || !daten["dateien"].is_array()) return std::nullopt;
  // A number equal to 1: the reader would take true for 1, and a text would
  // throw out of here.
  const auto v = daten.find("v");
  if (v == daten.end() || !v->is_number() || v->get<double>() != 1.0) return std::nullopt;
  Lieferung lieferung;
  std::vector<std::string> formen;
  for (const auto& eintrag : daten["dateien"]) {
    if (!eintrag.is_string()) continue;
    const auto& pfad = eintrag.get_ref<const std::string&>();
    // The system would cut the name at a NUL and look at another file.
    if (pfad.find('\0') != std::string::npos || !ist_datei(pfad)) continue;
    std::string form = path_key::form(pfad);
    if (std::find(formen.begin(), formen.end(), form) != formen.end()) continue;
    formen.push_back(std::move(form));
    lieferung.dateien.push_back(pfad);
    if (lieferung.dateien.size() == MAX_DATEIEN) break;
  }
  if (lieferung.dateien.empty()) return std::nullopt;
  auto quelle = daten.find("quelle");
  lieferung.quelle = quelle != daten.end() && quelle->is_string() ? quelle->get<std::string>() : "explorer";
  return lieferung;
}

bool sende(int port, std::string_view geheimnis, const std::vector<std::string>& dateien,
           const std::string& quelle, int versuche, std::chrono::milliseconds pause,
           const std::function<void()>& bewiesen) {
  std::string botschaft = kodiere(dateien, quelle);
  for (int versuch = 1; versuch <= versuche; ++versuch) {
    auto ausgang = start::beweis::zustellen(port, geheimnis, botschaft, std::chrono::milliseconds(1000),
                                            start::beweis::ANTWORT_FRIST, bewiesen);
    if (ausgang == start::beweis::Ausgang::Zugestellt) return true;
    if (ausgang == start::beweis::Ausgang::Fremd) return false;
    if (versuch < versuche) std::this_thread::sleep_for(pause);
  }
  return false;
}

Sammler::Sammler(Zustellung zustellung, std::chrono::milliseconds ruhe, std::chrono::milliseconds spaetestens)
    : zustellung_(std::move(zustellung)), ruhe_(ruhe), spaetestens_(spaetestens),
      faden_([this](std::stop_token halt) { laufen(halt); }) {}

Sammler::~Sammler() {
  faden_.request_stop();
  wecker_.notify_all();
}

void Sammler::hinzu(const std::vector<std::string>& dateien, const std::string& quelle) {
  std::lock_guard lock(mutex_);
  auto jetzt = Uhr::now();
  if (dateien_.empty()) erste_ = jetzt;
  for (const auto& datei : dateien) {
    std::string form = path_key::form(datei);
    if (dateien_.size() >= MAX_DATEIEN || std::find(formen_.begin(), formen_.end(), form) != formen_.end()) continue;
    formen_.push_back(form);
    dateien_.push_back(datei);
  }
  quelle_ = quelle;
  letzte_ = jetzt;
  wecker_.notify_all();
}

void Sammler::laufen(std::stop_token halt) {
  std::unique_lock lock(mutex_);
  while (!halt.stop_requested()) {
    if (dateien_.empty()) {
      wecker_.wait(lock, halt, [this] { return !dateien_.empty(); });
      continue;
    }
    auto faellig = std::min(letzte_ + ruhe_, erste_ + spaetestens_);
    if (Uhr::now() < faellig) {
      wecker_.wait_until(lock, halt, faellig, [] { return false; });
      continue;
    }
    auto dateien = std::move(dateien_);
    auto quelle = quelle_;
    dateien_.clear();
    formen_.clear();
    lock.unlock();
    try {
      zustellung_(dateien, quelle);
    } catch (const std::exception& e) {
      logging::get("eingaenge").error("[eingaenge] Zustellung fehlgeschlagen: {}", e.what());
    }
    lock.lock();
  }
}

}  // namespace quorvel::start::eingaenge::zustellung
