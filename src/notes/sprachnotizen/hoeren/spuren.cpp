#include "notes/sprachnotizen/hoeren/lauscher.h"

#include <algorithm>

namespace quorvel::sprachnotizen::hoeren {

std::size_t Lauscher::mikro_anmelden(const std::string& name, std::string_view art, bool offen) {
  mikros_.push_back(std::make_unique<Mikro>(name, std::string(art), std::string(offen ? OFFEN : OEFFNET), uhr_()));
  return mikros_.size() - 1;
}

Mikro& Lauscher::mikro_(std::size_t i) {
  while (mikros_.size() <= i) {
    mikro_anmelden(mikros_.empty() ? "Mikrofon" : "Mikrofon " + std::to_string(mikros_.size() + 1));
  }
  return *mikros_[i];
}

std::size_t Lauscher::lebende() const {
  return static_cast<std::size_t>(std::count_if(mikros_.begin(), mikros_.end(), [](const auto& m) { return m->lebt; }));
}

std::size_t Lauscher::oeffnende() const {
  return static_cast<std::size_t>(
      std::count_if(mikros_.begin(), mikros_.end(), [](const auto& m) { return m->stand == OEFFNET; }));
}

void Lauscher::mikro_problem(std::size_t i, std::string_view stand, const std::string& hinweis) {
  if (i >= mikros_.size()) return;
  Mikro& m = *mikros_[i];
  m.lebt = false;
  m.stand = std::string(stand);
  m.hinweis = hinweis;
  m.ring.freigeben();
  if (phase_ == HOERT_ZU && zuhoeren_) {
    auto& spuren = zuhoeren_->spuren;
    if (std::find(spuren.begin(), spuren.end(), i) != spuren.end()) {
      const bool andere_leben =
          std::any_of(spuren.begin(), spuren.end(), [&](std::size_t j) { return j != i && mikros_[j]->lebt; });
      if (!andere_leben) {
        aufnahme_beenden_("Mikrofon weg");
        return;
      }
      spuren.erase(std::remove(spuren.begin(), spuren.end(), i), spuren.end());
      m.teile.reset();
      return;
    }
  }
  if (phase_ != HOERT_ZU) m.teile.reset();
}

std::vector<StatusZeile> Lauscher::mikrofone(const std::optional<std::vector<std::pair<std::string, std::string>>>& alle) {
  std::vector<std::pair<std::string, std::string>> namen = alle.value_or(std::vector<std::pair<std::string, std::string>>{});
  for (const auto& m : mikros_) {
    if (std::none_of(namen.begin(), namen.end(), [&](const auto& n) { return n.first == m->name; })) {
      namen.emplace_back(m->name, m->art);
    }
  }
  const std::vector<std::size_t> spuren = zuhoeren_ ? zuhoeren_->spuren : std::vector<std::size_t>{};
  std::size_t ziel = fuehrend_;
  if (letzte_pruefung_mikro_ && uhr_() - letzte_pruefung_mikro_->second < 2.0) ziel = letzte_pruefung_mikro_->first;
  std::vector<StatusZeile> zeilen;
  for (const auto& [name, art] : namen) {
    std::optional<std::size_t> slot;
    for (std::size_t i = mikros_.size(); i-- > 0;) {
      if (mikros_[i]->name == name && mikros_[i]->aktiv()) {
        slot = i;
        break;
      }
    }
    if (!slot) {
      for (std::size_t i = mikros_.size(); i-- > 0;) {
        if (mikros_[i]->name == name) {
          slot = i;
          break;
        }
      }
    }
    StatusZeile z;
    z.name = name;
    z.mix = art == ART_MIX;
    if (slot) {
      const Mikro& m = *mikros_[*slot];
      if (m.stand == OEFFNET) {
        z.rolle = "bereit";
      } else if (m.stand == OFFEN) {
        z.pegel = m.tor.pegel();
        z.spricht = m.tor.spricht();
        if (std::find(spuren.begin(), spuren.end(), *slot) != spuren.end()) {
          z.rolle = "nimmt_auf";
        } else if (*slot == ziel) {
          z.rolle = spuren.empty() ? "fuehrend" : "bereit";
        } else {
          z.rolle = "bereit";
        }
      } else if (m.stand == STUMM || m.stand == KAPUTT) {
        z.rolle = m.stand == STUMM ? "stumm" : "fehler";
        z.hinweis = m.hinweis;
      }
    }
    zeilen.push_back(std::move(z));
  }
  return zeilen;
}

}  // namespace quorvel::sprachnotizen::hoeren
