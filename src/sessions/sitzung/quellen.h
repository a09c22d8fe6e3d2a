#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// The sources of a session's tracks: started on one common instant of the
// session clock, stopped with the tracks brought to equal length, and
// watched, so a source that died is restarted where its track ends while
// silence keeps the track as long as the clock says. The session calls
// every operation under its own lock.
namespace quorvel::sitzung {

class Spur;

inline constexpr int QUELLE_TOT_TAKTE = 4;
inline constexpr double QUELLE_NEU_S = 10.0;

class Quelle {
 public:
  virtual ~Quelle() = default;
  // May block while the device opens; raises when it cannot.
  virtual void start() = 0;
  virtual void stop() = 0;
  // False once the capture thread has ended; no value: not told.
  virtual std::optional<bool> laeuft() const { return std::nullopt; }
  virtual std::string geraet_name() const { return {}; }
};

// Delivers the whole track from `anfang` (100 ns ticks) on through
// `auf_ton`, in the track's channels at 48 kHz.
using QuellenFabrik =
    std::function<std::unique_ptr<Quelle>(std::function<void(std::span<const float>)> auf_ton, std::int64_t anfang)>;

// One track's source failed to start; the caller can offer the other alone.
class QuelleFehler : public std::runtime_error {
 public:
  QuelleFehler(std::string spur, std::exception_ptr ursache);
  std::string spur;
  std::exception_ptr ursache;
};

struct QuellenUmgebung {
  std::map<std::string, QuellenFabrik> fabriken;  // by track name
  std::function<std::int64_t()> jetzt;            // the session clock, 100 ns ticks
  std::function<double()> monoton_s;              // for the retry times
  std::function<void(const std::string& name, const std::string& grund)> melde;  // may be empty
};

class Quellen {
 public:
  // `spuren` in the session's order.
  Quellen(std::vector<Spur*> spuren, QuellenUmgebung umgebung);
  ~Quellen();

  // Raises QuelleFehler after stopping the ones already started.
  void starten();
  // Never raises; `ausgleichen` pads every track to the longest.
  void stoppen(bool ausgleichen = true) noexcept;
  // One watch pass; `laeuft`: the session records and is not stopping.
  void wachen(bool laeuft);

  std::int64_t anfang() const { return anfang_; }
  std::int64_t vorher() const { return vorher_; }
  const std::map<std::string, std::int64_t>& quellen_neu() const { return quellen_neu_; }
  const std::map<std::string, std::string>& geraete() const { return geraete_; }
  bool hat_quelle(const std::string& name) const;

 private:
  struct Eintrag {
    Spur* spur;
    std::unique_ptr<Quelle> quelle;
    bool tot_ersatz = false;
  };
  std::unique_ptr<Quelle> mache(Spur& spur, std::int64_t anfang);
  void stille_bis_jetzt(Spur& spur);
  void quelle_neu(Eintrag& e, double jetzt);

  std::vector<Spur*> spuren_;
  QuellenUmgebung u_;
  std::vector<Eintrag> quellen_;
  std::int64_t anfang_ = 0;
  std::int64_t vorher_ = 0;
  std::map<std::string, int> tot_;
  std::map<std::string, double> neu_ab_;
  std::map<std::string, std::int64_t> quellen_neu_;
  std::map<std::string, std::string> geraete_;
};

}  // namespace quorvel::sitzung
