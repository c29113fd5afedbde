// Lumivex: the processors of a WebAssembly run, which has one thread.
// The browser page spreads a picture's lines over Web Workers of its own;
// within one module, every line is traced on the calling thread.
#include "platform/processors.h"

namespace lumivex {

unsigned UsableProcessors() { return 1; }

unsigned ProcessorOfThisThread() { return 0; }

bool StartOnProcessor(pthread_attr_t& attributes, unsigned k) {
  (void)attributes;
  (void)k;
  return false;
}

void LeaveStartProcessor() {}

}  // namespace lumivex
