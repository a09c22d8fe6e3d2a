#include "ui/shell/qml_vorwaermen.h"

#include <QCryptographicHash>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QString>
#include <QUrl>

#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <tuple>

#include "core/atomic_file.h"
#include "core/json_text.h"
#include "platform/thread_priority.h"

namespace fs = std::filesystem;

namespace quorvel::ui_qml::qml_vorwaermen {
namespace {

std::string klein(const std::string& text) { return QString::fromStdString(text).toLower().toStdString(); }

bool endet(std::string_view text, std::string_view ende) {
  return text.size() >= ende.size() && text.substr(text.size() - ende.size()) == ende;
}

// Walks recursively; an error ends the walk with what was gathered.
template <class Besuch>
void laufe(const fs::path& ordner, Besuch besuch) {
  std::error_code ec;
  fs::recursive_directory_iterator it(ordner, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code typ_ec;
    if (it->is_regular_file(typ_ec)) besuch(it->path());
  }
  if (ec) throw fs::filesystem_error("qml", ordner, ec);
}

std::tuple<int, int, std::string> sortier_schluessel(const fs::path& datei, const fs::path& qml_dir) {
  const fs::path rel = datei.lexically_relative(qml_dir);
  const std::string rel_klein = klein(rel.string());
  if (rel.generic_string() == "Main.qml") return {0, 0, ""};
  const bool in_pages = !rel.empty() && *rel.begin() == "pages";
  if (in_pages) {
    const std::string stamm = datei.stem().string();
    auto pos = std::find(_ZUERST.begin(), _ZUERST.end(), stamm);
    if (pos != _ZUERST.end()) return {1, static_cast<int>(pos - _ZUERST.begin()), rel_klein};
    return {2, 0, rel_klein};
  }
  return {3, 0, rel_klein};
}

double sekunden_seit(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The worker's own engine, made, used and destroyed on its thread.
struct EigeneEngine {
  std::unique_ptr<QQmlEngine> engine;
  int gezaehlt = 0;

  explicit EigeneEngine(const std::string& qml_dir) : engine(std::make_unique<QQmlEngine>()) {
    engine->addImportPath(QString::fromStdString(qml_dir).replace(QLatin1Char('\\'), QLatin1Char('/')));
  }

  bool uebersetze(const std::string& pfad) {
    bool bereit = false;
    {
      QQmlComponent komponente(engine.get(), QUrl::fromLocalFile(QString::fromStdString(pfad)),
                               QQmlComponent::PreferSynchronous);
      bereit = komponente.status() == QQmlComponent::Ready;
    }
    if (++gezaehlt % 20 == 0) engine->clearComponentCache();
    return bereit;
  }
};

}  // namespace

std::vector<std::string> qml_dateien(const fs::path& qml_dir) {
  std::vector<std::pair<std::tuple<int, int, std::string>, fs::path>> gefunden;
  try {
    laufe(qml_dir, [&](const fs::path& datei) {
      const std::string name = datei.filename().string();
      if (!endet(name, ".qml") || name.starts_with(_AUSGENOMMEN_PRAEFIX)) return;
      gefunden.emplace_back(sortier_schluessel(datei, qml_dir), datei);
    });
  } catch (const fs::filesystem_error&) {
    return {};
  }
  std::sort(gefunden.begin(), gefunden.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> pfade;
  for (const auto& [schluessel, datei] : gefunden) pfade.push_back(datei.string());
  return pfade;
}

std::string fingerabdruck(const fs::path& qml_dir, std::string_view version) {
  QCryptographicHash hash(QCryptographicHash::Sha1);
  std::error_code ec;
  const fs::path absolut = fs::absolute(qml_dir, ec).lexically_normal();
  const std::string kopf = "v1|" + std::string(version) + "|" + klein(absolut.string());
  hash.addData(QByteArrayView(kopf.data(), static_cast<qsizetype>(kopf.size())));
  std::vector<std::string> eintraege;
  try {
    laufe(qml_dir, [&](const fs::path& datei) {
      const std::string name = datei.filename().string();
      if (!endet(name, ".qml") && !endet(name, ".js") && name != "qmldir") return;
      struct stat st {};
      if (::stat(datei.c_str(), &st) != 0) return;
      const long long ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
      eintraege.push_back(klein(datei.lexically_relative(qml_dir).string()) + "|" + std::to_string(st.st_size) + "|" +
                          std::to_string(ns));
    });
  } catch (const fs::filesystem_error&) {
  }
  std::sort(eintraege.begin(), eintraege.end());
  for (const std::string& e : eintraege) {
    hash.addData(QByteArrayView(e.data(), static_cast<qsizetype>(e.size())));
    hash.addData(QByteArrayView("\n", 1));
  }
  return hash.result().toHex().toStdString();
}

std::string cache_ordner() {
  try {
    const QString eigen = qEnvironmentVariable("QML_DISK_CACHE_PATH").trimmed();
    if (!eigen.isEmpty()) return eigen.toStdString();
    const QString ort = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (ort.isEmpty()) return {};
    return (fs::path(ort.toStdString()) / "qmlcache").string();
  } catch (...) {
    return {};
  }
}

int zaehle_cache(const std::string& ordner) noexcept {
  if (ordner.empty()) return 0;
  try {
    int n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(ordner, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      std::error_code typ_ec;
      const std::string name = it->path().filename().string();
      if (it->is_regular_file(typ_ec) && (endet(name, "qmlc") || endet(name, "jsc"))) ++n;
    }
    return n;
  } catch (...) {
    return 0;
  }
}

nlohmann::ordered_json marke_lesen(const fs::path& pfad) noexcept {
  try {
    std::ifstream in(pfad, std::ios::binary);
    if (!in) return nlohmann::ordered_json::object();
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    nlohmann::ordered_json wert = json_text::parse(text);
    return wert.is_object() ? wert : nlohmann::ordered_json::object();
  } catch (...) {
    return nlohmann::ordered_json::object();
  }
}

bool marke_schreiben(const fs::path& pfad, const nlohmann::ordered_json& daten) {
  std::error_code ec;
  fs::create_directories(pfad.parent_path(), ec);
  if (ec) return false;
  atomic_file::Options optionen;
  optionen.partial = fs::path(pfad.string() + ".tmp");
  return !atomic_file::replace(pfad, json_text::dump(daten), optionen);
}

namespace {

// Missing, null, 0 and the empty text count as 0; a fraction is cut toward
// zero; anything else that is no integer raises.
long long erwartete_anzahl(const nlohmann::ordered_json& wert) {
  if (wert.is_null()) return 0;
  if (wert.is_number_integer()) return wert.get<long long>();
  if (wert.is_number_float()) return static_cast<long long>(std::trunc(wert.get<double>()));
  if (wert.is_boolean()) return wert.get<bool>() ? 1 : 0;
  if (wert.is_string()) {
    const std::string text = wert.get<std::string>();
    if (text.empty()) return 0;
    std::size_t gelesen = 0;
    const long long zahl = std::stoll(text, &gelesen);
    if (gelesen != text.size()) throw std::invalid_argument("cache_dateien");
    return zahl;
  }
  throw std::invalid_argument("cache_dateien");
}

}  // namespace

bool ist_warm(const fs::path& qml_dir, std::string_view version, const fs::path& marke,
              const std::optional<std::string>& cache) {
  const nlohmann::ordered_json gelesen = marke_lesen(marke);
  if (gelesen.empty()) return false;
  auto fp = gelesen.find("fingerabdruck");
  if (fp == gelesen.end() || !fp->is_string() || fp->get<std::string>() != fingerabdruck(qml_dir, version)) {
    return false;
  }
  auto it = gelesen.find("cache_dateien");
  long long erwartet = 0;
  try {
    erwartet = it == gelesen.end() ? 0 : erwartete_anzahl(*it);
  } catch (const std::exception&) {
    // A count nobody can read says nothing about the cache: compile again
    // rather than give up on the run.
    return false;
  }
  const std::string ordner = cache ? *cache : cache_ordner();
  return erwartet > 0 && zaehle_cache(ordner) >= static_cast<long long>(erwartet * 9 / 10);
}

void _prioritaet(std::string_view stufe) noexcept {
  if (stufe == "unter") {
    platform::thread_below_normal();
  } else {
    platform::thread_background();
  }
}

QmlVorwaermer::QmlVorwaermer(fs::path qml_dir, std::string version, fs::path marke_pfad,
                             std::optional<std::vector<std::string>> dateien, Uebersetzen uebersetzen,
                             std::optional<std::string> cache)
    : qml_dir_(qml_dir.string()),
      version_(std::move(version)),
      marke_pfad_(marke_pfad.string()),
      dateien_(std::move(dateien)),
      uebersetzen_(std::move(uebersetzen)),
      cache_(std::move(cache)) {}

QmlVorwaermer::~QmlVorwaermer() {
  abbrechen();
  if (faden_.joinable()) faden_.join();
}

bool QmlVorwaermer::starten() {
  if (gestartet_) return false;
  gestartet_ = true;
  faden_ = std::thread([this] { _arbeit(); });
  pthread_setname_np(faden_.native_handle(), "qml-vorwaermen");
  return true;
}

bool QmlVorwaermer::laeuft() const {
  std::lock_guard lock(mu_);
  return gestartet_ && !fertig_;
}

void QmlVorwaermer::abbrechen() noexcept { stop_.store(true); }

bool QmlVorwaermer::warte_fertig(double warte_s) const {
  std::unique_lock lock(mu_);
  if (!gestartet_) return false;
  return fertig_cv_.wait_for(lock, std::chrono::duration<double>(std::max(0.0, warte_s)), [this] { return fertig_; });
}

void QmlVorwaermer::beenden(double warte_s) noexcept {
  try {
    abbrechen();
    if (!gestartet_ || std::this_thread::get_id() == faden_.get_id()) return;
    if (warte_fertig(warte_s) && faden_.joinable()) faden_.join();
  } catch (...) {
  }
}

void QmlVorwaermer::_arbeit() {
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<EigeneEngine> eigene;
  int geschafft = 0, fehler = 0;
  bool abgebrochen = false, uebersprungen = false;
  try {
    if (ist_warm(qml_dir_, version_, marke_pfad_, cache_)) {
      uebersprungen = true;
    } else {
      _prioritaet("unter");
      const std::vector<std::string> dateien = dateien_ ? *dateien_ : qml_dateien(qml_dir_);
      Uebersetzen uebersetzen = uebersetzen_;
      if (!uebersetzen && !dateien.empty()) {
        eigene = std::make_unique<EigeneEngine>(qml_dir_);
        uebersetzen = [&eigene](const std::string& pfad) { return eigene->uebersetze(pfad); };
      }
      for (std::size_t i = 0; i < dateien.size(); ++i) {
        if (i == 1) _prioritaet("hintergrund");
        if (stop_.load()) {
          abgebrochen = true;
          break;
        }
        bool ok = false;
        try {
          ok = uebersetzen(dateien[i]);
        } catch (...) {
          ok = false;
        }
        ok ? ++geschafft : ++fehler;
      }
    }
  } catch (...) {
    ++fehler;
  }
  if (eigene) {
    try {
      eigene.reset();
    } catch (...) {
    }
    // The compiling engine's memory was this thread's: it goes back to the
    // system now, not with some later allocation of this thread.
    ::malloc_trim(0);
  }
  const double dauer = sekunden_seit(start);
  if (!abgebrochen && geschafft > 0) {
    try {
      nlohmann::ordered_json marke;
      marke["fingerabdruck"] = fingerabdruck(qml_dir_, version_);
      marke["cache_dateien"] = zaehle_cache(cache_ ? *cache_ : cache_ordner());
      marke["dateien"] = geschafft;
      marke["fehler"] = fehler;
      marke["dauer_s"] = std::round(dauer * 100.0) / 100.0;
      marke_schreiben(marke_pfad_, marke);
    } catch (...) {
    }
  }
  std::lock_guard lock(mu_);
  geschafft_ = geschafft;
  fehler_ = fehler;
  dauer_s_ = dauer;
  abgebrochen_ = abgebrochen;
  uebersprungen_ = uebersprungen;
  fertig_ = true;
  fertig_cv_.notify_all();
}

}  // namespace quorvel::ui_qml::qml_vorwaermen
