#include "core/qt/qtwache.h"

#include "core/call_stack.h"
#include "core/log_schwaerzen.h"
#include "core/logdatei.h"

#include <QQmlError>
#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>

namespace quorvel::qtwache {
namespace {

constexpr std::size_t GEMELDET_MAX = 200;
constexpr std::string_view EIGENE_DATEI = "/qtwache.cpp";

struct Zeile {
  std::string_view code;
  std::vector<std::string_view> texte;
};

// In table order; at an equal position the earlier row wins. Row W-105 is
// matched by qml_fehler_ab() instead of plain texts.
const std::array<Zeile, 6> ZUORDNUNG = {{
    {W_105, {}},
    {W_102, {"Timers cannot be started from another thread", "QObject::startTimer", "QBasicTimer::start"}},
    {W_106, {"Timers cannot be stopped from another thread", "QObject::killTimer"}},
    {W_103, {"Cannot queue arguments of type"}},
    {W_104, {"QPainter::begin", "Painter not active", "engine == 0"}},
    {W_101, {"different thread"}},
}};

// `.qml:` followed later on the same line by one of the QML error words.
std::size_t qml_fehler_ab(std::string_view text) {
  for (std::size_t p = text.find(".qml:"); p != std::string_view::npos; p = text.find(".qml:", p + 1)) {
    std::string_view zeile = text.substr(p + 5);
    zeile = zeile.substr(0, zeile.find('\n'));
    for (std::string_view wort : {"TypeError", "ReferenceError", "Unable to assign"}) {
      if (zeile.find(wort) != std::string_view::npos) return p;
    }
  }
  return std::string_view::npos;
}

std::size_t erste_stelle(const Zeile& z, std::string_view text) {
  if (z.texte.empty()) return qml_fehler_ab(text);
  std::size_t best = std::string_view::npos;
  for (auto t : z.texte) best = std::min(best, text.find(t));
  return best;
}

struct Zustand {
  std::mutex pfad_mutex;  // guards log_pfad only
  std::string log_pfad;
  std::atomic<bool> streng{false};
  std::atomic<bool> an{false};
  std::atomic<QtMessageHandler> voriger{nullptr};

