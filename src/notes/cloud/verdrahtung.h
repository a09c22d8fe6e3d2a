#pragma once

#include "notes/cloud/dienst.h"
#include "notes/cloud/haken.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

// How the running application builds the notes-cloud sync: the pairing and
// the transcription come from the phone notes service, looked up afresh at
// every use and never created here. Reads and writes no notes, recordings
// or settings; that is the sync's own business.
namespace quorvel::sprachnotizen::notizen_cloud {

// The phone notes bridge's supplier as the application's main bridge
// offers it: called with `anlegen` it answers the phone notes service
// (creating it on true). Empty while the main window has not set the
// bridge up yet.
using HandyLieferant = std::function<std::shared_ptr<handy::dienst::HandyDienst>(bool anlegen)>;

// The phone notes service if it exists already, never creating one; none
// without a supplier or when the supplier fails. Never raises.
std::shared_ptr<handy::dienst::HandyDienst> handy_dienst(const HandyLieferant& backend) noexcept;

// The `zugang` hook: each call asks the phone notes service from the start,
// so a service created or paired later is found by the next pass.
ZugangFn zugang_von(HandyLieferant backend);

// The `abschreiben` hook: through the phone notes' transcription queue, so
// with the dictation's recogniser but behind any running dictation. Raises
// "keine Erkennung" while there is no service or it has no queue.
AbschreibenFn abschreiben_von(HandyLieferant backend);

struct BauOptionen {
  std::filesystem::path daten{};  // required: the sync's work folder
  // Required: the notes folder now in use, asked at every pass.
  std::function<std::filesystem::path()> ordner{};
  std::function<bool()> drei_hoechste{};
  std::function<void()> bei_aenderung{};
  std::function<void(const std::string&)> bei_zustand{};
  // Passed through; the application leaves them at the sync's defaults.
  std::string url{};
  handy::relay::AnfrageFn anfrage{};
  double takt_s = TAKT_S;
  std::function<std::string()> token{};
  std::function<double()> uhr{};
};

// A sync built but not started: no thread, no request, no file touched.
// std::invalid_argument without a work folder or a notes folder.
std::unique_ptr<CloudAbgleich> bauen(HandyLieferant backend, BauOptionen optionen);

}  // namespace quorvel::sprachnotizen::notizen_cloud
