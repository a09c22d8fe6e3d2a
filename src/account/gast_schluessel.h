#pragma once

#include <filesystem>
#include <string>

// The guest device key: 64 lower-case hex digits that name this PC to the
// account server for a start without an account, the same across restarts,
// reinstallations and the loss of its file. Derived once from the first
// identity source the PC offers, kept protected in geraet.bin beside
// account.bin, and served from memory for the rest of the run.
namespace quorvel::account {

// The key; never empty, never raises.
std::string geraete_schluessel() noexcept;

// One value below HKEY_LOCAL_MACHINE (64-bit view): bytes as lower-case hex,
// text trimmed; the empty text on any failure.
std::string _lies_hklm(const std::string& pfad, const std::string& wert) noexcept;
// geraet.bin in the folder of account.bin.
std::filesystem::path _geraet_pfad();
// The stored key, or the empty text when there is no usable one.
std::string _geraet_lesen() noexcept;
// Stores the key protected; without protection nothing is written.
void _geraet_merken(const std::string& wert) noexcept;

// Test seam: forgets the key remembered in this run.
void _geraete_schluessel_vergessen();

}  // namespace quorvel::account
