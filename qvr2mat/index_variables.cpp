#include "index_variables.h"

#include "case_scanner.h"
#include "case_texts.h"

index_written write_index_variables(input_file& input, const run_options& options, const file_index& index,
                                    mat_writer& out) {
  out.scalar("ncases", static_cast<double>(index.cases));
  if (!out.text_header("comments", index.comment_chars)) return index_written::list_too_long;
  if (!input.rewind()) return index_written::file_changed;

  case_scanner scan(input.stream(), options.release);
  std::uint64_t written = 0;
  for (std::uint32_t k = 1; k <= index.cases && out.ok(); ++k) {
    if (!scan.next()) return index_written::file_changed;
    const std::string entry = (k > 1 ? "|" : "") + comment_entry(k, scan.record().comment);
    written += entry.size();
    if (written > index.comment_chars) return index_written::file_changed;
    out.text_piece(entry.data(), entry.size());
    if (k == index.refused_case) break;  // the scan ends there, as it did before
    scan.skip();
  }
  if (!out.ok()) return index_written::output_failed;
  return written == index.comment_chars ? index_written::done : index_written::file_changed;
}
