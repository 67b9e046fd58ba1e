#include "index_variables.h"

#include <cstdint>
#include <memory>

#include "case_prefix.h"

namespace {

// The list goes out a piece at a time: an index of many long comments
// holds far more than one buffer.
constexpr std::size_t list_piece_chars = std::size_t{64} << 10;

}  // namespace

index_written write_index_variables(const indexed_file& file, mat_writer& out) {
  out.scalar("ncases", static_cast<double>(file.size()));
  if (!out.text_header("comments", file.comment_list_chars())) return index_written::list_too_long;
  const std::unique_ptr<char[]> piece(new char[list_piece_chars]);
  std::size_t held = 0;
  case_prefix prefix;
  for (std::size_t at = 0; at < file.size() && out.ok(); ++at) {
    const std::string_view comment = file.comment(at);
    if (list_piece_chars - held < most_comment_entry_chars(comment.size())) {
      out.text_piece(piece.get(), held);
      held = 0;
    }
    held += write_comment_entry(prefix, static_cast<std::uint32_t>(at + 1), comment, at == 0, piece.get() + held);
  }
  if (held > 0) out.text_piece(piece.get(), held);
  return out.ok() ? index_written::done : index_written::output_failed;
}
