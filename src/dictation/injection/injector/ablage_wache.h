#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "dictation/triggers/zwischenablage/pruefen.h"
#include "dictation/triggers/zwischenablage/schnappschuss.h"

// May the injector write into the clipboard? Only where nothing but text
// lies (or nothing), or after a complete snapshot of every format. The whole
// format list decides, never the mere presence of text: a copy from a
// spreadsheet carries plain text beside its table.
namespace quorvel::injector {

// True means: do not write here. Where no Windows format list exists the
// plain-text clipboard's own formats decide (anything but plain text is more
// than text); one that cannot tell is left alone.
bool _clipboard_hat_nichttext();

// The guard's answer with the findings taken in this very call (none when a
// replacement guard collected none).
std::pair<bool, std::optional<zwischenablage::Befund>> _wache_und_befund();

// The reason of the last guard call on this thread: "", "ablage_besetzt" or
// "bild_in_ablage", and its plain-language text for the log.
std::string _ablage_grund();
std::string _ablage_klartext();
// The reason for leaving the paste path: _ablage_grund, else "bild_in_ablage".
std::string _ablage_ausweichgrund();

// The guard's replaceable entry (empty: _clipboard_hat_nichttext).
using AblageWache = std::function<bool()>;
void setze_ablage_wache(AblageWache wache);

// A complete snapshot before a paste over more than text, or none (do not
// write here), the reason in the log either way.
std::optional<zwischenablage::Schnappschuss> _ablage_sichern();

}  // namespace quorvel::injector
