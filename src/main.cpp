// Lumivex: the command-line ray tracer.

#include "driver/program.h"
#include "numeric/extended_precision.h"
#include "platform/console.h"
#include "platform/signals.h"

int main(int argc, char** argv) {
  lumivex::UseExtendedPrecision();
  lumivex::InstallBreakHandler();
  lumivex::IgnoreFileSizeLimitSignal();
  lumivex::Console console(1);
  return lumivex::RunProgram(argc, argv, console);
}
