#include "models/downloader/download.h"

#include <algorithm>
#include <chrono>

#include "core/file_ops.h"
#include "models/downloader/fehler.h"
#include "models/downloader/intern.h"
#include "models/models_catalog.h"

namespace quorvel::downloader {
namespace {

namespace fs = std::filesystem;
using namespace intern;

constexpr double PAUSE_FAKTOR = 1.5;
constexpr double PAUSE_GRENZE = 5.0;

void safe_remove(const fs::path& path) { (void)file_ops::remove(path); }

// Failed attempts in a row: an attempt that made the part file grow starts
// the count again; one that did not (also one that restarted the file from
// byte 0 and ended below its former size) adds one.
int zaehle(int fehlversuche, std::int64_t vorher, const fs::path& part) {
  return teilgroesse(part) > vorher ? 0 : fehlversuche + 1;
}

constexpr std::string_view NICHT_GESPEICHERT = "Der Download ließ sich nicht speichern: ";

std::string status_text(long status, const std::string& url) {
  auto s = std::to_string(status);
  if (status == PROXY_CODE) {
    return "Ein Proxy in deinem Netz verlangt eine Anmeldung (HTTP " + s +
           ") und lässt den Download nicht durch. Nicht der Downloadserver hat abgelehnt.";
  }
  if (http_grund(status) == GRUND_NICHT_DA) return "Diese Datei liegt nicht auf dem Server (HTTP " + s + "): " + url;
  return "Der Server hat den Download abgelehnt (HTTP " + s + ").";
}

class Lauf {
 public:
  Lauf(const std::string& url, const std::string& dest, const Optionen& o)
      : url_(url), dest_(dest), part_(dest + o.teil_endung), o_(o),
        uhr_(o.uhr ? o.uhr : platform::system_clock()) {}

  std::string ausfuehren();

 private:
  void geprueft() {
    if (o_.sha256) merke_geprueft(dest_, *o_.sha256);
  }
  void voll_melden(std::int64_t groesse) {
    if (o_.progress) melden(o_.progress, groesse, groesse);
  }
  bool ok(const fs::path& path) { return file_ok(path, o_.sha256, o_.expected_size, o_.progress, *uhr_); }
  bool teil_genommen(const fs::path& ordner);
  bool versuchen();  // false when the attempt failed and may be repeated
  void netzfehler(const std::exception& e);
  void lebenszeichen_teil();
  void finalize();

