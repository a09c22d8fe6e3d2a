// Gives the interface a translation unit of its own, so its signal is generated.
#include "ui/widgets/diagnose_versand.h"
