// Where finished output files go. An output is written to a temporary and
// becomes the named file only when every byte, the flush and the close
// succeeded; otherwise the temporary is removed and the name is untouched.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

enum class output_target {
  absent,
  existing_file,  // overwritten only with -f
  the_input,      // never written
  not_a_file,     // a folder, say: never written
};

// What became of an output being put in place.
enum class finish_result {
  placed,
  name_taken,  // a file took the name since it was found free, and is not to be replaced
  failed,
};

class output_store {
 public:
  virtual ~output_store() = default;

  // What stands at `name` now.
  virtual output_target inspect(const std::string& name, const std::string& input) = 0;

  // A stream to write the output into; null with the reason in `error`.
  // expected_bytes (0: unknown) is about what the output will take: the
  // store may set the room aside at once, and refuse at once what it
  // cannot hold.
  virtual std::FILE* begin(const std::string& name, std::int64_t expected_bytes, std::string& error) = 0;

  // Flushes and closes the stream and puts it in place under `name`
  // (replacing a file there only when `replace`). Otherwise the reason is in
  // `error`, the temporary is removed, and the name untouched.
  virtual finish_result finish(std::FILE* stream, const std::string& name, bool replace, std::string& error) = 0;

  // Closes the stream and removes what was written.
  virtual void abandon(std::FILE* stream) = 0;
};
