#pragma once

#include <string>
#include <string_view>

#include "ui/widgets/flachfenster.h"

// The window shown when the QML main interface cannot be loaded. There is no
// reduced second interface: the window says so plainly, offers a restart,
// support and the logs, and the program ends after it.
namespace quorvel::ui::fehlerfenster {

inline constexpr std::size_t MAX_GRUND_ZEICHEN = 600;

// Trimmed; past `grenze` characters cut, trailing blanks dropped, " ..."
// appended, so a long error cannot push the buttons off the screen.
std::string kuerze(std::string_view text, std::size_t grenze = MAX_GRUND_ZEICHEN);

class Fehlerfenster : public flachfenster::FlachesFenster {
  Q_OBJECT

 public:
  explicit Fehlerfenster(const std::string& grund = {}, QWidget* parent = nullptr);

  bool neustart_gewuenscht = false;
};

// Starts this program again as a new process; a refused start is logged only.
void starte_neu();

// Modal; true when the user chose the restart (it was attempted after the
// window closed).
bool zeige(const std::string& grund = {});

}  // namespace quorvel::ui::fehlerfenster
