#include "dictation/engines/http_client.h"

#include "core/diktat_codes.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace quorvel::engines::http {
namespace {

// A dictation that ends in one of these errors ends with the code of its
// kind: the server did not answer in time, or could not be reached.
const bool codes_angemeldet = [] {
  diktat_codes::registriere_ausnahme(typeid(Zeitueberschreitung), "D-402");
  diktat_codes::registriere_ausnahme(typeid(Verbindungsfehler), "D-403");
  diktat_codes::registriere_ausnahme(typeid(VerbindungsZeitueberschreitung), "D-403");
  return true;
}();

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Runs inside libcurl: must not throw.
std::size_t sammeln(char* data, std::size_t size, std::size_t n, void* ziel) noexcept {
  try {
    static_cast<std::string*>(ziel)->append(data, size * n);
    return size * n;
  } catch (...) {
    return 0;
  }
}

using Handle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

Handle neu(const std::string& url, double frist_s, std::string& body) {
  global_init();
  Handle curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) throw NetzFehler("no HTTP client");
  auto ms = static_cast<long>(frist_s * 1000.0);
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, ms);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, ms);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &sammeln);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
  return curl;
}

Antwort ausfuehren(CURL* curl, std::string& body) {
  CURLcode code = curl_easy_perform(curl);
  curl_off_t verbunden = 0;
  curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &verbunden);
  const std::string text = curl_easy_strerror(code);
  switch (code) {
    case CURLE_OK: break;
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
  antwort.body = std::move(body);
  return antwort;
}

}  // namespace

Antwort post_formular(const std::string& url, const std::vector<std::pair<std::string, std::string>>& felder,
                      const Datei& datei, double frist_s) {
  std::string body;
  Handle curl = neu(url, frist_s, body);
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
  return ausfuehren(curl.get(), body);
}

Antwort post(const std::string& url, const std::string& inhalt, const std::string& content_type, double frist_s,
             const std::string& bearer) {
  std::string body;
  Handle curl = neu(url, frist_s, body);
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> kopf(
      curl_slist_append(nullptr, ("Content-Type: " + content_type).c_str()), &curl_slist_free_all);
  if (!bearer.empty()) curl_slist_append(kopf.get(), ("Authorization: Bearer " + bearer).c_str());
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, kopf.get());
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, inhalt.data());
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(inhalt.size()));
  return ausfuehren(curl.get(), body);
}

Antwort get(const std::string& url, double frist_s) {
  std::string body;
  Handle curl = neu(url, frist_s, body);
  return ausfuehren(curl.get(), body);
}

void status_pruefen(const Antwort& antwort) {
  if (antwort.status >= 400) throw HttpFehler(antwort.status, "HTTP " + std::to_string(antwort.status));
}

}  // namespace quorvel::engines::http