  std::string url_;
  fs::path dest_;
  fs::path part_;
  const Optionen& o_;
  std::shared_ptr<platform::Clock> uhr_;
  std::exception_ptr aufgabe_;  // what a given-up retryable failure throws
};

std::string Lauf::ausfuehren() {
  fs::path ordner = ordner_von(dest_);
  if (auto ec = file_ops::create_directories(ordner)) {
    throw os_download_fehler("Der Zielordner lässt sich nicht anlegen: ", ec);
  }
  if (ok(dest_)) {
    geprueft();
    voll_melden(teilgroesse(dest_));
    return dest_.string();
  }
  std::error_code ec;
  if (fs::exists(fs::symlink_status(dest_, ec))) safe_remove(dest_);
  if (o_.expected_size && teil_genommen(ordner)) return dest_.string();
  int erlaubt = std::max(1, o_.versuche);
  int fehlversuche = 0;
  for (int versuch = 1;; ++versuch) {
    std::int64_t vorher = teilgroesse(part_);
    if (versuchen()) break;
    fehlversuche = zaehle(fehlversuche, vorher, part_);
    if (fehlversuche >= erlaubt || versuch >= VERSUCHE_GESAMT_MAX) std::rethrow_exception(aufgabe_);
    lebenszeichen_teil();
    double pause = std::min(PAUSE_FAKTOR * std::max(fehlversuche, 1), PAUSE_GRENZE);
    uhr_->sleep_for(std::chrono::duration_cast<platform::Micros>(std::chrono::duration<double>(pause)));
    lebenszeichen_teil();
  }
  finalize();
  geprueft();
  return dest_.string();
}

// A part file that already holds the whole file, or more, cannot be
// continued with a range: it is taken when it passes, else started over,
// before any request, and the space still missing is checked. True when
// the part file became the target.
bool Lauf::teil_genommen(const fs::path& ordner) {
  std::int64_t erwartet = *o_.expected_size;
  std::int64_t have = teilgroesse(part_);
  if (have > 0 && have >= erwartet) {
    if (have == erwartet && ok(part_)) {
      if (auto ec = file_ops::rename(part_, dest_)) throw os_download_fehler(NICHT_GESPEICHERT, ec);
      geprueft();
      voll_melden(have);
      return true;
    }
    discard_partial(part_);
    have = 0;
  }
  platz_pruefen(ordner, std::max<std::int64_t>(erwartet - have, 0));
  return false;
}

bool Lauf::versuchen() {
  try {
    ein_versuch({url_, dest_, part_, o_.expected_size, o_.progress, o_.timeout, o_.sha256, uhr_.get()});
    return true;
  } catch (const DownloadError& e) {
    if (e.grund != GRUND_NETZ && e.grund != GRUND_UNVOLLSTAENDIG) throw;
    aufgabe_ = std::current_exception();
  } catch (const HttpStatusFehler& e) {
    auto s = std::to_string(e.status);
    if (!voruebergehend(e.status)) {
      throw DownloadError(status_text(e.status, url_), http_grund(e.status), 0, 0, std::current_exception());
    }
    aufgabe_ = std::make_exception_ptr(DownloadError("Der Server ist gerade nicht erreichbar (HTTP " + s + ").",
                                                     GRUND_SERVER, 0, 0, std::current_exception()));
  } catch (const std::system_error& e) {
    if (!ist_netzfehler(e)) throw os_download_fehler(NICHT_GESPEICHERT, e, std::current_exception());
    netzfehler(e);
  } catch (const TransportFehler& e) {
    netzfehler(e);
  }
  return false;
}

// A name the resolver does not know will not resolve on the next attempt
// either; every other network failure may be gone in a second.
void Lauf::netzfehler(const std::exception& e) {
  if (ist_namensfehler(e)) {
    // After a redirect the name that failed is the hop's, not the first one.
    const auto* t = dynamic_cast<const TransportFehler*>(&e);
    auto fehler = namensfehler(t && !t->url.empty() ? t->url : url_);
    fehler.ursache = std::current_exception();
    throw fehler;
  }
  aufgabe_ = std::make_exception_ptr(
      DownloadError("Die Verbindung ist während des Downloads abgerissen.", GRUND_NETZ, 0, 0, std::current_exception()));
}

// Before and after a pause: keeps a waiting caller's time of the last report
// fresh and shows what is already held rather than a jump back to zero.
void Lauf::lebenszeichen_teil() {
  if (!o_.progress || !o_.expected_size || *o_.expected_size == 0) return;
  melden(o_.progress, std::min(teilgroesse(part_), *o_.expected_size), *o_.expected_size);
}

// The size test comes first, so a wrong size never costs a hash pass. The
// file is already at the target: a failed test deletes it, and the next call
// loads from byte 0, as the texts say.
void Lauf::finalize() {
  if (o_.expected_size && teilgroesse(dest_) != *o_.expected_size) {
    safe_remove(dest_);
    throw DownloadError("Der Download ist unvollständig angekommen. Beim nächsten Versuch wird neu geladen.",
                        GRUND_UNVOLLSTAENDIG);
  }
  if (o_.sha256) {
    if (pruefsumme(dest_, o_.progress, *uhr_) != klein(*o_.sha256)) {
      safe_remove(dest_);
      throw DownloadError("Der Download ist beschädigt angekommen. Beim nächsten Versuch wird neu geladen.",
                          GRUND_BESCHAEDIGT);
    }
  }
  voll_melden(teilgroesse(dest_));
}

}  // namespace

std::string download(const std::string& url, const std::string& dest, const Optionen& optionen) {
  // A pin without an established source names no real file and no digest a
  // file could pass: it is refused before anything is requested.
  if (models_catalog::ist_platzhalter(optionen.sha256.value_or("")) || models_catalog::ist_platzhalter(url)) {
    throw DownloadError("Für diese Datei gibt es noch keine Bezugsquelle.", GRUND_NICHT_DA);
  }
  return Lauf(url, dest, optionen).ausfuehren();
}

}  // namespace quorvel::downloader
