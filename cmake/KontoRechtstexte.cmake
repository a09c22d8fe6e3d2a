# The legal texts of the account service and their digests, computed here
# from the same files the service serves, so a changed text changes both:
# QUORVEL_DOCUMENT_HASH_PAIRS ("TERMS:PRIVACY" per language, upper-case hex,
# comma-separated) is what a desktop build takes as its known digests.
set(QUORVEL_TERMS_VERSION "2026-10-17-v4")
set(QUORVEL_PRIVACY_VERSION "2026-10-17-v6")
set(QUORVEL_RECHTSTEXTE_DIR ${CMAKE_SOURCE_DIR}/server/konto/recht)
set(QUORVEL_DOCUMENT_HASH_PAIRS "")
foreach(sprache de en)
  foreach(text agb datenschutz)
    set(datei ${QUORVEL_RECHTSTEXTE_DIR}/${text}-${sprache}.html)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${datei})
    file(SHA256 ${datei} digest)
    string(TOUPPER ${digest} QUORVEL_SHA256_${text}_${sprache})
  endforeach()
  list(APPEND QUORVEL_DOCUMENT_HASH_PAIRS "${QUORVEL_SHA256_agb_${sprache}}:${QUORVEL_SHA256_datenschutz_${sprache}}")
endforeach()
string(REPLACE ";" "," QUORVEL_DOCUMENT_HASH_PAIRS "${QUORVEL_DOCUMENT_HASH_PAIRS}")