  std::mutex sperre;  // the list, the reported pairs and the reporter; nothing else is done under it
  std::vector<Verstoss> verstoesse;
  std::set<std::pair<std::string, std::string>> gemeldet;
  Melder melder;
};

Zustand& zustand() {
  static auto* z = new Zustand;  // Qt may log while the process ends
  return *z;
}

std::string log_pfad() {
  std::lock_guard lock(zustand().pfad_mutex);
  return zustand().log_pfad;
}

bool ist_regelbruch(std::string_view code) {
  return std::find(REGELBRUCH.begin(), REGELBRUCH.end(), code) != REGELBRUCH.end();
}

bool eigener_rahmen(const call_stack::Frame& f) {
  std::string datei = f.file;
  std::replace(datei.begin(), datei.end(), '\\', '/');
  return datei.find(EIGENE_DATEI) != std::string::npos;
}

// Up to RAHMEN frames of the calling code, innermost first.
std::string stapel() {
  std::string text;
  std::size_t genommen = 0;
  call_stack::walk([&](const call_stack::Frame& f) {
    if (eigener_rahmen(f)) return true;
    if (genommen++) text += " << ";
    text += call_stack::describe(f);
    return genommen < RAHMEN;
  });
  return text;
}

double jetzt() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool gebuendelt(std::string_view text) {
  return std::any_of(IM_STRENGEN_MODUS_BUENDELN.begin(), IM_STRENGEN_MODUS_BUENDELN.end(),
                     [&](std::string_view b) { return text.starts_with(b); });
}

// Writes the line (redacted) and gives the stack taken for it.
std::string schreibe(std::string_view code, std::string_view herkunft, std::string_view text, bool mit_stapel) {
  try {
    std::string kopf = "[" + std::string(code) + "] " + std::string(herkunft) + ": ";
    std::string zeile = kopf + log_schwaerzen::schwaerzen(text);
    bool zusammenfassen = !zustand().streng || gebuendelt(text);
    std::string pfad = log_pfad();
    bool wiederholung = zusammenfassen && !pfad.empty() && logdatei::ist_wiederholung(pfad, zeile);
    std::string st = mit_stapel && !wiederholung ? stapel() : std::string();
    if (pfad.empty()) return st;
    std::string anhang = st.empty() ? std::string() : log_schwaerzen::schwaerzen(kopf + "Aufruf-Stapel: " + st);
    logdatei::warnung(pfad, zeile, anhang, zusammenfassen);
    return st;
  } catch (...) {
    return {};
  }
}

void regelbruch_melden(std::string_view code) {
  try {
    Melder melder;
    {
      std::lock_guard lock(zustand().sperre);
      melder = zustand().melder;
    }
    if (!melder.stelle || !melder.melden) return;
    std::string ort;
    call_stack::walk([&](const call_stack::Frame& f) {
      if (eigener_rahmen(f)) return true;
      ort = melder.stelle(f.file, f.function, f.line);
      return ort.empty();
    });
    {
      std::lock_guard lock(zustand().sperre);
      auto& gemeldet = zustand().gemeldet;
      std::pair<std::string, std::string> schluessel{std::string(code), ort};
      if (gemeldet.size() > GEMELDET_MAX || !gemeldet.insert(schluessel).second) return;
    }
    std::string kennung = "qt:" + std::string(code.substr(0, 1)) + std::string(code.substr(2));
    if (!ort.empty()) kennung += ":" + ort;
    melder.melden(kennung);
  } catch (...) {
  }
}

void eintragen(std::string_view code, std::string_view text, std::string st) {
  Zustand& z = zustand();
  std::lock_guard lock(z.sperre);
  if (z.streng || z.verstoesse.size() < DECKEL) {
    z.verstoesse.push_back({std::string(code), std::string(text), std::move(st), jetzt()});
  }
}

void behandler(QtMsgType typ, const QMessageLogContext& kontext, const QString& text) {
  try {
    melde(text.toStdString(), static_cast<int>(typ));
  } catch (...) {
  }
  QtMessageHandler voriger = zustand().voriger;
  if (voriger && voriger != &behandler) {
    try {
      voriger(typ, kontext, text);
    } catch (...) {
    }
  }
}

}  // namespace

std::string code_fuer(std::string_view text, int stufe) {
  std::size_t best = std::string_view::npos;
  std::string_view code;
  for (const Zeile& z : ZUORDNUNG) {
    std::size_t p = erste_stelle(z, text);
    if (p < best) best = p, code = z.code;
  }
  if (!code.empty()) return std::string(code);
  if (stufe == QT_FATAL) return std::string(W_192);
  if (stufe == QT_KRITISCH) return std::string(W_191);
  return std::string(W_190);
}

std::string melde(std::string_view text, int stufe, std::string_view herkunft) noexcept {
  try {
    std::string code = code_fuer(text, stufe);
    bool regelbruch = ist_regelbruch(code);
    std::string st = schreibe(code, herkunft, text, regelbruch || code == W_192);
    if (regelbruch && !zustand().streng) regelbruch_melden(code);
    if (regelbruch) eintragen(code, text, std::move(st));
    return code;
  } catch (...) {
    return std::string(W_190);
  }
}

std::string qml_warnung(const QQmlError& w) noexcept {
  try {
    std::string text = w.toString().toStdString();
    std::string code = code_fuer(text, QT_WARNUNG);
    if (!ist_regelbruch(code)) code = W_105;
    std::string st = schreibe(code, "qml", text, true);
    eintragen(code, text, std::move(st));
    return code;
  } catch (...) {
    return {};
  }
}

bool einschalten(const std::optional<std::filesystem::path>& pfad, bool streng, bool erneuern) noexcept {
  try {
    Zustand& z = zustand();
    {
      std::lock_guard lock(z.pfad_mutex);
      z.log_pfad = pfad ? pfad->string() : std::string();
    }
    z.streng = streng;
    if (z.an && !erneuern) return true;
    QtMessageHandler vorher = qInstallMessageHandler(&behandler);
    // Re-installed without having been displaced: Qt hands back our own
    // handler, and the one we already pass lines on to stays.
    if (vorher != &behandler) z.voriger = vorher;
    z.an = true;
    return true;
  } catch (...) {
    return false;
  }
}

std::vector<Verstoss> verstoesse() {
  std::lock_guard lock(zustand().sperre);
  return zustand().verstoesse;
}

void zuruecksetzen() {
  std::lock_guard lock(zustand().sperre);
  zustand().verstoesse.clear();
}

std::size_t nachtragen(const std::vector<Verstoss>& eintraege) {
  std::vector<Verstoss> gute;
  std::copy_if(eintraege.begin(), eintraege.end(), std::back_inserter(gute),
               [](const Verstoss& v) { return !v.code.empty(); });
  std::lock_guard lock(zustand().sperre);
  zustand().verstoesse.insert(zustand().verstoesse.end(), gute.begin(), gute.end());
  return gute.size();
}

bool ist_an() noexcept { return zustand().an; }
bool ist_streng() noexcept { return zustand().streng; }

void gemeldete_vergessen() {
  std::lock_guard lock(zustand().sperre);
  zustand().gemeldet.clear();
}

void setze_melder(Melder melder) {
  std::lock_guard lock(zustand().sperre);
  zustand().melder = std::move(melder);
}

}  // namespace quorvel::qtwache
