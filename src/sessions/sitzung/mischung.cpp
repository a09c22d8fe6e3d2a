#include "sessions/sitzung/mischung.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "sessions/audio/sitzung_ton/pegel.h"

namespace quorvel::sitzung {

std::string MischZiel::wandle(std::span<const float>) const {
  throw std::logic_error("Ziel ohne Umwandlung");
}
void MischZiel::schreibe_roh(std::string_view) { throw std::logic_error("Ziel ohne Umwandlung"); }

namespace {

struct Ergebnis {
  std::vector<float> stueck;
  double g = 1.0;
  std::vector<std::optional<std::string>> roh;
  std::optional<std::vector<float>> spur;
};

// Readers side by side, reader i in channel i.
std::vector<float> nebeneinander(const std::vector<sitzung_ton::Leser*>& spuren, std::int64_t a, std::int64_t b) {
  const std::size_t n = spuren.size();
  std::vector<float> block(static_cast<std::size_t>(b - a) * n, 0.0f);
  for (std::size_t i = 0; i < n; ++i) {
    const sitzung_ton::Block x = spuren[i]->lies(a, b);
    if (x.rahmen != b - a) throw std::runtime_error("Erkennungsspur lieferte die falsche Länge");
    for (std::int64_t r = 0; r < x.rahmen; ++r) block[static_cast<std::size_t>(r) * n + i] = x(r, 0);
  }
  return block;
}

Ergebnis rechne(const sitzung_ton::Mischer& mischer, const std::vector<MischZiel*>& ziele,
                const std::vector<sitzung_ton::Leser*>& spuren, const Zug& z) {
  Ergebnis e;
  sitzung_ton::Stueck s = mischer.rechne(z.a, z.b);
  e.stueck = std::move(s.x);
  e.g = s.absenkung;
  for (auto* ziel : ziele) e.roh.push_back(ziel->kann_wandeln() ? std::optional(ziel->wandle(e.stueck)) : std::nullopt);
  if (z.eb > z.ea) e.spur = nebeneinander(spuren, z.ea, z.eb);
  return e;
}

void pruefe_abbruch(const MischOptionen& o) {
  if (o.abbruch && o.abbruch()) throw sitzung_ton::SpeichernAbgebrochen();
}

// A fixed set of workers over one queue. A withdrawn job that has not started
// never runs; the destructor waits for the running ones.
class Becken {
 public:
  struct Auftrag {
    std::function<Ergebnis()> arbeit;
    std::promise<Ergebnis> versprechen;
    bool abgesagt = false;  // under the pool's mutex
  };

  explicit Becken(int faeden) {
    for (int i = 0; i < faeden; ++i)
      arbeiter_.emplace_back([this](std::stop_token halt) {
        pthread_setname_np(pthread_self(), "sitzung-mischen");
        lauf(halt);
      });
  }
  ~Becken() {
    for (auto& t : arbeiter_) t.request_stop();
    wecker_.notify_all();
    arbeiter_.clear();  // joins
  }

  std::shared_ptr<Auftrag> gib(std::function<Ergebnis()> arbeit) {
    auto a = std::make_shared<Auftrag>();
    a->arbeit = std::move(arbeit);
    {
      std::lock_guard lock(mutex_);
      warten_.push_back(a);
    }
    wecker_.notify_one();
    return a;
  }
  void sage_ab(const std::shared_ptr<Auftrag>& a) {
    std::lock_guard lock(mutex_);
    a->abgesagt = true;
  }

