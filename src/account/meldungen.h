#pragma once

#include <nlohmann/json.hpp>

#include <exception>
#include <string>
#include <string_view>

#include "account/haken.h"

// The account client's words: user sentences for keys and server answers,
// and its lines in the program log, which never carry tokens, e-mail
// addresses or device names.
namespace quorvel::account {

// The catalogue's sentence for `key`, else the German fallback (filled when
// it can be), else the key itself, or the empty text with
// `leer_wenn_fehlt`. Never raises.
std::string _t(std::string_view key, bool leer_wenn_fehlt = false, const haken::Platzhalter& werte = {});

// The sentence of a success answer: "konto.ok." + its code when that has
// one, else `schluessel`'s.
std::string _servertext(const nlohmann::ordered_json& body, std::string_view schluessel);

// The sentence of an error answer: its slug's, else an older server's plain
// text, else `fallback_key`'s.
std::string _err(const nlohmann::ordered_json& body, std::string_view fallback_key);

// Appends "[----] konto: " + `text` as one line to quorvel.log. Never raises.
void _log(std::string_view text) noexcept;

// A stable name of the failure's kind for a log line.
std::string fehlerart(const std::exception& e);
std::string fehlerart(const std::exception_ptr& e);

}  // namespace quorvel::account
