/*
 * Turns each request into savemat calls on one stream and passes their results through check() to
 * fail(), which clears the ok_ flag that the other methods test before writing. A caller can thus
 * issue a long sequence and look at ok() at the end. A matrix or text in pieces needs its header
 * first, and nothing here counts the pieces against the size the header promised.
 */
#include "mat_writer.h"

#include <cerrno>
#include <cstring>

#include "matlab_io.h"
#include "text_codes.h"

void mat_writer::fail(int error_number) {
  if (!ok_) return;
  ok_ = false;
  failure_ = error_number != 0 ? std::strerror(error_number) : "the stream refused the bytes";
}

void mat_writer::check(int result) {
  // fwrite sets errno where the system refused the bytes; a stream of the
  // program's own making may not.
  if (result != 0) fail(std::ferror(stream_) ? errno : 0);
}

void mat_writer::scalar(const std::string& name, double value) { row(name, &value, 1); }

void mat_writer::row(const std::string& name, const double* values, std::int32_t count) {
  if (!ok_) return;
  // A value left over from an earlier call would otherwise be reported as this write's reason.
  errno = 0;
  check(savemat_header(stream_, mat_type_word(mat_kind::numeric), name.c_str(), 1, count, 0));
  if (ok_) check(savemat_elements(stream_, values, static_cast<std::size_t>(count)));
}

void mat_writer::text(const std::string& name, const char* text) {
  if (!ok_) return;
  errno = 0;
  check(savemat_text(stream_, name.c_str(), text));
}

void mat_writer::matrix_header(const std::string& name, std::int32_t rows, std::int32_t columns,
                               mat_precision precision) {
  if (!ok_) return;
  errno = 0;
  check(savemat_header(stream_, mat_type_word(mat_kind::numeric, precision), name.c_str(), rows, columns, 0));
}

void mat_writer::elements(const double* values, std::size_t count) {
  if (!ok_) return;
  errno = 0;
  check(savemat_elements(stream_, values, count));
}

void mat_writer::values(const void* values, std::size_t count, mat_precision precision) {
  if (!ok_) return;
  errno = 0;
  check(savemat_values(stream_, values, count, precision));
}

// False speaks of the length alone: 2147483648 is refused with nothing written and ok() unchanged,
// while after an earlier failed write a length that fits still gives true.
bool mat_writer::text_header(const std::string& name, std::uint64_t length) {
  if (length > static_cast<std::uint64_t>(INT32_MAX)) return false;
  if (!ok_) return true;
  const std::int32_t columns = static_cast<std::int32_t>(length);
  errno = 0;
  check(savemat_header(stream_, mat_type_word(mat_kind::text), name.c_str(), columns == 0 ? 0 : 1, columns, 0));
  return true;
}

void mat_writer::text_piece(const char* characters, std::size_t count) {
  if (!ok_) return;
  errno = 0;
  check(savemat_text_codes(stream_, characters, count));
}
