#pragma once

#include <exception>
#include <optional>
#include <string>

#include "models/downloader/fehler.h"

// The one sentence and the stable code a user gets when the speech engine
// cannot be set up or started, so no failure passes as a silent switch to
// another engine or as an anonymous error.
namespace quorvel::app_engines {

// A refusal of the Parakeet set-up whose text is written for the user (the
// language it cannot recognise, a download never confirmed); it is shown
// as it is, never replaced by an error number.
class ParakeetAbsage : public downloader::DownloadError {
 public:
  using downloader::DownloadError::DownloadError;
};

// The text for a failed download; the offline text only when a probe finds
// no connection at all. `eid` is the error identifier of the log line.
std::string _download_meldung(const std::exception_ptr& exc, const std::string& eid);

// The sentence of the Parakeet settings card for a set-up failure reason,
// or "" when nothing proven can be said.
std::string _parakeet_grund_satz(const std::optional<std::string>& grund);

// The text for a failed engine start.
std::string _engine_start_meldung(const std::exception_ptr& exc, const std::string& eid);

// The catalogue code of a failed engine set-up or start. An error of no
// known kind also queues a short report with the collective code.
std::string _engine_code(const std::exception_ptr& exc);

}  // namespace quorvel::app_engines
