#include "watch/dictation_feedback.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "account/account.h"
#include "account/anfragen.h"
#include "account/frische.h"
#include "account/konto_stand.h"
#include "account/token_pruefung.h"
#include "core/crypto_store.h"
#include "core/crypto_store_intern.h"
#include "core/json_text.h"
#include "core/text/utf.h"
#include "watch/umschlag.h"

namespace quorvel::dictation_feedback {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t ANTWORT_HOECHSTENS = 4096;

bool wortzeichen(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool schluesselzeichen(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; }

std::string klein(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// How many characters of `text` from `i` on are of `art`.
template <class Art>
std::size_t lauf(const std::string& text, std::size_t i, Art art) {
  std::size_t n = 0;
  while (i + n < text.size() && art(text[i + n])) ++n;
  return n;
}

bool am_wortanfang(const std::string& text, std::size_t i) { return i == 0 || !wortzeichen(text[i - 1]); }

std::string erste(const std::string& s, std::size_t n) {
  std::u32string t = text::from_utf8(s);
  if (t.size() > n) t.resize(n);
  return text::to_utf8(t);
}

void pruefen(const std::function<bool()>& still_valid) {
  bool ok = false;
  try {
    ok = still_valid && still_valid();
  } catch (...) {
    ok = false;
  }
  if (!ok) throw ReportError("account");
}

}  // namespace

bool _geheim(const std::string& roh) {
  const std::string text = klein(roh);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!am_wortanfang(text, i)) continue;
    // Groq's and the shared hyphenated provider key prefixes.
    for (std::string_view praefix : {std::string_view("gsk_"), std::string_view("sk-")}) {
      if (text.compare(i, praefix.size(), praefix) == 0 && lauf(text, i + praefix.size(), schluesselzeichen) >= 12)
        return true;
    }
    if (text.compare(i, 6, "bearer") == 0) {
      const std::size_t blank = lauf(text, i + 6, [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
      if (blank > 0 && lauf(text, i + 6 + blank, [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
          }) >= 12)
        return true;
    }
    // A compact JSON Web Token: "eyJ" (the encoding of `{"`), then three
    // dot-separated base64url groups.
    if (text.compare(i, 3, "eyj") == 0) {
      std::size_t j = i + 3;
      const std::size_t a = lauf(text, j, schluesselzeichen);
      if (a == 0) continue;
      j += a;
      bool jwt = true;
      for (int teil = 0; teil < 2 && jwt; ++teil) {
        if (j >= text.size() || text[j] != '.') {
          jwt = false;
          break;
        }
        const std::size_t b = lauf(text, j + 1, schluesselzeichen);
        if (b == 0) jwt = false;
        j += 1 + b;
      }
      if (jwt) return true;
    }
  }
  return false;
}

std::string report_text(const std::string& original, const std::string& result, const std::string& rating,
                        const std::string& comment, const Felder& felder) {
  const bool leer = std::all_of(original.begin(), original.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
  if ((rating != "good" && rating != "bad") || leer) throw ReportError("invalid");
  for (const std::string* t : {&original, &result, &comment, &felder.status, &felder.model, &felder.provider})
    if (_geheim(*t)) throw ReportError("secret");
  std::string text = "[Quorvel-Diktatbewertung v1]\n";
  text += "Bewertung: " + std::string(rating == "good" ? "Gut" : "Nicht gut") + "\n";
  text += "Status: " + erste(felder.status, 64) + "\n";
  text += "Anbieter: " + erste(felder.provider, 64) + "\n";
  text += "Modell: " + erste(felder.model, 128) + "\n";
  text += "\nVORHER (erkannter Text):\n" + original + "\n";
  text += "\nNACHHER (Ergebnis, ggf. nur teilweise eingefügt):\n" +
          (result.empty() ? std::string("[Kein Ergebnis verfügbar]") : result) + "\n";
  text += "\nKOMMENTAR:\n" + comment;
  if (text.size() > MAX_REPORT_BYTES) throw ReportError("too_long");
  return text;
}

void send_report(const std::string& text, const std::string& owner, const Versand& v) {
  pruefen(v.still_valid);
  auto st = account::ensure_fresh(account::load_state_strict());
  pruefen(v.still_valid);
  if (!st || !st->is_logged_in() || account::account_key(st->email) != owner) throw ReportError("account");
  const std::string token = st->access_token;
  std::string subject;
  if (!token.empty()) {
    const Json p = account::_verify_access_sig(token);
    if (p.is_object() && p.contains("sub") && p["sub"].is_string()) subject = p["sub"].get<std::string>();
  }
  if (token.empty() || subject.empty()) throw ReportError("account");
  const std::string schluessel = v.mailbox_key ? v.mailbox_key() : std::string();
  pruefen(v.still_valid);
  if (schluessel.empty()) throw ReportError("unavailable");
  const auto jetzt =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  const Json inhalt{{"text", text}, {"email", ""}, {"version", v.version}, {"sprache", v.language}, {"gesendet_at", jetzt}};
  const auto zu = umschlag::versiegle(inhalt, schluessel, subject, v.request_id);
  const Json body{{"u", subject}, {"m", v.request_id}, {"teile", Json::array({crypto_store::intern::base64(crypto_store::Bytes(zu.begin(), zu.end()))})}};
  http::Anfrage anfrage;
  anfrage.methode = "POST";
  anfrage.url = account::_basis() + "/feedback";
  anfrage.kopf = {{"Content-Type", "application/json"},
                  {"User-Agent", "Quorvel-Desktop"},
                  {"Authorization", "Bearer " + token}};
  anfrage.body = json_text::dump(body);
  anfrage.frist_s = 8.0;
  pruefen(v.still_valid);
  const http::Antwort antwort = v.opener ? v.opener(anfrage) : http::senden(anfrage);
  // A redirect is refused like an error status; only 200 counts.
  if (antwort.status < 200 || antwort.status > 299)
    throw http::HttpFehler(antwort.status, "HTTP " + std::to_string(antwort.status));
  if (antwort.status != 200) throw ReportError("network");
  (void)antwort.body.substr(0, ANTWORT_HOECHSTENS);
}

}  // namespace quorvel::dictation_feedback
