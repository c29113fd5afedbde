// Lumivex: the command-line ray tracer.
#include <string>
#include <vector>

#include "driver/program.h"
#include "numeric/extended_precision.h"
#include "platform/console.h"
#include "platform/signals.h"

// Settles the main thread's arithmetic precision and the signal handling before RunProgram
// receives the arguments, less the program's name; its result becomes the exit status.
int main(int argc, char** argv) {
  lumivex::UseExtendedPrecision();
  lumivex::InstallBreakHandler();
  lumivex::IgnoreFileSizeLimitSignal();
  lumivex::Console console(1);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return lumivex::RunProgram(arguments, console);
}
