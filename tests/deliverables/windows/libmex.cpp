// The stand-in MEX library for Windows (libmex.dll): console output kept for
// the host program, and the error that ends a call. A C++ exception cannot
// cross from one DLL to another here, so mexErrMsgTxt ends the call with
// longjmp back into standin_call, past the module's frames; the module holds
// nothing that needs releasing when it raises. No exceptions, no C++ runtime.

#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "standin_win.h"

namespace {

std::jmp_buf* active_call = nullptr;
char error_text[4096];

char* console = nullptr;
std::size_t console_used = 0;
std::size_t console_size = 0;

// Appends the formatted text; gives its length.
int append_console(const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  if (n > 0) {
    const std::size_t need = console_used + static_cast<std::size_t>(n) + 1;
    if (need > console_size) {
      const std::size_t grown = need > 2 * console_size ? need : 2 * console_size;
      char* bigger = static_cast<char*>(std::realloc(console, grown));
      if (bigger == nullptr) {
        std::fprintf(stderr, "stand-in libmex: out of memory\n");
        std::abort();
      }
      console = bigger;
      console_size = grown;
    }
    std::vsnprintf(console + console_used, console_size - console_used, format, again);
    console_used += static_cast<std::size_t>(n);
  }
  va_end(again);
  return n;
}

}  // namespace

extern "C" {

int mexPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = append_console(format, args);
  va_end(args);
  return n;
}

void mexErrMsgTxt(const char* text) {
  if (active_call == nullptr) {
    std::fprintf(stderr, "stand-in libmex: mexErrMsgTxt outside a call: %s\n", text);
    std::abort();
  }
  std::strncpy(error_text, text, sizeof error_text - 1);
  error_text[sizeof error_text - 1] = '\0';
  std::longjmp(*active_call, 1);
}

const char* standin_call(standin_entry entry, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  std::jmp_buf here;
  active_call = &here;
  if (setjmp(here) != 0) {
    active_call = nullptr;
    return error_text;
  }
  entry(nlhs, plhs, nrhs, prhs);
  active_call = nullptr;
  return nullptr;
}

const char* standin_console() { return console != nullptr ? console : ""; }

void standin_clear_console() {
  console_used = 0;
  if (console != nullptr) console[0] = '\0';
}

}  // extern "C"
