#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "interpreter/abschnittsfinder.h"

// The listening mode: what the PC plays is cut into sections, and ONE worker
// recognises and inserts them at the cursor, in order, behind a bounded
// queue. It hears only the injected PC-audio source (never the microphone),
// hands the text only to the injected insertion (no history, no statistics)
// and reports through `melde` alone; nothing of it raises.
namespace quorvel::zuhoeren {

inline const std::array<std::string, 2> ZUSTAENDE{"aus", "hoert"};
inline const std::array<std::string, 2> ARTEN{"halten", "umschalten"};
inline const std::array<std::string, 4> FEHLERCODES{"kein_ton", "erkennung", "einfuegen", "ablage"};
// A gap is better than text that lags minutes behind the speaker.
inline constexpr std::size_t MAX_WARTEND = 4;
inline constexpr int MAX_FEHLER_FOLGE = 3;
inline constexpr double MIN_REST_S = 0.4;
inline constexpr int RATE_EIN = dolmetscher_gegen::RATE_EIN;
// How long the worker waits on an empty queue before it looks again.
inline constexpr double WARTE_TAKT_S = 0.5;

using Abschnitt = dolmetscher_gegen::Abschnitt;

// Pieces of PC audio, mono float32 at RATE_EIN, in track order.
using AufTon = std::function<void(std::span<const float> block)>;

// A running PC-audio source. When `stop` returns, no call of its block
// callback is under way and none follows.
class Tonquelle {
 public:
  virtual ~Tonquelle() = default;
  virtual void start() = 0;
  virtual void stop() = 0;
};

// Builds a source that hands its blocks to the callback; called at every
// start. Raising here or in `start` means there is no sound.
using TonquellenFabrik = std::function<std::unique_ptr<Tonquelle>(AufTon auf_ton)>;
// The text of one section; none or "" when nothing was recognised.
using Erkenne = std::function<std::optional<std::string>(const Abschnitt& ton)>;
// Types one sentence at the cursor.
using Einfuegen = std::function<void(const std::string& satz)>;
// (kind, value): ("zustand", "aus"/"hoert"), ("text", sentence),
// ("fehler", one of FEHLERCODES), ("verworfen", the count as decimal text).
using Melde = std::function<void(const std::string& art, const std::string& wert)>;

class Zuhoeren {
 public:
  Zuhoeren(TonquellenFabrik tonquelle, Erkenne erkenne, Einfuegen einfuegen, Melde melde = {});
  // Cancels the current run and waits for every worker.
  ~Zuhoeren();
  Zuhoeren(const Zuhoeren&) = delete;
  Zuhoeren& operator=(const Zuhoeren&) = delete;

  // Replaceable at any time; every report reads the current one.
  void setze_melde(Melde melde);

  std::string zustand() const;
  std::string art() const;

  void taste(const std::string& art, bool gedrueckt);
  void starte(const std::string& art = "halten");
  // The begun sentence and every queued section are still inserted.
  void stoppe();
  // Nothing more is inserted.
  void abbrechen();
  // True when no worker was ever started or the last one has ended.
  bool warte_bis_fertig(double frist_s = 30.0);

  struct Lauf;
  // From the source's thread; without `lauf` the current run.
  void nimm(std::span<const float> block, std::shared_ptr<Lauf> lauf = nullptr);

 private:
  std::shared_ptr<Lauf> _lauf_jetzt() const { return _lauf.load(); }
  // Makes the listener idle when `lauf` is current (any run when null) and
  // answers the run that was current.
  std::shared_ptr<Lauf> _lauf_beenden(const std::shared_ptr<Lauf>& nur = nullptr);
  void _quelle_aus(Lauf& lauf);
  std::optional<Abschnitt> _rest(Lauf& lauf);
  void _arbeite(Lauf& lauf);
  void _rufe(const std::string& art, const std::string& wert);

  TonquellenFabrik _tonquelle;
  Erkenne _erkenne;
  Einfuegen _einfuegen;
  mutable std::mutex melde_sperre_;
  Melde melde_;

  std::recursive_mutex _sperre;
  std::atomic<std::shared_ptr<Lauf>> _lauf;
  std::atomic<bool> _erstes{true};
  // Runs whose worker may still drain; the last is `_letzter_faden`'s.
  std::vector<std::shared_ptr<Lauf>> laeufe_;
  std::shared_ptr<Lauf> _letzter_faden;
};

}  // namespace quorvel::zuhoeren
