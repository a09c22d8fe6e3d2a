#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

// The one error of every download path and the classification of any error
// met on that path into a reason code, so that callers pick their sentence
// by the reason and never by the text, and no failure is called a missing
// connection unless it is one.
namespace quorvel::downloader {

inline constexpr std::string_view GRUND_NETZ = "netz";
inline constexpr std::string_view GRUND_UNVOLLSTAENDIG = "unvollstaendig";
inline constexpr std::string_view GRUND_BESCHAEDIGT = "beschaedigt";
inline constexpr std::string_view GRUND_PLATTE_VOLL = "platte_voll";
inline constexpr std::string_view GRUND_GESPERRT = "gesperrt";
inline constexpr std::string_view GRUND_SCHREIBFEHLER = "schreibfehler";
inline constexpr std::string_view GRUND_SERVER = "server";
inline constexpr std::string_view GRUND_NICHT_DA = "nicht_da";
inline constexpr std::string_view GRUND_ABGELEHNT = "abgelehnt";
inline constexpr std::string_view GRUND_BLOCKIERT = "blockiert";
inline constexpr std::string_view GRUND_UNBEKANNT = "unbekannt";

// An error raised because of another keeps that one as its cause; every walk
// along causes stops at an error it has already seen.
class MitUrsache {
 public:
  virtual ~MitUrsache() = default;
  std::exception_ptr ursache;
};

class DownloadError : public std::runtime_error, public MitUrsache {
 public:
  explicit DownloadError(const std::string& text, std::string_view grund = GRUND_UNBEKANNT,
                         std::int64_t noetig = 0, std::int64_t frei = 0,
                         std::exception_ptr ursache = nullptr);

  // A caller that adds to the message re-raises this very object, so its
  // kind and fields stay.
  void nachricht_ersetzen(std::string text);
  const char* what() const noexcept override;

  std::string grund;
  std::int64_t noetig = 0;  // bytes needed, reserve included (space check only)
  std::int64_t frei = 0;    // bytes free (space check only)
  // A name that did not resolve: the host, and the network state a probe
  // found then ("ziel_da", "ziel_gesperrt", "kein_netz"); empty otherwise.
  std::string adresse;
  std::string lage;

 private:
  std::shared_ptr<const std::string> text_;  // the replaced message, else the first
};

// The server answered with an error status.
class HttpStatusFehler : public std::runtime_error, public MitUrsache {
 public:
  explicit HttpStatusFehler(long status);
  long status;
};

// What went wrong below the HTTP client. Connection failures are operating-
// system errors as well; the classification names them "netz" all the same.
class Netzstoerung : public std::system_error {
 public:
  enum class Art { Zeitueberschreitung, Verbindung, Protokoll, Namensaufloesung };
  Netzstoerung(Art art, const std::string& text);
  Art art;
};

// A transfer of the HTTP client failed without an error status; `anlass` is
// the lower-level failure behind it.
class TransportFehler : public std::runtime_error, public MitUrsache {
 public:
  TransportFehler(const std::string& text, std::exception_ptr anlass);
  std::exception_ptr anlass;
  std::string url;  // the address of the hop that failed, after any redirects
};

// The reason code of any error, along its chain.
std::string grund_von(const std::exception& exc);
std::string grund_von(const std::exception_ptr& exc);
// Whether a second attempt can help: "netz", "server", "unvollstaendig".
bool lohnt_wiederholung(const std::exception& exc);
// (noetig, frei) of the first failed space check along the chain, else (0, 0).
std::pair<std::int64_t, std::int64_t> platzbedarf(const std::exception& exc);
// The host of a failed name resolution along the chain, with the network
// state found then; none when no name failed.
std::optional<std::pair<std::string, std::string>> unaufgeloester_name(const std::exception& exc);
// Whether a proxy, not the server, refused: an HTTP 407 along the chain.
bool proxy_verlangt_anmeldung(const std::exception& exc);

}  // namespace quorvel::downloader
