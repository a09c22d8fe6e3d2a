#pragma once

#include <optional>
#include <string>

#include "dictation/injection/injector/zwischenablage_rueckweg.h"

// The hand-back of a complete snapshot, for a clipboard that held more than
// text: every format comes back byte for byte 1.5 s after the order. The
// snapshot travels with its order and the newest order wins; without a
// reliable sentinel the format list tells whether the user copied meanwhile.
namespace quorvel::injector {

// With a snapshot: orders its hand-back and cancels a pending text hand-back
// (the snapshot holds all of it). Without one: only cancels a pending
// snapshot hand-back. Returns at once.
void _ganze_ablage_zurueckgeben(SchnappTeil schnapp,
                                const std::optional<std::string>& unser = std::nullopt);

// The patient write of a snapshot: true when it is back or a newer order
// took over, false when it was not written within the patience.
bool _schnapp_zuruecklegen(const zwischenablage::Schnappschuss& schnapp);

// Has the user copied something since `schnapp` was taken, judged from a
// fresh snapshot; without a reliable answer, no.
bool _fremde_kopie_liegt_drin(const zwischenablage::Schnappschuss& schnapp);

// Does the snapshot's Unicode text hold one of the injector's own texts.
bool _ist_unser_schnapp(const zwischenablage::Schnappschuss& jetzt);

}  // namespace quorvel::injector
