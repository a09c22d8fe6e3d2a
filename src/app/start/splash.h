#pragma once

#include <filesystem>

#include "app/anlauf/splash.h"

class QApplication;

// The start splash as the start sequence drives it: the same step calls
// move the native start window's mark (41 + 59 x fraction). The splash
// itself is the start program's (app/anlauf), which usually shows it before
// this module is loaded.
namespace quorvel::start {

using anlauf::Splash;

// The picture's place: <program folder>/assets/quorvel_splash.gif.
std::filesystem::path splash_bild();

// The shown splash, or null (no picture, or any failure).
Splash* start_splash(QApplication& app, const std::filesystem::path& gif_pfad = splash_bild()) noexcept;
void splash_step(QApplication& app, Splash* splash, double frac, int hold_ms = 0) noexcept;
void close_splash(Splash* splash, bool fenster_steht = false) noexcept;

}  // namespace quorvel::start
