#include "core/http_client.h"

#include "core/diktat_codes.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>

namespace quorvel::http {
namespace {

// A dictation that ends in one of these errors ends with the code of its
// kind: the server did not answer in time, or could not be reached.
const bool codes_angemeldet = [] {
  diktat_codes::registriere_ausnahme(typeid(Zeitueberschreitung), "D-402");
  diktat_codes::registriere_ausnahme(typeid(Verbindungsfehler), "D-403");
  diktat_codes::registriere_ausnahme(typeid(VerbindungsZeitueberschreitung), "D-403");
  return true;
}();

std::atomic<bool> beenden{false};

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool gleich_ohne_fall(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view ohne_raender(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// What one transfer gathers. The callbacks run inside libcurl: whatever they
// raise is kept here and raised again once libcurl has returned.
struct Transfer {
  std::string body;
  Kopfzeilen kopf;
  std::exception_ptr fehler;
  std::optional<std::size_t> hoechstens;
  std::function<bool()> abbrechen;
  std::optional<double> stille_s;
  curl_off_t zuletzt_runter = -1, zuletzt_hoch = -1;
  std::chrono::steady_clock::time_point zuletzt_bewegt = std::chrono::steady_clock::now();
  bool zu_still = false;
  std::function<void(std::string_view)> stueckweise;
  std::function<void(long, const Kopfzeilen&)> kopf_fertig;
  std::size_t gelesen = 0;
  long status = 0;  // of the answer being received, from its status line
};

std::size_t sammeln(char* data, std::size_t size, std::size_t n, void* ziel) noexcept {
  auto* t = static_cast<Transfer*>(ziel);
  try {
    if (t->hoechstens && t->gelesen + size * n > *t->hoechstens) throw AntwortZuGross("answer too large");
    t->gelesen += size * n;
    // Only a success body is a stream; an error answer is kept as usual.
    if (t->stueckweise && (t->kopf_fertig || (t->status >= 200 && t->status <= 299))) {
      t->stueckweise(std::string_view(data, size * n));
    } else {
      t->body.append(data, size * n);
    }
    return size * n;
  } catch (...) {
    t->fehler = std::current_exception();
    return 0;
  }
}

std::size_t kopf_sammeln(char* data, std::size_t size, std::size_t n, void* ziel) noexcept {
  auto* t = static_cast<Transfer*>(ziel);
  try {
    const std::string_view zeile(data, size * n);
    // Every answer of the exchange starts with its status line; only the
    // last answer's fields count (an interim 100 brings its own).
    if (zeile.starts_with("HTTP/")) {
      t->kopf.clear();
      const auto leer = zeile.find(' ');
      t->status = leer == std::string_view::npos ? 0 : std::atol(std::string(zeile.substr(leer + 1, 3)).c_str());
    } else if (ohne_raender(zeile).empty()) {
      // The end of a head; an interim 1xx answer is followed by another.
      if (t->kopf_fertig && t->status >= 200) t->kopf_fertig(t->status, t->kopf);
    } else if (const auto doppelpunkt = zeile.find(':'); doppelpunkt != std::string_view::npos) {
      t->kopf.emplace_back(std::string(ohne_raender(zeile.substr(0, doppelpunkt))),
                           std::string(ohne_raender(zeile.substr(doppelpunkt + 1))));
    }
    return size * n;
  } catch (...) {
    t->fehler = std::current_exception();
    return 0;
  }
}

int fortschritt(void* ziel, curl_off_t, curl_off_t runter, curl_off_t, curl_off_t hoch) noexcept {
  auto* t = static_cast<Transfer*>(ziel);
  if (beenden.load()) return 1;
  if (t->stille_s) {
    const auto jetzt = std::chrono::steady_clock::now();
    if (runter != t->zuletzt_runter || hoch != t->zuletzt_hoch) {
      t->zuletzt_runter = runter;
      t->zuletzt_hoch = hoch;
      t->zuletzt_bewegt = jetzt;
    } else if (std::chrono::duration<double>(jetzt - t->zuletzt_bewegt).count() > *t->stille_s) {
      t->zu_still = true;
      return 1;
    }
  }
  try {
    return t->abbrechen && t->abbrechen() ? 1 : 0;
  } catch (...) {
    t->fehler = std::current_exception();
    return 1;
  }
}

using Handle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using Liste = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

long millis(double s) { return static_cast<long>(std::max(0.0, s) * 1000.0); }

Handle neu(const std::string& url, double frist_s, std::optional<double> gesamt_s, Transfer& t) {
  global_init();
  Handle curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) throw NetzFehler("no HTTP client");
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, millis(frist_s));
  if (gesamt_s) {
    // A transfer that moves nothing for the time limit has stalled; one
    // that keeps moving may take longer, up to the total cap.
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(std::ceil(frist_s))));
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, millis(*gesamt_s));
  } else {
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, millis(frist_s));
  }
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &sammeln);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, &kopf_sammeln);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, &fortschritt);
  curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &t);
  return curl;
}

