#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "roh_server.h"

// A small WebDAV server on 127.0.0.1 for the cloud mailboxes (the library
// server refuses PROPFIND and MKCOL): files and folders in memory under
// their addresses as the client sent them, Basic authorization checked, and
// a hook that answers any request itself (a status, a cut body, silence).
namespace quorvel::testing {

class WebdavFake {
 public:
  struct Anfrage {
    std::string methode;
    std::string pfad;
    std::map<std::string, std::string> kopf;  // lower-cased names
    std::string body;
  };
  // Answers the request itself when it gives a text (the whole answer) or
  // writes through the sender and gives "".
  using Eingriff = std::function<std::optional<std::string>(const Anfrage&, const RohServer::Sender&)>;

  explicit WebdavFake(std::string auth) : auth_(std::move(auth)), server_([this](const std::string& a, const RohServer::Sender& s) { bedienen(a, s); }) {}

  std::string url() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }
  // Folders end in "/".
  void lege(const std::string& pfad, std::optional<std::string> inhalt = std::nullopt) {
    std::lock_guard l(m_);
    baum_[pfad] = std::move(inhalt);
  }
  bool da(const std::string& pfad) {
    std::lock_guard l(m_);
    return baum_.count(pfad) > 0;
  }
  void eingriff(Eingriff e) {
    std::lock_guard l(m_);
    eingriff_ = std::move(e);
  }
  std::vector<Anfrage> anfragen() {
    std::lock_guard l(m_);
    return anfragen_;
  }

 private:
  static Anfrage zerlegen(const std::string& roh) {
    Anfrage a;
    const auto kopf_ende = roh.find("\r\n\r\n");
    const std::string kopf = roh.substr(0, kopf_ende);
    a.body = kopf_ende == std::string::npos ? "" : roh.substr(kopf_ende + 4);
    const auto zeile_ende = kopf.find("\r\n");
    const std::string erste = kopf.substr(0, zeile_ende);
    a.methode = erste.substr(0, erste.find(' '));
    a.pfad = erste.substr(a.methode.size() + 1, erste.rfind(' ') - a.methode.size() - 1);
    for (std::size_t pos = zeile_ende; pos != std::string::npos && pos < kopf.size();) {
      const auto naechste = kopf.find("\r\n", pos + 2);
      const std::string z = kopf.substr(pos + 2, naechste == std::string::npos ? std::string::npos : naechste - pos - 2);
      const auto doppel = z.find(':');
      if (doppel != std::string::npos) {
        std::string name = z.substr(0, doppel);
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        a.kopf[name] = z.substr(z.find_first_not_of(' ', doppel + 1) == std::string::npos ? z.size() : z.find_first_not_of(' ', doppel + 1));
      }
      pos = naechste;
    }
    return a;
  }

  std::string eintrag(const std::string& pfad, const std::optional<std::string>& inhalt) {
    if (!inhalt)
      return "<d:response><d:href>" + pfad + "</d:href><d:propstat><d:prop><d:resourcetype><d:collection/>"
             "</d:resourcetype></d:prop></d:propstat></d:response>";
    return "<d:response><d:href>" + pfad + "</d:href><d:propstat><d:prop><d:getcontentlength>" +
           std::to_string(inhalt->size()) + "</d:getcontentlength><d:resourcetype/></d:prop></d:propstat></d:response>";
  }

  std::string antworten(const Anfrage& a) {
    if (a.kopf.count("authorization") == 0 || a.kopf.at("authorization") != auth_) return RohServer::antwort(401, "");
    const std::string eltern = a.pfad.substr(0, a.pfad.rfind('/', a.pfad.size() - 2) + 1);
    if (a.methode == "PROPFIND") {
      if (!baum_.count(a.pfad)) return RohServer::antwort(404, "");
      std::string xml = R"(<?xml version="1.0"?><d:multistatus xmlns:d="DAV:">)" + eintrag(a.pfad, baum_[a.pfad]);
      if (a.kopf.count("depth") && a.kopf.at("depth") == "1")
        for (const auto& [p, inhalt] : baum_) {
          if (p != a.pfad && p.rfind(a.pfad, 0) == 0 && p.find('/', a.pfad.size()) >= p.size() - 1)
            xml += eintrag(p, inhalt);
        }
      return RohServer::antwort(207, xml + "</d:multistatus>", "Content-Type: application/xml\r\n");
    }
    if (a.methode == "GET") {
      const auto it = baum_.find(a.pfad);
      if (it == baum_.end() || !it->second) return RohServer::antwort(404, "");
      return RohServer::antwort(200, *it->second);
    }
    if (a.methode == "DELETE") return RohServer::antwort(baum_.erase(a.pfad) ? 204 : 404, "");
    if (a.methode == "PUT") {
      if (!baum_.count(eltern)) return RohServer::antwort(409, "");
      const bool neu = !baum_.count(a.pfad);
      baum_[a.pfad] = a.body;
      return RohServer::antwort(neu ? 201 : 204, "");
    }
    if (a.methode == "MKCOL") {
      if (baum_.count(a.pfad)) return RohServer::antwort(405, "");
      if (!baum_.count(eltern)) return RohServer::antwort(409, "");
      baum_[a.pfad] = std::nullopt;
      return RohServer::antwort(201, "");
    }
    return RohServer::antwort(405, "");
  }

  void bedienen(const std::string& roh, const RohServer::Sender& s) {
    const Anfrage a = zerlegen(roh);
    Eingriff e;
    {
      std::lock_guard l(m_);
      anfragen_.push_back(a);
      e = eingriff_;
    }
    if (e) {
      if (auto antwort = e(a, s)) {
        if (!antwort->empty()) s.schreibe(*antwort);
        return;
      }
    }
    std::string antwort;
    {
      std::lock_guard l(m_);
      antwort = antworten(a);
    }
    s.schreibe(antwort);
  }

  std::string auth_;
  std::mutex m_;
  std::map<std::string, std::optional<std::string>> baum_;
  std::vector<Anfrage> anfragen_;
  Eingriff eingriff_;
  RohServer server_;
};

}  // namespace quorvel::testing
