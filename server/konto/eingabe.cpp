#include "konto/eingabe.h"

#include <limits>

namespace quorvel::konto::eingabe {

namespace {

struct ZuTief {};

bool hat_steuerzeichen(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

}  // namespace

std::variant<nlohmann::json, Fehler> koerper(std::string_view text, size_t max) {
  if (text.size() > max) return Fehler{413, "too_much_data"};
  if (text.empty()) return nlohmann::json::object();
  nlohmann::json j;
  try {
    // The parser checks UTF-8 inside strings; the callback stops a body
    // nested so deep that walking it would cost the service its stack.
    j = nlohmann::json::parse(text, [](int tiefe, nlohmann::json::parse_event_t, nlohmann::json&) {
      if (tiefe > MAX_TIEFE) throw ZuTief{};
      return true;
    });
  } catch (const ZuTief&) {
    return Fehler{400, "bad_data"};
  } catch (const nlohmann::json::exception&) {
    return Fehler{400, "bad_data"};
  }
  if (!j.is_object()) return Fehler{400, "bad_data"};
  return j;
}

std::optional<std::string> text(const nlohmann::json& body, std::string_view name, size_t max) {
  auto it = body.find(name);
  if (it == body.end() || it->is_null()) return std::string();
  if (!it->is_string()) return std::nullopt;
  const auto& s = it->get_ref<const std::string&>();
  if (s.size() > max || hat_steuerzeichen(s)) return std::nullopt;
  return s;
}

std::string getrimmt(std::string_view text) {
  const auto anfang = text.find_first_not_of(" \t\r\n");
  if (anfang == std::string_view::npos) return {};
  const auto ende = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(anfang, ende - anfang + 1));
}

bool ist_adresse(std::string_view email) {
  if (email.size() > 254 || hat_steuerzeichen(email)) return false;
  const auto at = email.find('@');
  if (at == std::string_view::npos || at == 0 || at + 1 >= email.size()) return false;
  if (email.find('@', at + 1) != std::string_view::npos) return false;
  return email.find_first_of(" <>\"\\,;") == std::string_view::npos;
}

std::string normiert(std::string_view email) {
  std::string out(email);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::optional<bool> wahr(const nlohmann::json& body, std::string_view name) {
  auto it = body.find(name);
  if (it == body.end() || it->is_null()) return false;
  if (!it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

bool ganzzahl(const nlohmann::json& body, std::string_view name, std::optional<int64_t>& wert) {
  const auto it = body.find(name);
  if (it == body.end() || it->is_null()) return true;
  if (!it->is_number_integer()) return false;
  if (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    return false;
  wert = it->get<int64_t>();
  return true;
}

}  // namespace quorvel::konto::eingabe
