#include "watch/fehlerhinweis.h"

#include "core/logging.h"
#include "watch/fehlermelder.h"
#include "watch/uhr.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

namespace quorvel::fehlerhinweis {
namespace {

constexpr std::size_t CODE_MAX = 16;
constexpr std::size_t SCHLUESSEL_MAX = 80;

struct Zustand {
  std::recursive_mutex sperre;
  std::set<std::string> gezeigt;
  std::vector<Hinweis> warte;
  int angenommen = 0;
  double zuletzt = 0.0;
  std::shared_ptr<const std::function<void()>> beobachter;
  std::shared_ptr<const Sender> sender;
  std::function<double()> uhr = uhr::monoton;
};

Zustand& zs() {
  static Zustand z;
  return z;
}

std::string getrimmt(const std::string& s) {
  auto leer = [](unsigned char c) { return std::isspace(c) != 0; };
  std::size_t a = 0, e = s.size();
  while (a < e && leer(static_cast<unsigned char>(s[a]))) ++a;
  while (e > a && leer(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(a, e - a);
}

std::string identitaet(const std::string& code, const std::optional<std::string>& kennung) {
  std::string k = getrimmt(kennung.value_or(""));
  if (k.empty()) k = getrimmt("hinweis:" + code);
  return fehlermelder::kennung_ok(k) ? k : std::string();
}

// The first `n` code points of UTF-8 text (a broken byte counts as one).
std::string zeichen(const std::string& s, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t gezaehlt = 0; i < s.size() && gezaehlt < n; ++gezaehlt) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  }
  return s.substr(0, i);
}

std::string sauber(const std::string& text) {
  std::string out;
  bool steuer = false;
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      if (!steuer) out += ' ';
      steuer = true;
    } else {
      out += c;
      steuer = false;
    }
  }
  return zeichen(getrimmt(out), MAX_TEXT);
}

Hinweis* eintrag(Zustand& z, const std::string& kennung) {
  auto it = std::find_if(z.warte.begin(), z.warte.end(), [&](const Hinweis& h) { return h.kennung == kennung; });
  return it == z.warte.end() ? nullptr : &*it;
}

void melde_neues() {
  std::shared_ptr<const std::function<void()>> b;
  {
    std::lock_guard lock(zs().sperre);
    b = zs().beobachter;
  }
  if (!b || !*b) return;
  try {
    (*b)();
  } catch (...) {
  }
}

void fertig(const std::string& kennung, bool ok) {
  {
    std::lock_guard lock(zs().sperre);
    if (Hinweis* h = eintrag(zs(), kennung); h && h->status == "laeuft") h->status = ok ? "gesendet" : "spaeter";
  }
  logging::get("fehlerhinweis").info("fehlerhinweis: {} {}", kennung, ok ? "gesendet" : "nicht gesendet");
  melde_neues();
}

}  // namespace

void anmelden(std::function<void()> beobachter, Sender sender) {
  std::lock_guard lock(zs().sperre);
  zs().beobachter = beobachter ? std::make_shared<const std::function<void()>>(std::move(beobachter)) : nullptr;
  zs().sender = sender ? std::make_shared<const Sender>(std::move(sender)) : nullptr;
}

bool zeigen(const std::string& code, const std::string& text, bool senden_anbieten,
            const std::optional<std::string>& kennung, const std::string& schluessel) noexcept {
  try {
    const std::string k = identitaet(code, kennung);
    if (k.empty()) return false;
    Zustand& z = zs();
    std::function<double()> uhr;
    {
      std::lock_guard lock(z.sperre);
      uhr = z.uhr;
    }
    const double jetzt = uhr();
    {
      std::lock_guard lock(z.sperre);
      if (z.gezeigt.contains(k)) return false;
      if (z.angenommen >= MAX_JE_SITZUNG || z.warte.size() >= MAX_WARTEND) return false;
      if (z.angenommen > 0 && jetzt - z.zuletzt < MIN_ABSTAND_S) return false;
      z.gezeigt.insert(k);
      ++z.angenommen;
      z.zuletzt = jetzt;
      z.warte.push_back(Hinweis{k, code.substr(0, CODE_MAX), sauber(text), schluessel.substr(0, SCHLUESSEL_MAX),
                                senden_anbieten && z.sender != nullptr, "offen"});
    }
    logging::get("fehlerhinweis").info("fehlerhinweis: {} vorgemerkt", k);
    melde_neues();
    return true;
  } catch (...) {
    return false;
  }
}

std::optional<Hinweis> aktuell() {
  std::lock_guard lock(zs().sperre);
  if (zs().warte.empty()) return std::nullopt;
  return zs().warte.front();
}

std::string berichtstext(const Hinweis& h) {
  return "Fehlerhinweis: " + h.kennung + (h.code.empty() ? "" : " (" + h.code + ")");
}

bool melden(const std::string& kennung) {
  std::shared_ptr<const Sender> sender;
  std::string bericht;
  {
    std::lock_guard lock(zs().sperre);
    Hinweis* h = eintrag(zs(), kennung);
    if (!h || !h->senden || (h->status != "offen" && h->status != "spaeter")) return false;
    sender = zs().sender;
    if (!sender || !*sender) return false;
    h->status = "laeuft";
    bericht = berichtstext(*h);
  }
  Fertig f = [kennung](bool ok) { fertig(kennung, ok); };
  melde_neues();
  bool unterwegs = false;
  try {
    unterwegs = (*sender)(bericht, f);
  } catch (...) {
    unterwegs = false;
  }
  if (!unterwegs) f(false);
  return unterwegs;
}

bool schliessen(const std::string& kennung) {
  std::string war;
  {
    std::lock_guard lock(zs().sperre);
    auto& w = zs().warte;
    auto it = std::find_if(w.begin(), w.end(), [&](const Hinweis& h) { return h.kennung == kennung; });
    if (it == w.end()) return false;
    war = it->status;
    w.erase(it);
  }
  logging::get("fehlerhinweis").info("fehlerhinweis: {} {}", kennung, war == "gesendet" ? "geschlossen" : "verworfen");
  melde_neues();
  return true;
}

bool antwort(const std::string& kennung, bool senden) {
  if (senden) return melden(kennung);
  schliessen(kennung);
  return false;
}

void zuruecksetzen() {
  std::lock_guard lock(zs().sperre);
  zs().gezeigt.clear();
  zs().warte.clear();
  zs().angenommen = 0;
  zs().zuletzt = 0.0;
}

void set_uhr(std::function<double()> uhr) {
  std::lock_guard lock(zs().sperre);
  zs().uhr = uhr ? std::move(uhr) : std::function<double()>(uhr::monoton);
}

std::vector<Hinweis> abholen() {
  std::lock_guard lock(zs().sperre);
  return std::exchange(zs().warte, {});
}

void vergessen() { zuruecksetzen(); }

}  // namespace quorvel::fehlerhinweis
