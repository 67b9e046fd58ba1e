#include "help_texts.h"
#include "listing.h"
#include "mex.h"

void quivload_help() {
  // Each text is printed as written: none holds a conversion.
  for (const char* text : help_texts) mexPrintf("%s", text);
}
