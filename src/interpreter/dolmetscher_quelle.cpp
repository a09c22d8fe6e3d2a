#include "interpreter/dolmetscher_quelle.h"

#include <mutex>

#include "interpreter/abschnittsfinder.h"

namespace quorvel::dolmetscher {
namespace {

std::mutex anschluss_lock;
std::weak_ptr<const DolmetscherQuelle>& anschluss() {
  static std::weak_ptr<const DolmetscherQuelle> q;
  return q;
}

}  // namespace

DolmetscherQuelle::DolmetscherQuelle(Erkennung erkenne, Entschleifen entschleifen, NebenbeiSperre sperre,
                                     Pruefung pruefe)
    : erkenne_(std::move(erkenne)),
      entschleifen_(std::move(entschleifen)),
      sperre_(std::move(sperre)),
      pruefe_(std::move(pruefe)) {}

std::string DolmetscherQuelle::erkennen(const std::vector<float>& ton, const std::string& sprache) const {
  const auto griff = sperre_(_GEGEN_WARTE_S);
  if (!griff) return {};
  return erkenne_(ton, sprache);
}

std::string DolmetscherQuelle::erkenne_abschnitt(const std::vector<float>& ton, const std::string& sprache) const {
  std::string text = erkennen(ton, sprache);
  if (text.empty()) return text;
  if (entschleifen_) text = entschleifen_(text);
  return pruefe_(text, ton, sprache, dolmetscher_gegen::RATE_EIN);
}

std::shared_ptr<const DolmetscherQuelle> anschliessen(Erkennung erkenne, Entschleifen entschleifen,
                                                      NebenbeiSperre sperre, Pruefung pruefe) {
  auto quelle = std::make_shared<const DolmetscherQuelle>(std::move(erkenne), std::move(entschleifen), std::move(sperre),
                                                          std::move(pruefe));
  std::scoped_lock lock(anschluss_lock);
  anschluss() = quelle;
  return quelle;
}

std::shared_ptr<const DolmetscherQuelle> angeschlossen() {
  std::scoped_lock lock(anschluss_lock);
  return anschluss().lock();
}

}  // namespace quorvel::dolmetscher
