// libcurl is loaded on its first use, not with the program: it brings some
// twenty libraries of its own (TLS, Kerberos, LDAP, SSH, RTMP), and the
// dynamic loader's symbol lookups for all of them sat between process start
// and the first progress mark. The program calls the libcurl functions it
// uses under their own names; each one here loads the library once and
// forwards to it. When it cannot be loaded, each answers the way libcurl
// answers a failure (a null handle, CURLE_FAILED_INIT).
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstdarg>

#include "platform/nachladen.h"

namespace {

constexpr const char* LIBCURL = "libcurl.so.4";

}  // namespace

#define QUORVEL_CURL(name) QUORVEL_NACHGELADEN(LIBCURL, name)

extern "C" {

CURLcode curl_global_init(long flags) {
  QUORVEL_CURL(curl_global_init);
  return echt ? echt(flags) : CURLE_FAILED_INIT;
}

curl_version_info_data* curl_version_info(CURLversion stand) {
  QUORVEL_CURL(curl_version_info);
  return echt ? echt(stand) : nullptr;
}

CURL* curl_easy_init(void) {
  QUORVEL_CURL(curl_easy_init);
  return echt ? echt() : nullptr;
}

// The one argument after the option has the type its number range names.
CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
  QUORVEL_CURL(curl_easy_setopt);
  if (!echt) return CURLE_FAILED_INIT;
  va_list argumente;
  va_start(argumente, option);
  CURLcode ergebnis;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    ergebnis = echt(curl, option, va_arg(argumente, long));
  } else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) {
    ergebnis = echt(curl, option, va_arg(argumente, curl_off_t));
  } else {
    ergebnis = echt(curl, option, va_arg(argumente, void*));
  }
  va_end(argumente);
  return ergebnis;
}

CURLcode curl_easy_perform(CURL* curl) {
  QUORVEL_CURL(curl_easy_perform);
  return echt ? echt(curl) : CURLE_FAILED_INIT;
}

void curl_easy_cleanup(CURL* curl) {
  QUORVEL_CURL(curl_easy_cleanup);
  if (echt) echt(curl);
}

// Every kind of information is answered through a pointer.
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
  QUORVEL_CURL(curl_easy_getinfo);
  if (!echt) return CURLE_FAILED_INIT;
  va_list argumente;
  va_start(argumente, info);
  const CURLcode ergebnis = echt(curl, info, va_arg(argumente, void*));
  va_end(argumente);
  return ergebnis;
}

const char* curl_easy_strerror(CURLcode code) {
  QUORVEL_CURL(curl_easy_strerror);
  return echt ? echt(code) : "libcurl could not be loaded";
}

void curl_free(void* p) {
  QUORVEL_CURL(curl_free);
  if (echt) echt(p);
}

curl_mime* curl_mime_init(CURL* curl) {
  QUORVEL_CURL(curl_mime_init);
  return echt ? echt(curl) : nullptr;
}

void curl_mime_free(curl_mime* mime) {
  QUORVEL_CURL(curl_mime_free);
  if (echt) echt(mime);
}

curl_mimepart* curl_mime_addpart(curl_mime* mime) {
  QUORVEL_CURL(curl_mime_addpart);
  return echt ? echt(mime) : nullptr;
}

CURLcode curl_mime_name(curl_mimepart* teil, const char* name) {
  QUORVEL_CURL(curl_mime_name);
  return echt ? echt(teil, name) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_filename(curl_mimepart* teil, const char* name) {
  QUORVEL_CURL(curl_mime_filename);
  return echt ? echt(teil, name) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_type(curl_mimepart* teil, const char* typ) {
  QUORVEL_CURL(curl_mime_type);
  return echt ? echt(teil, typ) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_data(curl_mimepart* teil, const char* daten, size_t groesse) {
  QUORVEL_CURL(curl_mime_data);
  return echt ? echt(teil, daten, groesse) : CURLE_FAILED_INIT;
}

curl_slist* curl_slist_append(curl_slist* liste, const char* zeile) {
  QUORVEL_CURL(curl_slist_append);
  return echt ? echt(liste, zeile) : nullptr;
}

void curl_slist_free_all(curl_slist* liste) {
  QUORVEL_CURL(curl_slist_free_all);
  if (echt) echt(liste);
}

CURLU* curl_url(void) {
  QUORVEL_CURL(curl_url);
  return echt ? echt() : nullptr;
}

void curl_url_cleanup(CURLU* url) {
  QUORVEL_CURL(curl_url_cleanup);
  if (echt) echt(url);
}

CURLUcode curl_url_get(CURLU* url, CURLUPart was, char** teil, unsigned int flags) {
  QUORVEL_CURL(curl_url_get);
  return echt ? echt(url, was, teil, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLUcode curl_url_set(CURLU* url, CURLUPart was, const char* teil, unsigned int flags) {
  QUORVEL_CURL(curl_url_set);
  return echt ? echt(url, was, teil, flags) : CURLUE_OUT_OF_MEMORY;
}

}  // extern "C"
