#include "dictation/injection/injector/ablage_wache.h"

#include <fmt/core.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "dictation/injection/injector/protokoll_anschluss.h"
#include "dictation/triggers/zwischenablage/rueckgabe.h"
#include "platform/backend.h"
#include "platform/text_clipboard_formats.h"

namespace quorvel::injector {
namespace {

// What the last guard call on this thread found; the guard and whoever reads
// its findings run one after the other in the same delivery.
struct Stand {
  std::string grund;
  std::string klartext;
  std::optional<zwischenablage::Befund> befund;
};
thread_local Stand stand;

struct Eintrag {
  std::mutex mutex;
  AblageWache wache;
};

Eintrag& eintrag() {
  static Eintrag e;
  return e;
}

// The format report of a clipboard that has no Windows format list: the
// plain-text clipboard's own formats, plain text as CF_UNICODETEXT. A
// clipboard that cannot name its formats counts as unreadable.
zwischenablage::Befund befund_der_textablage() {
  auto ablage = platform::text_clipboard();
  auto* formate = dynamic_cast<platform::TextClipboardFormats*>(ablage.get());
  if (!formate) return {{}, false, false, "die Zwischenablage nennt ihre Formate nicht"};
  const auto namen = formate->formats();
  if (!namen.ok()) {
    return {{}, false, false, "die Formatliste war nicht lesbar (" + namen.error_text + ")"};
  }
  std::vector<std::string> fremde;
  std::copy_if(namen.value.begin(), namen.value.end(), std::back_inserter(fremde),
               [](const std::string& name) { return !platform::is_plain_text_format(name); });
  if (namen.value.empty()) return {{}, true, true, ""};
  if (fremde.empty()) return {{zwischenablage::CF_UNICODETEXT}, true, true, ""};
  std::string liste;
  for (const auto& name : fremde) liste += (liste.empty() ? "" : ", ") + name;
  return {{}, false, true, "in der Zwischenablage liegt nicht nur Text: " + liste};
}

}  // namespace

bool _clipboard_hat_nichttext() {
  stand = Stand{};
  zwischenablage::Befund befund;
  try {
    befund = zwischenablage::schnittstelle() ? zwischenablage::pruefen() : befund_der_textablage();
  } catch (const std::exception& e) {
    stand.grund = "ablage_besetzt";
    stand.klartext = fmt::format("die Zwischenablage war nicht zu pruefen ({})", e.what());
    return true;
  }
  stand.befund = befund;
  stand.klartext = befund.grund;
  if (!befund.lesbar) {
    stand.grund = "ablage_besetzt";
    return true;
  }
  if (befund.nur_text) return false;
  stand.grund = "bild_in_ablage";
  return true;
}

std::pair<bool, std::optional<zwischenablage::Befund>> _wache_und_befund() {
  stand.befund.reset();
  AblageWache ersatz;
  {
    auto& e = eintrag();
    std::lock_guard guard(e.mutex);
    ersatz = e.wache;
  }
  bool nein = true;
  try {
    nein = ersatz ? ersatz() : _clipboard_hat_nichttext();
  } catch (...) {
    nein = true;
  }
  return {nein, stand.befund};
}

std::string _ablage_grund() { return stand.grund; }
std::string _ablage_klartext() { return stand.klartext; }

std::string _ablage_ausweichgrund() { return stand.grund.empty() ? "bild_in_ablage" : stand.grund; }

void setze_ablage_wache(AblageWache wache) {
  auto& e = eintrag();
  std::lock_guard guard(e.mutex);
  e.wache = std::move(wache);
}

std::optional<zwischenablage::Schnappschuss> _ablage_sichern() {
  if (!zwischenablage::schreib_schnittstelle()) {
    protokoll_zeile(
        "weg=einfuegen: es gibt keinen Weg, die Zwischenablage zurueckzuschreiben (Test- oder "
        "Messlauf, kein Windows) - die fremden Formate bleiben unberuehrt");
    return std::nullopt;
  }
  zwischenablage::Schnappschuss schnapp;
  try {
    schnapp = zwischenablage::schnappschuss();
  } catch (const std::exception& e) {
    protokoll_zeile(fmt::format("weg=einfuegen: die Zwischenablage war nicht zu sichern ({})", e.what()));
    return std::nullopt;
  }
  if (!schnapp.vollstaendig) {
    protokoll_zeile(fmt::format(
        "weg=einfuegen: die Zwischenablage ist nicht verlustfrei zu sichern ({})", schnapp.grund));
    return std::nullopt;
  }
  protokoll_zeile(fmt::format(
      "weg=einfuegen: {} Format(e) / {} Byte der Zwischenablage gesichert, sie kommen nach dem "
      "Einfuegen vollstaendig zurueck ({})",
      schnapp.eintraege.size(), schnapp.bytes_gesamt(),
      stand.klartext.empty() ? "nicht nur Text" : stand.klartext));
  return schnapp;
}

}  // namespace quorvel::injector
