#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "models/downloader/fortschritt.h"
#include "platform/clock.h"

// The one resumable download of the program: one file from an http or https
// address to a local path. A call that returns leaves the complete file
// there, tested against the size and SHA-256 the caller gave; a call that
// throws leaves no file there that failed a test. The bytes collect in
// `<dest>.part`, which survives failures, cancels and program ends, and is
// continued with a range request within the call and in any later one.
namespace quorvel::downloader {

inline constexpr int VERSUCHE = 4;
inline constexpr int VERSUCHE_GESAMT_MAX = 200;

struct Optionen {
  std::optional<std::string> sha256;  // hex, any letter case
  std::optional<std::int64_t> expected_size;
  Progress progress;                  // the only way to cancel: throw your own exception there
  double timeout = 30.0;              // connection set-up and every silent stretch, seconds
  int versuche = VERSUCHE;            // failed attempts in a row without a new byte
  std::shared_ptr<platform::Clock> uhr;  // empty: the machine's clock
  std::string teil_endung = ".part";     // the model-hub cache calls it ".incomplete"
};

// Returns `dest`. Throws DownloadError for every failure of the download
// itself; everything else (the callback's cancel, the write lock's refusal,
// an unreadable existing target) passes unchanged.
std::string download(const std::string& url, const std::string& dest, const Optionen& optionen = {});

}  // namespace quorvel::downloader
