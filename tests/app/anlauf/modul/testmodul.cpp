// A module as the start program loads it: its entry point answers a status
// from what it was handed, and a function deep inside it, hidden like every
// function of the program's module, lets the caller walk the stack.
#include "app/anlauf/modul.h"

namespace {

// Out of line, so the frame stands in the stack.
[[gnu::noinline]] void tief_im_testmodul(void (*rueckruf)(void*), void* daten) {
  rueckruf(daten);
  asm volatile("");
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void anlauf_testmodul_stapel(void (*rueckruf)(void*), void* daten) {
  tief_im_testmodul(rueckruf, daten);
  asm volatile("");
}

#ifndef OHNE_EINSTIEG
extern "C" __attribute__((visibility("default"))) int quorvel_programm_start(int* argc, char**,
                                                                            const quorvel::anlauf::Uebergabe* u) {
  return 40 + *argc + (u && u->app ? 100 : 0) + (u && u->splash ? 1000 : 0);
}
#endif
