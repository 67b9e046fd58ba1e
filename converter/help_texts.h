// The help screen, one entry per console call. The two releases differ in
// the first line and in the line on the number of cases.
#pragma once

#include <array>

#include "qvr_release.h"

using help_screen = std::array<const char*, 21>;

constexpr help_screen help_texts_for(qvr_release release) {
  const bool early = release == qvr_release::v05_04;
  // The entries must number exactly the 21 of help_screen. One more does not compile, but one
  // fewer leaves a null pointer at the end, which the printing loop would hand to "%s". A line
  // that differs between releases therefore chooses between two texts in place, so that both
  // screens keep the same count.
  return {
      early ? "\nquivload V05-04 ZXQ\n" : "\nquivload V05-05 ZXQ\n",
      "\n convert QUIVAR files to MATLAB format\n",
      "\n  Usage:  [ x c i dn cn ds]= quivload(file, case/option)",
      "\n\n outputs are: \n",
      "\t x - data\n",
      "\t c - comment\n",
      "\t i - increment\n",
      "\t dn - domain name\n",
      "\t cn - channel name\n",
      "\t ds - domain start\n",
      "\n inputs are: \n",
      "\t file - names of quivar file\n",
      "\t case - case to recall\n",
      "\t option - display option\n",
      "\n Calling quivload with no parameters gives a help message\n",
      "\n\n If quivload is called without specifying a case number,\n",
      " an index is displayed on the screen and the outputs are: \n",
      early ? "\n\t x - number of cases inthe file \n" : "\n\t x - number of cases in the file \n",
      "\t c - concatenated comments from all cases \n",
      "\t If option  = v a verbose index is displayed\n",
      "\t If option  = q the index is not displayed\n",
  };
}

// Evaluated while compiling, so a build holds only its own release's screen and chooses nothing at
// run time.
constexpr help_screen help_texts = help_texts_for(build_release);
