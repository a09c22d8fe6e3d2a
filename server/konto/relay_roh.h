#pragma once

// What the relay's raw paths share (the phone-notes boxes and the notes
// cloud that rides on them): answers, bodies, storage failures and the
// box key check. Only for the path files that talk to httplib directly.

#include <httplib.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "konto/dienst_intern.h"

namespace quorvel::konto::relay {

void antworten(httplib::Response& res, const Antwort& a);
// A storage failure is answered 503 and changes nothing, as on every path.
void sicher(httplib::Response& res, const std::function<void()>& arbeit);
// The body up to `max` bytes; 413 or 400 when it is larger or broken.
std::variant<std::string, Antwort> koerper(const httplib::ContentReader& lesen, size_t max,
                                           const httplib::Response& res);
// The lower-case canonical UUID form (8-4-4-4-12 hexadecimal digits), the
// one form of every id that goes into a path or a key here.
bool ist_uuid_form(std::string_view id);
std::string bearer(const httplib::Request& req);
// The box of `pc_id` whose key the request's bearer header carries. A
// missing box and a wrong key are answered alike with 401: the relay no
// longer knows this PC.
std::variant<speicher::HandyBox, Antwort> pc_box(Kontext& k, const httplib::Request& req, const std::string& pc_id);

// The handlers the raw paths register, each behind `sicher`. A path without
// a body still reads what came (up to `max`), so the connection stays clean
// for the next request.
using Einfach = void (*)(Kontext&, const httplib::Request&, httplib::Response&);
using MitKoerper = void (*)(Kontext&, const httplib::Request&, httplib::Response&, const httplib::ContentReader&);
httplib::Server::Handler einfach(Kontext& k, Einfach f);
httplib::Server::HandlerWithContentReader mit_koerper(Kontext& k, MitKoerper f);
httplib::Server::HandlerWithContentReader ohne_koerper(Kontext& k, Einfach f, size_t max);

}  // namespace quorvel::konto::relay
