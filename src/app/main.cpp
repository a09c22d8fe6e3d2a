#include "app/einstieg.h"

int main(int argc, char** argv) { return quorvel::start::einstieg(argc, argv); }
