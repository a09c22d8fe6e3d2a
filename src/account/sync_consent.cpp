#include "account/sync_consent.h"

namespace quorvel::account::sync_consent {

const std::string NOTICE_DE =
    "Ich möchte Verlauf, Papierkorb, Wörterbuch und Nutzungsstatistik über mein Konto zwischen Geräten "
    "synchronisieren. Dabei werden auch bereits lokal gespeicherte Texte und Wörter an Quorvels Cloud bei "
    "Cloudflare übertragen. Audioaufnahmen werden dafür nicht hochgeladen. Die Übertragung ist per TLS und die "
    "Speicherung serverseitig verschlüsselt, nicht Ende-zu-Ende. Der Betreiber kann Inhalte entschlüsseln. Die "
    "Synchronisierung ist freiwillig; lokales Diktieren funktioniert ohne sie. Ich kann sie hier jederzeit für mein "
    "Konto ausschalten. Das stoppt weitere Synchronisierung, löscht aber bereits gespeicherte Cloud-Daten nicht "
    "automatisch. Zur Löschung kann ich mein Konto in der Kontoverwaltung löschen.";
const std::string NOTICE_EN =
    "I want to sync history, trash, dictionary and usage statistics between devices through my account. This also "
    "uploads previously stored local text and words to Quorvel's cloud at Cloudflare. Audio recordings are not "
    "uploaded for this purpose. Transfer uses TLS and storage is encrypted on the server, not end-to-end. The "
    "operator can decrypt the content. Sync is optional; local dictation works without it. I can turn it off here "
    "for my account at any time. This stops further sync but does not automatically delete cloud data already "
    "stored. I can delete my account in account settings to remove it.";

bool allowed(const AccountState*) noexcept { return false; }
bool available(const AccountState*) noexcept { return false; }
bool abschaltbar(const AccountState*) noexcept { return false; }
bool legacy_archive_available(const AccountState*) noexcept { return false; }

std::optional<Auswahl> choice_snapshot() noexcept { return std::nullopt; }

Ergebnis refresh() noexcept { return Ergebnis{.ok = true, .error = {}, .netz = false, .pending = false, .unavailable = true}; }

Ergebnis update(bool, const std::string&, const std::string&, const std::optional<Auswahl>&, bool) noexcept {
  return Ergebnis{.ok = false, .error = {}, .netz = false, .pending = false, .unavailable = true};
}

}  // namespace quorvel::account::sync_consent
