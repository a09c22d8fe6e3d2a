#pragma once

#include <QtGlobal>

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QQmlError;

// The process's one Qt message handler. Qt reports the faults that precede
// crashes (an object used from a foreign thread, timers across threads,
// unqueueable signal arguments, painting without a device, QML runtime
// errors) only as message lines; the watch gives each line a stable W- code,
// writes it to the log through the repeat suppression, adds the program's own
// call stack to real rule breaches, lists them, and reports each code and
// place once. Nothing here raises into Qt.
namespace quorvel::qtwache {

inline constexpr int QT_DEBUG = 0;
inline constexpr int QT_WARNUNG = 1;
inline constexpr int QT_KRITISCH = 2;
inline constexpr int QT_FATAL = 3;
inline constexpr int QT_INFO = 4;

inline constexpr std::size_t RAHMEN = 6;
inline constexpr std::size_t DECKEL = 200;

inline constexpr std::string_view W_101 = "W-101";  // object used from a foreign thread
inline constexpr std::string_view W_102 = "W-102";  // timer started from another thread
inline constexpr std::string_view W_103 = "W-103";  // argument type not registered for queued signals
inline constexpr std::string_view W_104 = "W-104";  // painting without a device
inline constexpr std::string_view W_105 = "W-105";  // runtime error in a QML file
inline constexpr std::string_view W_106 = "W-106";  // timer stopped from another thread
inline constexpr std::string_view W_190 = "W-190";  // any other Qt warning
inline constexpr std::string_view W_191 = "W-191";  // any other critical line
inline constexpr std::string_view W_192 = "W-192";  // a fatal line

inline constexpr std::array<std::string_view, 6> REGELBRUCH = {W_101, W_102, W_103, W_104, W_105, W_106};

// Line beginnings that stay repeat-suppressed even in strict mode.
inline constexpr std::array<std::string_view, 1> IM_STRENGEN_MODUS_BUENDELN = {
    "QFontEngineFT: Failed to create FreeType font engine"};

struct Verstoss {
  std::string code;
  std::string text;
  std::string stapel;
  double zeit = 0;  // seconds since the Unix epoch
};

// Where a rule breach is reported: the place of one stack frame of the
// program's own code ("" for any other frame) and the report queue. The error
// reporter lives above core and registers both; until then a breach is
// logged and listed but reported nowhere.
struct Melder {
  std::function<std::string(std::string_view datei, std::string_view funktion, int zeile)> stelle;
  std::function<void(std::string_view kennung)> melden;
};
void setze_melder(Melder melder);

// Sets the log path and strictness; installs the handler unless it is
// installed already (or again, with `erneuern`, after another component
// displaced it).
bool einschalten(const std::optional<std::filesystem::path>& log_pfad, bool streng = false,
                 bool erneuern = false) noexcept;

// The whole path of one line: classify, write, report, list. Works without a
// Qt application too. W-190 when anything inside fails.
std::string melde(std::string_view text, int stufe = QT_WARNUNG, std::string_view herkunft = "qt") noexcept;

// A warning of the QML window's engine: always a rule breach, never reported.
std::string qml_warnung(const QQmlError& w) noexcept;

std::string code_fuer(std::string_view text, int stufe = QT_WARNUNG);

std::vector<Verstoss> verstoesse();
void zuruecksetzen();
// Puts back entries taken before a zuruecksetzen(); those without a code are dropped.
std::size_t nachtragen(const std::vector<Verstoss>& eintraege);

bool ist_an() noexcept;
bool ist_streng() noexcept;

// Test seam: forgets the pairs reported so far, which otherwise live for the
// process.
void gemeldete_vergessen();

}  // namespace quorvel::qtwache
