#include "sessions/qt/ausgaenge_windows.h"

#include "audio/winaudio/com.h"
#include "audio/winaudio/geraete.h"

namespace quorvel::ui_qml::sitzung_steuerung {

std::vector<Ausgang> ausgaenge_windows() {
  // COM for this call only; a thread whose apartment Qt set up keeps it.
  ton_daza::Apartment apartment;
  auto en = ton_daza::enumerator();
  std::vector<Ausgang> aus;
  if (!en) return aus;
  std::string standard_id;
  if (auto standard = ton_daza::standard_geraet(en.get())) standard_id = ton_daza::geraet_id(standard.get());
  for (auto& dev : ton_daza::alle_geraete(en.get())) {
    Ausgang a;
    a.id = ton_daza::geraet_id(dev.get());
    a.name = ton_daza::geraet_name(dev.get());
    a.standard = !a.id.empty() && a.id == standard_id;
    aus.push_back(std::move(a));
  }
  return aus;
}

}  // namespace quorvel::ui_qml::sitzung_steuerung
