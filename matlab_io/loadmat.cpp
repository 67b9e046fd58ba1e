/*
 * Reads a variable's header alone or with its data, through shared helpers. Both functions return
 * 1 at once if the header fails.
 */
#include "matlab_io.h"

#include "variable_reading.h"

int load_header(std::FILE* fp, std::int32_t* type, char* pname, std::size_t name_capacity, std::int32_t* mrows,
                std::int32_t* ncols, std::int32_t* imagf, std::int32_t* hdr_len) {
  std::int32_t namlen = 0;
  if (read_variable_header(fp, type, pname, name_capacity, mrows, ncols, imagf, &namlen) != 0) {
    return 1;
  }
  *hdr_len = mat_header_bytes + namlen;
  return 0;
}

int loadmat(std::FILE* fp, std::int32_t* type, char* pname, std::size_t name_capacity, std::int32_t* mrows,
            std::int32_t* ncols, std::int32_t* imagf, double** preal, double** pimag) {
  std::int32_t namlen = 0;
  if (read_variable_header(fp, type, pname, name_capacity, mrows, ncols, imagf, &namlen) != 0) {
    return 1;
  }
  // The counts and flag just read decide how much data follows, so the header has to come first.
  return read_variable_parts(fp, *mrows, *ncols, *imagf, sizeof(double), preal, pimag);
}
