#include "matlab_io.h"

#include <cstring>

#include "text_codes.h"

int savemat_header(std::FILE* fp, std::int32_t type, const char* pname, std::int32_t mrows, std::int32_t ncols,
                   std::int32_t imagf) {
  // The length word counts the terminator.
  const std::size_t name_bytes = std::strlen(pname) + 1;
  if (name_bytes > static_cast<std::size_t>(INT32_MAX)) {
    return 1;
  }
  const std::int32_t header[5] = {type, mrows, ncols, imagf, static_cast<std::int32_t>(name_bytes)};
  // The name follows even a header the stream refused: savemat, which has no
  // result to report with, writes every part regardless, and both are to give
  // the stream the same bytes.
  const bool header_written = std::fwrite(header, sizeof header, 1, fp) == 1;
  const bool name_written = std::fwrite(pname, 1, name_bytes, fp) == name_bytes;
  return header_written && name_written ? 0 : 1;
}

int savemat_elements(std::FILE* fp, const double* values, std::size_t count) {
  // An empty piece may come with a null array, which fwrite must not see.
  if (count == 0) {
    return 0;
  }
  return std::fwrite(values, sizeof(double), count, fp) == count ? 0 : 1;
}

void savemat(std::FILE* fp, std::int32_t type, const char* pname, std::int32_t mrows, std::int32_t ncols,
             std::int32_t imagf, const double* preal, const double* pimag) {
  // No result to report a failure with: a caller that must know writes with
  // savemat_header and savemat_elements, or asks the stream (ferror, fflush).
  (void)savemat_header(fp, type, pname, mrows, ncols, imagf);

  // The caller guarantees non-negative counts and arrays of this size, so
  // the product fits the host's size type whenever the arrays exist.
  const std::size_t count =
      static_cast<std::size_t>(static_cast<std::int64_t>(mrows) * static_cast<std::int64_t>(ncols));
  (void)savemat_elements(fp, preal, count);
  if (imagf != 0) {
    (void)savemat_elements(fp, pimag, count);
  }
}

int savemat_text(std::FILE* fp, const char* pname, const char* text) {
  const std::size_t length = std::strlen(text);
  if (length > static_cast<std::size_t>(INT32_MAX)) {
    return 1;
  }
  const std::int32_t ncols = static_cast<std::int32_t>(length);
  // mxCreateString makes the empty text 0 x 0, not 1 x 0, and Octave's
  // isequal tells the two apart.
  const std::int32_t mrows = ncols == 0 ? 0 : 1;
  if (savemat_header(fp, mat_type_word(mat_kind::text), pname, mrows, ncols, 0) != 0) {
    return 1;
  }
  return savemat_text_codes(fp, text, length);
}
