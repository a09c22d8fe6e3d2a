#include "konto/post.h"

#include <curl/curl.h>

#include <ctime>
#include <fstream>

#include "konto/dienst.h"
#include "konto/krypto.h"

namespace quorvel::konto {

namespace {

std::string nachricht(const std::string& von, const std::string& an, const std::string& betreff,
                      const std::string& text) {
  char datum[64];
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  std::strftime(datum, sizeof datum, "%a, %d %b %Y %H:%M:%S +0000", &tm);
  return "From: " + von + "\r\nTo: " + an + "\r\nSubject: =?UTF-8?B?" + krypto::base64(betreff) +
         "?=\r\nDate: " + datum +
         "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" +
         text + "\r\n";
}

struct Lesestand {
  const std::string* text;
  size_t pos = 0;
};

size_t lesen(char* ziel, size_t groesse, size_t anzahl, void* nutzer) {
  auto* s = static_cast<Lesestand*>(nutzer);
  const size_t n = std::min(groesse * anzahl, s->text->size() - s->pos);
  std::copy_n(s->text->data() + s->pos, n, ziel);
  s->pos += n;
  return n;
}

}  // namespace

Post::Post(const Einstellungen& e)
    : ausgang_(e.datenordner / "outbox"),
      smtp_url_(e.smtp_url),
      absender_(e.smtp_absender),
      benutzer_(e.smtp_benutzer),
      passwort_(e.smtp_passwort) {}

bool Post::senden(const std::string& an, const std::string& betreff, const std::string& text) const {
  const std::string mail = nachricht(absender_, an, betreff, text);
  if (smtp_url_.empty()) {
    std::error_code fehler;
    std::filesystem::create_directories(ausgang_, fehler);
    const auto pfad = ausgang_ / (std::to_string(std::time(nullptr)) + "-" + krypto::zufall_hex(6) + ".eml");
    std::ofstream aus(pfad, std::ios::binary);
    aus << mail;
    aus.close();
    if (!aus) {
      log("[konto] mail not written to the outbox");
      return false;
    }
    log("[konto] mail written: " + pfad.string());
    return true;
  }
  CURL* c = curl_easy_init();
  if (!c) return false;
  Lesestand stand{&mail};
  curl_slist* empfaenger = curl_slist_append(nullptr, an.c_str());
  curl_easy_setopt(c, CURLOPT_URL, smtp_url_.c_str());
  curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
  if (!benutzer_.empty()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, benutzer_.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, passwort_.c_str());
  }
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, absender_.c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, empfaenger);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, lesen);
  curl_easy_setopt(c, CURLOPT_READDATA, &stand);
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 20L);
  const CURLcode rc = curl_easy_perform(c);
  curl_slist_free_all(empfaenger);
  curl_easy_cleanup(c);
  if (rc != CURLE_OK) log(std::string("[konto] mail not sent: ") + curl_easy_strerror(rc));
  return rc == CURLE_OK;
}

}  // namespace quorvel::konto