 private:
  void lauf(std::stop_token halt) {
    for (;;) {
      std::shared_ptr<Auftrag> a;
      {
        std::unique_lock lock(mutex_);
        wecker_.wait(lock, halt, [&] { return !warten_.empty(); });
        if (halt.stop_requested()) return;
        a = std::move(warten_.front());
        warten_.pop_front();
        if (a->abgesagt) continue;
      }
      try {
        a->versprechen.set_value(a->arbeit());
      } catch (...) {
        a->versprechen.set_exception(std::current_exception());
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable_any wecker_;
  std::deque<std::shared_ptr<Auftrag>> warten_;
  std::vector<std::jthread> arbeiter_;
};

}  // namespace

std::vector<Zug> zuege(std::int64_t rahmen, std::int64_t lang) {
  std::vector<Zug> liste;
  std::int64_t eb = 0;
  for (std::int64_t a = 0; a < rahmen; a += ZUG) {
    Zug z;
    z.a = a;
    z.b = std::min(rahmen, a + ZUG);
    z.ea = eb;
    z.eb = z.b >= rahmen ? lang : std::min(lang, z.b * ERKENNUNG_RATE / RATE);
    eb = z.eb;
    liste.push_back(z);
  }
  return liste;
}

void schreibe_mischung(sitzung_ton::Mischer& mischer, const std::vector<MischZiel*>& ziele,
                       const std::vector<sitzung_ton::Leser*>& spuren, MischZiel* spuren_ziel,
                       const MischOptionen& optionen) {
  if (!spuren.empty() && !spuren_ziel) throw std::invalid_argument("Erkennungsspuren ohne Ziel");
  const std::int64_t rahmen = mischer.rahmen();
  std::int64_t lang = 0;
  for (auto* s : spuren) lang = std::max(lang, s->rahmen());
  const std::vector<Zug> liste = zuege(rahmen, lang);

  auto schreib = [&](const Zug& z, Ergebnis& e) {
    mischer.merke_absenkung(e.g);
    for (std::size_t i = 0; i < ziele.size(); ++i) {
      if (e.roh[i])
        ziele[i]->schreibe_roh(*e.roh[i]);
      else
        ziele[i]->schreibe(e.stueck);
    }
    if (e.spur) spuren_ziel->schreibe(*e.spur);
    if (optionen.fortschritt) optionen.fortschritt(static_cast<double>(z.b) / static_cast<double>(rahmen));
  };

  if (optionen.faeden <= 1 || liste.size() < 2) {
    for (const Zug& z : liste) {
      pruefe_abbruch(optionen);
      Ergebnis e = rechne(mischer, ziele, spuren, z);
      schreib(z, e);
    }
  } else {
    const auto fenster = static_cast<std::size_t>(optionen.faeden) + 1;
    std::exception_ptr fehler;
    {
      Becken becken(optionen.faeden);
      std::deque<std::pair<Zug, std::shared_ptr<Becken::Auftrag>>> offen;
      std::size_t naechster = 0;
      const sitzung_ton::Mischer& nur_lesen = mischer;
      try {
        // asked once before anything is handed out, so a save cancelled
        // before it began computes nothing
        pruefe_abbruch(optionen);
        for (;;) {
          while (offen.size() < fenster && naechster < liste.size()) {
            const Zug z = liste[naechster++];
            auto auftrag = becken.gib([&nur_lesen, &ziele, &spuren, z] { return rechne(nur_lesen, ziele, spuren, z); });
            offen.emplace_back(z, std::move(auftrag));
          }
          if (offen.empty()) break;
          pruefe_abbruch(optionen);
          auto [z, auftrag] = std::move(offen.front());
          offen.pop_front();
          Ergebnis e = auftrag->versprechen.get_future().get();
          schreib(z, e);
        }
      } catch (...) {
        fehler = std::current_exception();
      }
      for (auto& [z, auftrag] : offen) becken.sage_ab(auftrag);
    }  // the pool waits for what still runs before any error leaves
    if (fehler) std::rethrow_exception(fehler);
  }

  const std::int64_t ende = liste.empty() ? 0 : liste.back().eb;
  if (lang > ende) spuren_ziel->schreibe(nebeneinander(spuren, ende, lang));
}

}  // namespace quorvel::sitzung
