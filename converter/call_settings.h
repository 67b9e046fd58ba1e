// What a call asks of the case scan, fixed from its inputs.
#pragma once

#include <cstdint>

struct call_settings {
  std::int32_t wanted_case = -1;  // compared with case_num as unsigned: -1 is never reached
  bool recall = true;
  bool list_headers = false;
  std::int32_t list_style = 2;    // 1 verbose, 2 brief with heading, 3 brief line, else nothing
  bool collect_comments = false;
};
