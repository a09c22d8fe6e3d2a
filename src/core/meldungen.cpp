#include "core/meldungen.h"

#include "core/text/chars.h"
#include "core/text/utf.h"
#include "core/text/utf8_text.h"

#include <algorithm>
#include <chrono>

namespace quorvel::meldungen {
namespace {

// Trimmed of Unicode white space at both ends.
std::string ohne_rand(std::string_view text) {
  return text::to_utf8(text::strip(text::from_utf8(text)));
}

double jetzt() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string_view normstufe(std::optional<std::string_view> stufe) {
  if (!stufe) return LEISE;
  std::string klein = text::lower_ascii(ohne_rand(*stufe));
  return klein == SCHLIMM ? SCHLIMM : LEISE;
}

Meldungslog::Meldungslog(long deckel) : deckel_(static_cast<std::size_t>(std::max(1L, deckel))) {}

bool Meldungslog::melde(std::string_view roh, std::optional<std::string_view> stufe_arg, std::optional<double> zeit_arg) {
  std::string text = ohne_rand(roh);
  if (text.empty()) return false;
  std::string_view stufe = normstufe(stufe_arg);
  double zeit = zeit_arg ? *zeit_arg : jetzt();
  std::lock_guard lock(lock_);
  auto it = std::find_if(eintraege_.begin(), eintraege_.end(), [&](const Eintrag& e) { return e.text == text; });
  if (it != eintraege_.end()) {
    it->anzahl += 1;
    it->zeit = zeit;
    // A quiet report never lowers a severe entry.
    if (stufe == SCHLIMM) it->stufe = SCHLIMM;
    std::rotate(eintraege_.begin(), it, it + 1);
    return eintraege_.front().stufe == SCHLIMM;
  }
  eintraege_.insert(eintraege_.begin(), Eintrag{zeit, std::move(text), 1, std::string(stufe)});
  if (eintraege_.size() > deckel_) eintraege_.resize(deckel_);
  return stufe == SCHLIMM;
}

void Meldungslog::leeren() {
  std::lock_guard lock(lock_);
  eintraege_.clear();
}

std::vector<Eintrag> Meldungslog::eintraege(std::optional<long> grenze) const {
  std::vector<Eintrag> kopie;
  {
    std::lock_guard lock(lock_);
    kopie = eintraege_;
  }
  if (grenze) kopie.resize(std::min(kopie.size(), static_cast<std::size_t>(std::max(0L, *grenze))));
  return kopie;
}

std::size_t Meldungslog::size() const {
  std::lock_guard lock(lock_);
  return eintraege_.size();
}

Meldungslog& LOG() {
  static Meldungslog log;
  return log;
}

bool melde(std::string_view text, std::optional<std::string_view> stufe) { return LOG().melde(text, stufe); }

std::vector<Eintrag> eintraege(std::optional<long> grenze) { return LOG().eintraege(grenze); }

}  // namespace quorvel::meldungen
