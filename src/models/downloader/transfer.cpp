#include "models/downloader/transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <mutex>

#include "models/downloader/intern.h"

namespace quorvel::downloader::intern {
namespace {

struct Seam {
  std::mutex mutex;
  TransportSeam seam;
  UmleitungsSeam umleitung;
};

Seam& seam() {
  static Seam s;
  return s;
}

int injected(const std::string& url) {
  std::lock_guard lock(seam().mutex);
  return seam().seam ? seam().seam(url) : 0;
}

// A plain-http redirect target is followed only where a test's seam lets
// its loopback fake through; everything else must be https, so a model
// never travels unencrypted however the servers on the way are set up.
bool umleitung_erlaubt(const std::string& ziel) {
  if (ziel.rfind("https://", 0) == 0) return true;
  std::lock_guard lock(seam().mutex);
  return ziel.rfind("http://", 0) == 0 && seam().umleitung && seam().umleitung(ziel);
}

void einmal_initialisieren() {
  static std::once_flag flag;
  std::call_once(flag, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The state of one transfer between libcurl's callbacks. Nothing may be
// thrown through libcurl: a callback's exception is kept here, the transfer
// is stopped, and holen() raises it once libcurl has returned.
struct Lauf {
  CURL* curl = nullptr;
  Empfang* empfang = nullptr;
  std::string content_length;
  std::string content_range;
  bool umleitung = false;  // the current answer names a Location
  bool umgeleitet = false;  // the final answer of this request is a redirect
  bool begonnen = false;
  std::exception_ptr fehler;

  bool kopf_zu_ende() {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status / 100 == 1) return true;  // not the final answer yet
    if (status / 100 == 3 && umleitung) {
      umgeleitet = true;
      return true;
    }
    return beginnen(status);
  }

  bool beginnen(long status) {
    try {
      if (status < 200 || status > 299) throw HttpStatusFehler(status);
      begonnen = true;
      if (status == 206) empfang->bereich(content_range);
      empfang->beginn(status, content_length);
      return true;
    } catch (...) {
      fehler = std::current_exception();
      return false;
    }
  }
};

std::string_view ohne_rand(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  return text;
}

bool gleich_ohne_fall(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

size_t kopfzeile(char* daten, size_t groesse, size_t anzahl, void* nutzer) {
  auto* lauf = static_cast<Lauf*>(nutzer);
  std::string_view zeile(daten, groesse * anzahl);
  auto colon = zeile.find(':');
  auto name = colon == std::string_view::npos ? std::string_view() : zeile.substr(0, colon);
  if (zeile.starts_with("HTTP/")) {
    lauf->content_length.clear();
    lauf->content_range.clear();
    lauf->umleitung = false;
  } else if (ohne_rand(zeile).empty()) {
    if (!lauf->kopf_zu_ende()) return 0;
  } else if (gleich_ohne_fall(name, "Content-Length")) {
    lauf->content_length = std::string(ohne_rand(zeile.substr(colon + 1)));
  } else if (gleich_ohne_fall(name, "Content-Range")) {
    lauf->content_range = std::string(ohne_rand(zeile.substr(colon + 1)));
  } else if (gleich_ohne_fall(name, "Location")) {
    lauf->umleitung = !ohne_rand(zeile.substr(colon + 1)).empty();
  }
  return groesse * anzahl;
}

size_t koerper(char* daten, size_t groesse, size_t anzahl, void* nutzer) {
  auto* lauf = static_cast<Lauf*>(nutzer);
  if (lauf->umgeleitet) return groesse * anzahl;  // a redirect's own body is no part of the file
  try {
    lauf->empfang->block(std::string_view(daten, groesse * anzahl));
    return groesse * anzahl;
  } catch (...) {
    lauf->fehler = std::current_exception();
    return 0;
  }
}

Netzstoerung::Art art_von(int code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return Netzstoerung::Art::Namensaufloesung;
    case CURLE_OPERATION_TIMEDOUT:
      return Netzstoerung::Art::Zeitueberschreitung;
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return Netzstoerung::Art::Verbindung;
    default:
      return Netzstoerung::Art::Protokoll;
  }
}

}  // namespace

TransportFehler transport_fehler(int curl_code, const std::string& detail) {
  std::string text = curl_easy_strerror(static_cast<CURLcode>(curl_code));
  if (!detail.empty()) text += ": " + detail;
  return TransportFehler(text, std::make_exception_ptr(Netzstoerung(art_von(curl_code), text)));
}

TransportFehler koerper_abgeschnitten() { return transport_fehler(CURLE_PARTIAL_FILE, ""); }

void set_transport_seam(TransportSeam s) {
  std::lock_guard lock(seam().mutex);
  seam().seam = std::move(s);
}

void set_umleitungs_seam(UmleitungsSeam s) {
  std::lock_guard lock(seam().mutex);
  seam().umleitung = std::move(s);
}

bool holen(const std::string& url, std::int64_t ab, double timeout, const std::string& user_agent,
           Empfang& empfang) {
  einmal_initialisieren();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) throw transport_fehler(CURLE_FAILED_INIT, "");
  Lauf lauf{curl.get(), &empfang, {}, {}, false, false, false, nullptr};
  char fehlertext[CURL_ERROR_SIZE] = {};
  auto ms = static_cast<long>(std::ceil(std::max(timeout, 0.001) * 1000));
  std::string range = std::to_string(ab) + "-";
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, user_agent.c_str());
  // The range stays on the handle, so every hop of a redirect chain asks
  // for the same rest of the file.
  if (ab > 0) curl_easy_setopt(c, CURLOPT_RANGE, range.c_str());
  curl_easy_setopt(c, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are followed here, one hop at a time, so each target passes
  // the scheme check before anything is asked of it.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, ms);
  // A read that brings nothing for `timeout` seconds ends the transfer.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, std::max(1L, (ms + 999) / 1000));
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(CHUNK));
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, fehlertext);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &kopfzeile);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &lauf);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &koerper);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &lauf);
  std::string ziel = url;
  for (int umleitungen = 0;; ++umleitungen) {
    if (int code = injected(ziel)) {
      TransportFehler f = transport_fehler(code, "");
      f.url = ziel;
      throw f;
    }
    curl_easy_setopt(c, CURLOPT_URL, ziel.c_str());
    lauf.umgeleitet = false;
    CURLcode rc = curl_easy_perform(c);
    if (lauf.fehler) std::rethrow_exception(lauf.fehler);
    if (rc == CURLE_OK && lauf.umgeleitet) {
      char* weiter = nullptr;
      curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &weiter);
      if (!weiter) throw DownloadError("Der Server hat ohne Ziel umgeleitet.", GRUND_SERVER);
      ziel = weiter;
      if (!umleitung_erlaubt(ziel)) {
        throw DownloadError("Der Download wurde auf eine unverschlüsselte Adresse umgeleitet und darum nicht geladen.",
                            GRUND_BLOCKIERT);
      }
      if (umleitungen + 1 > MAX_UMLEITUNGEN) {
        throw DownloadError("Der Server hat öfter umgeleitet, als ein Download folgt.", GRUND_SERVER);
      }
      continue;
    }
    if (rc == CURLE_OK && !lauf.begonnen) {
      long status = 0;
      curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
      if (!lauf.beginnen(status)) std::rethrow_exception(lauf.fehler);
    }
    if (rc == CURLE_PARTIAL_FILE && lauf.begonnen) return true;
    if (rc != CURLE_OK) {
      TransportFehler f = transport_fehler(rc, fehlertext);
      f.url = ziel;
      throw f;
    }
    return false;
  }
}

}  // namespace quorvel::downloader::intern
