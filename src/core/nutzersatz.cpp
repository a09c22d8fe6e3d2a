#include "core/nutzersatz.h"

#include "core/json_text.h"

#include <optional>

namespace quorvel::nutzersatz {
namespace {

bool ist_name(std::string_view name) {
  if (name.empty()) return false;
  const auto buchstabe = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
  };
  if (!buchstabe(name.front())) return false;  // "{0}" is positional
  for (char c : name) {
    if (!buchstabe(c) && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

const Wert* finde(const Werte& werte, std::string_view name) {
  for (const auto& [n, w] : werte) {
    if (n == name) return &w;
  }
  return nullptr;
}

std::optional<std::string> gefuellt(std::string_view vorlage, const Werte& werte) {
  std::string aus;
  for (std::size_t i = 0; i < vorlage.size(); ++i) {
    const char c = vorlage[i];
    if (c == '}') {
      if (i + 1 < vorlage.size() && vorlage[i + 1] == '}') {
        aus += '}';
        ++i;
        continue;
      }
      return std::nullopt;
    }
    if (c != '{') {
      aus += c;
      continue;
    }
    if (i + 1 < vorlage.size() && vorlage[i + 1] == '{') {
      aus += '{';
      ++i;
      continue;
    }
    const auto ende = vorlage.find('}', i + 1);
    if (ende == std::string_view::npos) return std::nullopt;
    const auto name = vorlage.substr(i + 1, ende - i - 1);
    if (!ist_name(name)) return std::nullopt;
    const Wert* wert = finde(werte, name);
    if (!wert) return std::nullopt;
    aus += als_text(*wert);
    i = ende;
  }
  return aus;
}

}  // namespace

std::string als_text(const Wert& wert) {
  if (const auto* s = std::get_if<std::string>(&wert)) return *s;
  if (const auto* n = std::get_if<std::int64_t>(&wert)) return std::to_string(*n);
  if (const auto* d = std::get_if<double>(&wert)) return json_text::format_double(*d);
  const auto& t = std::get<std::shared_ptr<const T>>(wert);
  return t ? t->text() : std::string();
}

T::T(std::string key, std::string deutsch, Werte werte) : k_(std::move(key)), p_(std::move(werte)) {
  if (p_.empty()) {
    text_ = std::move(deutsch);
    return;
  }
  auto voll = gefuellt(deutsch, p_);
  text_ = voll ? std::move(*voll) : std::move(deutsch);
}

nlohmann::ordered_json als_dict(const T& s) {
  nlohmann::ordered_json p = nlohmann::ordered_json::object();
  if (s.k().empty()) return {{"k", ""}, {"p", p}};
  for (const auto& [name, wert] : s.p()) {
    const auto* innen = std::get_if<std::shared_ptr<const T>>(&wert);
    if (innen && *innen && !(*innen)->k().empty()) {
      p[name] = "@" + (*innen)->k();
    } else {
      p[name] = als_text(wert);
    }
  }
  return {{"k", s.k()}, {"p", p}};
}

}  // namespace quorvel::nutzersatz
