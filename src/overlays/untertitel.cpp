#include "overlays/untertitel.h"

#include "core/text/chars.h"
#include "core/text/utf.h"

namespace quorvel::overlays {
namespace {

std::string gestutzt(const std::string& text) { return text::to_utf8(text::strip(text::from_utf8(text))); }

}  // namespace

void Untertitel::start() {
  phase_ = "hoert";
  fest_.clear();
  vorschau_.clear();
}

void Untertitel::erkennen() {
  if (phase_ == "hoert") phase_ = "erkennt";
}

void Untertitel::leerlauf() {
  phase_ = "leer";
  vorschau_.clear();
}

void Untertitel::vorschau(const std::string& text) {
  if (phase_ != "hoert") return;
  vorschau_ = text.starts_with(fest_) ? text.substr(fest_.size()) : text;
}

void Untertitel::teil(const std::string& text) {
  if (phase_ != "hoert") return;
  std::string stueck = gestutzt(text);
  if (stueck.empty()) return;
  fest_ += (fest_.empty() ? "" : " ") + stueck;
  vorschau_.clear();
}

void Untertitel::verbessern(const std::string& text) {
  fest_ = gestutzt(text);
  vorschau_.clear();
  phase_ = "verbessert";
}

std::string Untertitel::text() const { return fest_ + vorschau_; }

}  // namespace quorvel::overlays