Antwort ausfuehren(CURL* curl, Transfer& t) {
  if (beenden.load()) throw Abgebrochen("quitting");
  if (t.abbrechen && t.abbrechen()) throw Abgebrochen("cancelled");
  CURLcode code = curl_easy_perform(curl);
  if (t.fehler) std::rethrow_exception(t.fehler);
  curl_off_t verbunden = 0;
  curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &verbunden);
  const std::string text = curl_easy_strerror(code);
  switch (code) {
    case CURLE_OK: break;
    case CURLE_ABORTED_BY_CALLBACK:
      if (t.zu_still) throw Zeitueberschreitung("no data within the time limit");
      throw Abgebrochen(text);
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
      throw Verbindungsfehler(text);
    case CURLE_OPERATION_TIMEDOUT:
      if (verbunden == 0) throw VerbindungsZeitueberschreitung(text);
      throw Zeitueberschreitung(text);
    default:
      throw NetzFehler(text);
  }
  Antwort antwort;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &antwort.status);
  antwort.body = std::move(t.body);
  antwort.kopf = std::move(t.kopf);
  return antwort;
}

}  // namespace

std::optional<std::string> Antwort::kopfwert(std::string_view name) const {
  for (const auto& [n, wert] : kopf) {
    if (gleich_ohne_fall(n, name)) return wert;
  }
  return std::nullopt;
}

Antwort senden(const Anfrage& anfrage) {
  Transfer t;
  t.hoechstens = anfrage.hoechstens_bytes;
  t.abbrechen = anfrage.abbrechen;
  t.stille_s = anfrage.stille_s;
  t.stueckweise = anfrage.stueckweise;
  t.kopf_fertig = anfrage.kopf_fertig;
  Handle curl = neu(anfrage.url, anfrage.frist_s, anfrage.gesamt_s, t);
  if (anfrage.stille_s) curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 0L);
  if (anfrage.umgebungs_proxy) curl_easy_setopt(curl.get(), CURLOPT_NOPROXY, nullptr);
  if (anfrage.ca_datei) curl_easy_setopt(curl.get(), CURLOPT_CAINFO, anfrage.ca_datei->c_str());
  Liste kopf(nullptr, &curl_slist_free_all);
  const auto anhaengen = [&](const std::string& zeile) {
    curl_slist* neu_kopf = curl_slist_append(kopf.get(), zeile.c_str());
    if (!neu_kopf) throw NetzFehler("no memory for a header");
    if (!kopf) kopf.reset(neu_kopf);
  };
  for (const auto& [name, wert] : anfrage.kopf) anhaengen(name + ": " + wert);
  if (anfrage.nur_eigene_kopfzeilen) {
    // "Name:" with nothing after it removes a field libcurl would add; a
    // field the caller set itself stays.
    for (const char* eigen : {"Accept", "Expect", "Content-Type"}) {
      const bool gesetzt = std::any_of(anfrage.kopf.begin(), anfrage.kopf.end(),
                                       [&](const auto& k) { return gleich_ohne_fall(k.first, eigen); });
      if (!gesetzt) anhaengen(std::string(eigen) + ":");
    }
  }
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, kopf.get());
  if (anfrage.methode == "POST") {
    curl_easy_setopt(curl.get(), CURLOPT_POST, 1L);
  } else if (anfrage.methode != "GET") {
    curl_easy_setopt(curl.get(), CURLOPT_CUSTOMREQUEST, anfrage.methode.c_str());
  }
  if (anfrage.body) {
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, anfrage.body->data());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(anfrage.body->size()));
  } else if (anfrage.methode == "POST") {
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
  }
  return ausfuehren(curl.get(), t);
}

Antwort post_formular(const std::string& url, const std::vector<std::pair<std::string, std::string>>& felder,
                      const Datei& datei, double frist_s) {
  Transfer t;
  Handle curl = neu(url, frist_s, std::nullopt, t);
  std::unique_ptr<curl_mime, decltype(&curl_mime_free)> mime(curl_mime_init(curl.get()), &curl_mime_free);
  for (const auto& [name, wert] : felder) {
    curl_mimepart* teil = curl_mime_addpart(mime.get());
    curl_mime_name(teil, name.c_str());
    curl_mime_data(teil, wert.data(), wert.size());
  }
  curl_mimepart* teil = curl_mime_addpart(mime.get());
  curl_mime_name(teil, datei.feld.c_str());
  curl_mime_filename(teil, datei.dateiname.c_str());
  curl_mime_type(teil, datei.typ.c_str());
  curl_mime_data(teil, datei.bytes.data(), datei.bytes.size());
  curl_easy_setopt(curl.get(), CURLOPT_MIMEPOST, mime.get());
  return ausfuehren(curl.get(), t);
}

Antwort post(const std::string& url, const std::string& inhalt, const std::string& content_type, double frist_s,
             const std::string& bearer) {
  Anfrage anfrage;
  anfrage.methode = "POST";
  anfrage.url = url;
  anfrage.kopf = {{"Content-Type", content_type}};
  anfrage.body = inhalt;
  anfrage.frist_s = frist_s;
  if (!bearer.empty()) anfrage.kopf.emplace_back("Authorization", "Bearer " + bearer);
  return senden(anfrage);
}

Antwort get(const std::string& url, double frist_s) {
  Anfrage anfrage;
  anfrage.url = url;
  anfrage.frist_s = frist_s;
  return senden(anfrage);
}

void status_pruefen(const Antwort& antwort) {
  if (antwort.status >= 400) throw HttpFehler(antwort.status, "HTTP " + std::to_string(antwort.status));
}

void beim_beenden_abbrechen() noexcept { beenden.store(true); }

void beenden_zuruecknehmen() noexcept { beenden.store(false); }

}  // namespace quorvel::http
