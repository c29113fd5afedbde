// Lumivex: lumivex-render, the everyday command line.
#include <string>
#include <vector>

#include "cli/render_front_end.h"
#include "cli/temporary_files.h"
#include "numeric/extended_precision.h"
#include "platform/signals.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char** argv) {
  lumivex::UseExtendedPrecision();
  lumivex::cli::InstallInterruptHandler();
  lumivex::IgnoreFileSizeLimitSignal();
#ifdef _WIN32
  // Pictures and scenes pass through the standard streams byte for byte.
  _setmode(0, _O_BINARY);
  _setmode(1, _O_BINARY);
#endif
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return lumivex::cli::RunRenderFrontEnd(arguments);
}
