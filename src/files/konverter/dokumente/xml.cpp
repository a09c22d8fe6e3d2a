#include "files/konverter/dokumente/xml.h"

#include "files/konverter/dokumente/dokumente.h"
#include "files/konverter/fehler.h"

#include <expat.h>
#include <zip.h>

#include <cerrno>

namespace quorvel::konverter::dokumente {
namespace {

constexpr char TRENNER = '\x01';

std::string expandiert(const XML_Char* roh) {
  const std::string s(roh);
  const auto t = s.find(TRENNER);
  if (t == std::string::npos) return s;
  return "{" + s.substr(0, t) + "}" + s.substr(t + 1);
}

// The handlers run inside expat: they catch everything, note it and stop
// the parser, so no exception crosses C code.
struct Aufbau {
  XML_Parser parser;
  XmlBaum baum;
  std::int32_t aktuell = -1;
  std::string fehler;

  void halt(std::string warum) {
    if (fehler.empty()) fehler = std::move(warum);
    XML_StopParser(parser, XML_FALSE);
  }
};

void XMLCALL anfang(void* d, const XML_Char* name, const XML_Char** attr) {
  auto* a = static_cast<Aufbau*>(d);
  try {
    XmlElement e;
    e.name = *a->baum.namen.insert(expandiert(name)).first;
    for (int i = 0; attr[i]; i += 2) e.attribute.emplace_back(*a->baum.namen.insert(expandiert(attr[i])).first, attr[i + 1]);
    e.eltern = a->aktuell;
    const auto idx = static_cast<std::int32_t>(a->baum.elemente.size());
    a->baum.elemente.push_back(std::move(e));
    if (a->aktuell >= 0) a->baum.elemente[static_cast<std::size_t>(a->aktuell)].kinder.push_back(idx);
    a->aktuell = idx;
  } catch (...) {
    a->halt("out of memory");
  }
}

void XMLCALL ende(void* d, const XML_Char*) {
  auto* a = static_cast<Aufbau*>(d);
  if (a->aktuell >= 0) a->aktuell = a->baum.elemente[static_cast<std::size_t>(a->aktuell)].eltern;
}

void XMLCALL zeichen(void* d, const XML_Char* s, int n) {
  auto* a = static_cast<Aufbau*>(d);
  if (a->aktuell < 0) return;
  try {
    a->baum.elemente[static_cast<std::size_t>(a->aktuell)].text.append(s, static_cast<std::size_t>(n));
  } catch (...) {
    a->halt("out of memory");
  }
}

void XMLCALL doctype(void* d, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  static_cast<Aufbau*>(d)->halt("DOCTYPE refused");
}

void XMLCALL entitaet(void* d, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                      const XML_Char*, const XML_Char*) {
  static_cast<Aufbau*>(d)->halt("entity declaration refused");
}

}  // namespace

std::string XmlBaum::attr(std::int32_t i, std::string_view name, std::string_view standard) const {
  for (const auto& [k, v] : (*this)[i].attribute) {
    if (k == name) return v;
  }
  return std::string(standard);
}

bool XmlBaum::hat_attr(std::int32_t i, std::string_view name) const {
  for (const auto& [k, v] : (*this)[i].attribute) {
    if (k == name) return true;
  }
  return false;
}

std::int32_t XmlBaum::kind(std::int32_t i, std::string_view name) const {
  for (std::int32_t k : (*this)[i].kinder) {
    if ((*this)[k].name == name) return k;
  }
  return -1;
}

std::vector<std::int32_t> XmlBaum::alle(std::int32_t i, std::string_view name) const {
  std::vector<std::int32_t> aus;
  std::vector<std::int32_t> stapel((*this)[i].kinder.rbegin(), (*this)[i].kinder.rend());
  while (!stapel.empty()) {
    const std::int32_t k = stapel.back();
    stapel.pop_back();
    if ((*this)[k].name == name) aus.push_back(k);
    const auto& kinder = (*this)[k].kinder;
    stapel.insert(stapel.end(), kinder.rbegin(), kinder.rend());
  }
  return aus;
}

XmlBaum xml_parsen(std::string_view daten) {
  XML_Parser p = XML_ParserCreateNS("UTF-8", TRENNER);
  if (!p) throw std::bad_alloc();
  const std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> zu(p, XML_ParserFree);
  Aufbau a{p, {}, -1, {}};
  XML_SetUserData(p, &a);
  XML_SetElementHandler(p, anfang, ende);
  XML_SetCharacterDataHandler(p, zeichen);
  XML_SetStartDoctypeDeclHandler(p, doctype);
  XML_SetEntityDeclHandler(p, entitaet);
  XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
  // Fed in pieces: expat takes an int length.
  constexpr std::size_t STUECK = 1 << 24;
  std::size_t pos = 0;
  do {
    const std::size_t n = std::min(STUECK, daten.size() - pos);
    const bool letztes = pos + n == daten.size();
    if (XML_Parse(p, daten.data() + pos, static_cast<int>(n), letztes ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
      if (a.fehler == "out of memory") throw std::bad_alloc();
      throw XmlFehler(!a.fehler.empty() ? a.fehler : std::string("xml: ") + XML_ErrorString(XML_GetErrorCode(p)));
    }
    pos += n;
  } while (pos < daten.size());
  if (a.baum.elemente.empty()) throw XmlFehler("xml: no element");
  return std::move(a.baum);
}

struct Zip::Roh {
  zip_t* z = nullptr;
};

Zip::Zip(const std::filesystem::path& pfad) : z_(std::make_unique<Roh>()) {
  int fehler = 0;
  z_->z = zip_open(pfad.c_str(), ZIP_RDONLY, &fehler);
  if (z_->z) return;
  if (fehler == ZIP_ER_NOENT) {
    throw std::filesystem::filesystem_error("zip", pfad, std::make_error_code(std::errc::no_such_file_or_directory));
  }
  if (fehler == ZIP_ER_OPEN || fehler == ZIP_ER_READ) {
    throw std::filesystem::filesystem_error("zip", pfad, std::error_code(errno ? errno : EIO, std::generic_category()));
  }
  if (fehler == ZIP_ER_MEMORY) throw std::bad_alloc();
  throw fehler::ZipUngueltig(fehler);
}

Zip::~Zip() {
  if (z_->z) zip_discard(z_->z);
}

bool Zip::hat(const std::string& name) const { return zip_name_locate(z_->z, name.c_str(), 0) >= 0; }

std::string Zip::lesen(const std::string& name, std::uint64_t hoechstens) const {
  const auto zu_gross = [] {
    return fehler::KonverterFehler(T("konv.m.dateiZuGross", "Die Datei ist zu groß für diese Umwandlung."), "",
                                   "K-ZU-GROSS");
  };
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(z_->z, name.c_str(), 0, &st) != 0) throw ZipEintragFehlt("zip: member missing");
  if ((st.valid & ZIP_STAT_SIZE) && st.size > hoechstens) throw zu_gross();
  zip_file_t* f = zip_fopen(z_->z, name.c_str(), 0);
  if (!f) throw std::runtime_error(std::string("zip: ") + zip_strerror(z_->z));
  const std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> zu(f, zip_fclose);
  std::string aus;
  // The directory may understate what inflates: read one byte past the
  // bound and refuse what reaches it.
  const std::uint64_t grenze = hoechstens + 1;
  std::string puffer(1 << 20, '\0');
  while (aus.size() < grenze) {
    const auto n = zip_fread(f, puffer.data(), std::min<std::uint64_t>(puffer.size(), grenze - aus.size()));
    if (n < 0) throw std::runtime_error(std::string("zip: ") + zip_file_strerror(f));
    if (n == 0) break;
    aus.append(puffer.data(), static_cast<std::size_t>(n));
  }
  if (aus.size() > hoechstens) throw zu_gross();
  return aus;
}

XmlBaum _xml_aus_zip(const Zip& z, const std::string& name) { return xml_parsen(z.lesen(name, MAX_XML_BYTES)); }

std::string zip_bauen(const std::vector<std::pair<std::string, std::string>>& eintraege) {
  zip_error_t fehler;
  zip_error_init(&fehler);
  zip_source_t* quelle = zip_source_buffer_create(nullptr, 0, 0, &fehler);
  if (!quelle) throw std::bad_alloc();
  zip_source_keep(quelle);
  const std::unique_ptr<zip_source_t, void (*)(zip_source_t*)> halt(quelle, zip_source_free);
  zip_t* z = zip_open_from_source(quelle, ZIP_TRUNCATE, &fehler);
  if (!z) throw std::runtime_error("zip: cannot create");
  for (const auto& [name, inhalt] : eintraege) {
    zip_source_t* s = zip_source_buffer(z, inhalt.data(), inhalt.size(), 0);
    const zip_int64_t idx = s ? zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_UTF_8) : -1;
    if (idx < 0) {
      if (s) zip_source_free(s);
      zip_discard(z);
      throw std::runtime_error("zip: cannot add");
    }
    zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 0);
  }
  if (zip_close(z) != 0) {
    zip_discard(z);
    throw std::runtime_error("zip: cannot finish");
  }
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_source_stat(quelle, &st) != 0 || zip_source_open(quelle) != 0) throw std::runtime_error("zip: no result");
  std::string aus(static_cast<std::size_t>(st.size), '\0');
  const zip_int64_t n = zip_source_read(quelle, aus.data(), st.size);
  zip_source_close(quelle);
  if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) throw std::runtime_error("zip: short result");
  return aus;
}

}  // namespace quorvel::konverter::dokumente
