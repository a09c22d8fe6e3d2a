#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "models/downloader/fehler.h"

// One GET of the download path through libcurl: open-ended ranges, bodies as
// the server sent them (no Accept-Encoding, no decoding), at most
// MAX_UMLEITUNGEN redirects, each to https only, with the headers and the
// range kept, the environment's proxy, verified certificates, a bound on the
// connection set-up and on every silent stretch.
namespace quorvel::downloader::intern {

// Receives the final answer on the calling thread. What it throws stops the
// transfer and reaches the caller of holen() unchanged.
class Empfang {
 public:
  virtual ~Empfang() = default;
  // A 2xx answer begins; `content_length` as the header gave it ("" without).
  virtual void beginn(long status, const std::string& content_length) = 0;
  // Before beginn() of a 206: its Content-Range as the header gave it ("" without).
  virtual void bereich(const std::string& content_range) { (void)content_range; }
  virtual void block(std::string_view bytes) = 0;
};

// The own server's redirect to the hub and the hub's to its file store take
// two; a longer chain is a fault of some server on the way.
inline constexpr int MAX_UMLEITUNGEN = 5;

// GETs `url`, from byte `ab` on when it is above 0, with `user_agent`.
// Returns whether the body ended before its announced length. Raises
// HttpStatusFehler for a final status outside 2xx before any byte reaches
// `empfang`, TransportFehler for every failure of the client itself,
// DownloadError for a redirect to plain http ("blockiert") or a chain
// longer than MAX_UMLEITUNGEN ("server").
bool holen(const std::string& url, std::int64_t ab, double timeout, const std::string& user_agent,
           Empfang& empfang);

// The client's failure `curl_code` as this program's error kind.
TransportFehler transport_fehler(int curl_code, const std::string& detail);

// The failure of a body that ended before its announced length.
TransportFehler koerper_abgeschnitten();

// Test seam: a non-zero curl code fails the transfer with it before any
// connection to that address is made, the first or a redirect's (a failed
// name resolution cannot be had on demand).
using TransportSeam = std::function<int(const std::string& url)>;
void set_transport_seam(TransportSeam seam);

// Test seam: a plain-http redirect target for which this answers true is
// followed (a test's fake hub on the loopback); empty: only https.
using UmleitungsSeam = std::function<bool(const std::string& url)>;
void set_umleitungs_seam(UmleitungsSeam seam);

}  // namespace quorvel::downloader::intern
