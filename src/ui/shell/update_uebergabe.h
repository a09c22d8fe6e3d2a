#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QImage;
class QQuickItem;
class QQuickWindow;

// The picture of the window and its description that the native update
// display shows in the program's place while the program ends for an
// update. The description goes last and in one step: once it exists, the
// picture beside it is complete. Interface thread only.
namespace quorvel::ui_qml::update_uebergabe {

inline constexpr std::string_view BILD_NAME = "uebergabe.bmp";
inline constexpr std::string_view DATEN_NAME = "uebergabe.txt";
// How often a job looks whether the overlay stands, in ms.
inline constexpr int TAKT_MS = 16;
// Each file is first written under its name with this appended.
inline constexpr std::string_view NEU = ".neu";

// What the caller knows of the window; each line only when given.
struct Zusatz {
  // The close cross in the picture: x, y, width, height in physical pixels.
  std::optional<std::array<int, 4>> kreuz;
  // True: the display rounds the corners like the main window.
  std::optional<bool> ecken;
  // The main window's native handle.
  std::optional<std::uint64_t> app;
  // True: the display fades its light out before it hands back.
  std::optional<bool> schluss;
};

struct Optionen {
  // Called once on the interface thread: the written description, or none.
  std::function<void(const std::optional<std::filesystem::path>& pfad)> fertig;
  int frist_ms = 1500;
  Zusatz zusatz;
};

// Starts the job: true when it runs and `fertig` will be called exactly
// once, with the description's path, or with none once `frist_ms` ran out
// or the window went away. The job waits until the overlay's `weg` reaches
// 0.999 (bars and tips gone), photographs its `uebergabeRest` and lays it
// over a photograph of the window. False, and `fertig` is never called, when the
// overlay's window is missing or hidden, the overlay has no `uebergabeRest`
// or its `uebergabe` is not the boolean true.
bool schreiben(QQuickItem* overlay, const std::filesystem::path& ordner, Optionen optionen = {});

// A 32-bit uncompressed bottom-up BMP of the picture, opaque.
std::string bmp32(const QImage& bild);

// Milliseconds on the machine's monotonic counter, the same for every
// process; exact for any counter value.
std::int64_t tick();
// floor(zaehler * 1000 / frequenz) without overflow; none for a frequency
// not above 0.
std::optional<std::int64_t> _tick_aus(std::int64_t zaehler, std::int64_t frequenz);
// The Qt Quick window whose content holds `teil`, found through the window
// list; none when no window holds it (a content item holds not itself).
QQuickWindow* fenster_von(const QQuickItem* teil);
// (x, y, width, height, dpi) of the window area in physical pixels. This
// desktop reports no client area of its own, so the values come from Qt:
// its position times the scale factor (halves to even), `breite_px` and
// `hoehe_px`, and 96 times the scale factor.
std::array<int, 5> fenster_lage(QQuickWindow& fenster, int breite_px, int hoehe_px);

// The key/value lines of a description as texts, split at the first "=";
// lines without "=" are skipped, of repeated keys the last wins, nothing is
// trimmed. Empty for a file that is missing, unreadable or not UTF-8.
std::map<std::string, std::string> lesen(const std::filesystem::path& pfad);

// The values of the description's lines; the optional ones are written
// only as their conditions say.
struct ZeilenWerte {
  std::filesystem::path bild_pfad;
  std::array<double, 4> fenster{};
  std::array<double, 3> ring{};
  double ringzeit = 0;
  std::array<double, 4> satz{};
  std::optional<std::string> satz_text, satz_neustart;
  double satz_px = 0;
  std::string satz_farbe, grund;
  double dpi = 0;
  std::optional<double> ring_daza;
  std::optional<std::vector<double>> kreuz;
  std::optional<bool> ecken;
  std::optional<std::int64_t> app;
  std::optional<bool> schluss;
  std::optional<double> tick;
};

// The description's lines in file order, without line ends: the eleven
// required ones, then those of the optional values. Whole numbers are cut
// toward zero, `ringzeit` goes to the nearest millisecond (halves to even),
// texts become one line, colours lower case.
std::vector<std::string> zeilen(const ZeilenWerte& w);

// Any text as one line: every run of white space one blank, none at the
// ends.
std::string _wert(const std::string& text);

// Whole numbers without a decimal point, others with at most three decimals.
std::string _zahl(double wert);

}  // namespace quorvel::ui_qml::update_uebergabe
