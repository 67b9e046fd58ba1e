// Included ahead of every source of the Windows module. The C++ library's
// configuration switches MinGW's own printf family on, and that code would be
// linked into the module; declaring <stdio.h> first, with
// __USE_MINGW_ANSI_STDIO=0 set on the command line, keeps printf and sprintf
// the C runtime's (msvcrt.dll).
#pragma once

#include <stdio.h>
