#include "notes/sprachnotizen/groq/anmeldeinformationen.h"

#include <cstdint>
#include <vector>

#include "core/text/utf.h"
#include "platform/anmeldedaten.h"

namespace quorvel::sprachnotizen::groq {

namespace cred = platform::cred;

namespace {

constexpr const char* NICHT_VERFUEGBAR = "Anmeldeinformationen nicht verfügbar";

std::u16string breit(std::string_view s) { return text::to_utf16(text::from_utf8(s)); }

bool utf8_gueltig(std::string_view b) {
  for (std::size_t i = 0; i < b.size();) {
    const text::Utf8Step s = text::utf8_step(b, i);
    if (!s.valid) return false;
    i += s.length;
  }
  return true;
}

// Strict UTF-16LE: an unpaired surrogate fails the whole text.
bool utf16_lesen(std::string_view b, std::string& aus) {
  std::u16string einheiten;
  einheiten.reserve(b.size() / 2);
  for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
    einheiten.push_back(static_cast<char16_t>(static_cast<unsigned char>(b[i]) |
                                              (static_cast<unsigned char>(b[i + 1]) << 8)));
  }
  for (std::size_t i = 0; i < einheiten.size(); ++i) {
    const char16_t c = einheiten[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= einheiten.size() || einheiten[i + 1] < 0xDC00 || einheiten[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  aus = text::to_utf8(text::from_utf16(einheiten));
  return true;
}

}  // namespace

std::string blob_text(std::string_view bytes) {
  std::string aus;
  if (bytes.size() % 2 == 0) {
    if (utf16_lesen(bytes, aus)) return aus;
  } else if (utf8_gueltig(bytes)) {
    return std::string(bytes);
  }
  return text::to_utf8(text::from_utf8(bytes));
}

AnmeldeinformationenSpeicher::AnmeldeinformationenSpeicher(std::string_view dienst, std::string_view konto)
    : ziel_(std::string(konto) + "." + std::string(dienst)), konto_(konto) {}

GeheimnisPtr AnmeldeinformationenSpeicher::lesen() {
  const auto api = cred::bind();
  if (!api) throw SpeicherFehler(NICHT_VERFUEGBAR);
  const auto r = api->read(breit(ziel_), cred::CRED_TYPE_GENERIC, 0);
  if (!r.ok()) {
    if (r.last_error == cred::ERROR_NOT_FOUND) return nullptr;
    throw SpeicherFehler("Schlüssel konnte nicht aus den Anmeldeinformationen gelesen werden");
  }
  std::string bytes(reinterpret_cast<const char*>(r.value.blob.data()), r.value.blob.size());
  std::string wert = blob_text(bytes);
  GeheimnisPtr g;
  try {
    g = std::make_shared<const Geheimnis>(wert);
  } catch (const UngueltigerSchluessel&) {
    g = nullptr;
  }
  volatile char* p = wert.data();
  for (std::size_t i = 0; i < wert.size(); ++i) p[i] = 0;
  volatile char* q = bytes.data();
  for (std::size_t i = 0; i < bytes.size(); ++i) q[i] = 0;
  return g;
}

void AnmeldeinformationenSpeicher::speichern(GeheimnisPtr g) {
  constexpr const char* GESCHEITERT = "Schlüssel konnte nicht in den Anmeldeinformationen gespeichert werden";
  const auto api = cred::bind();
  if (!api || !g) throw SpeicherFehler(GESCHEITERT);
  cred::Credential c;
  c.flags = 0;
  c.type = cred::CRED_TYPE_GENERIC;
  c.target_name = breit(ziel_);
  c.persist = cred::CRED_PERSIST_ENTERPRISE;
  c.user_name = breit(konto_);
  const std::u16string einheiten = breit(g->offen());
  c.blob.reserve(einheiten.size() * 2);
  for (char16_t e : einheiten) {
    c.blob.push_back(static_cast<std::uint8_t>(e & 0xFF));
    c.blob.push_back(static_cast<std::uint8_t>(e >> 8));
  }
  const auto r = api->write(c, 0);
  for (auto& b : c.blob) *static_cast<volatile std::uint8_t*>(&b) = 0;
  if (!r.ok()) throw SpeicherFehler(GESCHEITERT);
}

void AnmeldeinformationenSpeicher::loeschen() {
  const auto api = cred::bind();
  if (!api) throw SpeicherFehler(NICHT_VERFUEGBAR);
  const auto r = api->remove(breit(ziel_), cred::CRED_TYPE_GENERIC, 0);
  if (!r.ok() && r.last_error != cred::ERROR_NOT_FOUND) throw SpeicherFehler("Schlüssel konnte nicht gelöscht werden");
}

}  // namespace quorvel::sprachnotizen::groq
