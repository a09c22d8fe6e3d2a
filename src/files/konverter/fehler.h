#pragma once

#include "core/cancel_event.h"
#include "core/nutzersatz.h"

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

// The converter's one error vocabulary: a failure the user reads as one
// German sentence with a stable "K-" code (the technical cause goes to the
// log only), the cancel that is no error, the cancel token, and the mapping
// of any failure onto a converter error. Includes nothing of the imaging,
// media or archive code: their failures arrive as the tag types below.
namespace quorvel::konverter::fehler {

using T = nutzersatz::T;

class KonverterFehler : public std::runtime_error {
 public:
  explicit KonverterFehler(T meldung_, std::string technisch_ = {}, std::string code_ = "K-FEHLER",
                           std::exception_ptr ursache_ = nullptr)
      : std::runtime_error(meldung_.text()),
        meldung(std::move(meldung_)),
        technisch(std::move(technisch_)),
        code(std::move(code_)),
        ursache(std::move(ursache_)) {}

  T meldung;
  std::string technisch;  // for the log only
  std::string code;
  std::exception_ptr ursache;  // the failure behind it, for the log
};

// The user cancelled: no error, but the run ends at once.
class KonverterAbbruch : public std::exception {
 public:
  const char* what() const noexcept override { return "KonverterAbbruch"; }
};

// The cancel token of one job; copies share one flag, which is never cleared.
class Abbruch {
 public:
  Abbruch() : ereignis_(std::make_shared<core::CancelEvent>()) {}
  void setzen() const noexcept { ereignis_->set(); }
  bool gesetzt() const noexcept { return ereignis_->is_set(); }
  // Raises KonverterAbbruch once set; never waits.
  void pruefen() const {
    if (gesetzt()) throw KonverterAbbruch();
  }
  const core::CancelEvent& ereignis() const { return *ereignis_; }

 private:
  std::shared_ptr<core::CancelEvent> ereignis_;
};

// Tags of the foreign components, raised by their adapters in this package.
class FfmpegFehler : public std::runtime_error {
 public:
  FfmpegFehler(int averror_, const std::string& text) : std::runtime_error(text), averror(averror_) {}
  int averror;
};
// FFmpeg's "invalid data found when processing input".
class FfmpegUngueltig : public FfmpegFehler {
 public:
  using FfmpegFehler::FfmpegFehler;
};
// The archive reader found no valid ZIP archive.
class ZipUngueltig : public std::runtime_error {
 public:
  explicit ZipUngueltig(int zip_fehler_) : std::runtime_error("zip"), zip_fehler(zip_fehler_) {}
  int zip_fehler;
};
// The image reader cannot identify the image.
class BildUnlesbar : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// The image holds more pixels than we open safely.
class BildZuGross : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// Bytes that do not decode in the text's encoding.
class TextDefekt : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// A component that is not ready (its model or package missing); the
// components that raise it give `code` its meaning.
class NichtBereit : public std::runtime_error {
 public:
  NichtBereit(std::string code_, std::string detail_ = {})
      : std::runtime_error("NichtBereit:" + code_), code(std::move(code_)), detail(std::move(detail_)) {}
  std::string code;
  std::string detail;
};

// The sentences of the mapping, by code ("K-SPEICHER" ... "K-UNBEKANNT").
T satz_fuer(const std::string& code);

// Any failure as a converter error. A KonverterFehler comes back as it is;
// every other one gets the sentence and code of its kind, a technical cause
// made from its type and error code (never from its text, which may hold a
// path) and itself as `ursache`. A KonverterAbbruch must be caught before:
// here it would become "K-UNBEKANNT".
KonverterFehler aus_ausnahme(const std::exception_ptr& exc);

}  // namespace quorvel::konverter::fehler
