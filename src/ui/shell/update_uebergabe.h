#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QImage;
class QQuickItem;

// The picture of the window and its description that the native update
// display shows in the program's place while the program ends for an
// update. The description goes last and in one step: once it exists, the
// picture beside it is complete. Interface thread only.
namespace quorvel::ui_qml::update_uebergabe {

inline constexpr std::string_view BILD_NAME = "uebergabe.bmp";
inline constexpr std::string_view DATEN_NAME = "uebergabe.txt";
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
// or the window went away. False, and `fertig` is never called, when the
// overlay's window is missing or hidden, the overlay has no `uebergabeRest`
// or its `uebergabe` is not the boolean true.
bool schreiben(QQuickItem* overlay, const std::filesystem::path& ordner, Optionen optionen = {});

// A 32-bit uncompressed bottom-up BMP of the picture, opaque.
std::string bmp32(const QImage& bild);

// Whole numbers without a decimal point, others with at most three decimals.
std::string _zahl(double wert);

}  // namespace quorvel::ui_qml::update_uebergabe
