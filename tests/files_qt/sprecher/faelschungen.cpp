// The stand-in main bridge objects carry Qt members; their meta code is
// generated beside this file.
#include "faelschungen.h"
