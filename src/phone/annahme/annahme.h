#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "phone/ablage/ablage.h"
#include "phone/annahme/bremse.h"
#include "phone/handy/annahme.h"
#include "phone/handy/geraete.h"

// The one check chain every envelope passes, whatever road it came by:
// size, form, known phone, the phone's window, authenticity, then control
// note or store. Strangers cost as little as possible, and only what was
// authentic and newly stored counts against a phone's budget.
// Qt-free; may include core and phone/handy, phone/ablage.
namespace quorvel::handy::annahme {

inline constexpr int NOTIZEN_JE_STUNDE = 200;

using Antwort = std::pair<int, nlohmann::ordered_json>;
Antwort fehler(int code, std::string_view kennung);

using NeueNotiz = std::function<void(const ablage::Eintrag&)>;
// (geraet_id, anbieter, konto, erstellt, server) of a valid control note.
using BeiSteuer = std::function<void(const std::string&, const std::string&, const std::string&, std::int64_t,
                                     const std::string&)>;

struct Optionen {
  NeueNotiz callback{};
  BeiSteuer bei_steuer{};
  int notizen_je_stunde = NOTIZEN_JE_STUNDE;
  std::function<double()> uhr{};  // the monotonic clock when empty
};

class Annahme final : public empfang::Annahme {
 public:
  Annahme(geraete::Geraeteliste& geraete, ablage::Ablage& ablage, Optionen optionen = {});

  const empfang::Ablage& ablage() const override { return ablage_; }
  ablage::Ablage& notizen() { return ablage_; }

  // Refusals and the two inner failures are answers; what else fails (the
  // device lookup, a stored K of the wrong length) passes on.
  Antwort nimm(std::string_view roh, const std::optional<umschlag::Kopf>& kopf) override;

  // The phone's limiter, the same object for the chain's lifetime.
  Bremse& bremse_fuer(const std::string& geraet_id);
  std::size_t bremsen() const;

 private:
  Antwort steuer(const umschlag::Kopf& kopf, std::string_view inhalt);

  geraete::Geraeteliste& geraete_;
  ablage::Ablage& ablage_;
  Optionen optionen_;
  mutable std::mutex lock_;
  std::map<std::string, std::unique_ptr<Bremse>> bremsen_;
};

// The account service URL a control note may carry: https to any host, http
// only to this machine.
bool server_erlaubt(std::string_view url);

}  // namespace quorvel::handy::annahme
