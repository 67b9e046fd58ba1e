#include "index_variables.h"
#include "stream_walk.h"

#include "case_walk.h"
#include "comment_entries.h"

index_written write_index_variables(input_file& input, const run_options& options, const file_index& index,
                                    mat_writer& out) {
  out.scalar("ncases", static_cast<double>(index.cases));
  if (!out.text_header("comments", index.comment_chars)) return index_written::list_too_long;
  if (!input.rewind()) return index_written::file_changed;

  stream_walk walk(input.stream(), options.release);
  qvr_case_cursor& cursor = walk.cursor();
  comment_entries entries;
  std::uint32_t cases = 0;
  std::uint64_t written = 0;
  if (index.cases > 0) {
    // The walk ends where the index pass ended it: at its last case, which
    // may be a VMS case the cursor cannot pass.
    walk_cases(cursor, [&](qvr_case_cursor& c) {
      if (!out.ok()) return false;
      cases = c.case_number();
      const std::string entry = entries.next(cases, c.record().comment);
      written += entry.size();
      if (written > index.comment_chars) return false;
      out.text_piece(entry.data(), entry.size());
      return cases < index.cases;
    });
  }
  if (!out.ok()) return index_written::output_failed;
  return cases == index.cases && written == index.comment_chars ? index_written::done : index_written::file_changed;
}
