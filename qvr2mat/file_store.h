// Outputs on the file system. Where the file system allows, an output is
// written into a file without a name (O_TMPFILE) in its folder and linked
// under its name only when complete, so that not even a kill or a crash
// leaves anything behind; elsewhere into a named temporary file beside it,
// renamed over the name when complete. Outputs being written are listed
// (temporary_files.h), so that an interrupt removes the named temporaries
// and can say what was written.
#pragma once

#include <map>
#include <string>

#include "output_store.h"

// Which temporaries a store makes: files without a name where the file
// system and /proc allow (named ones elsewhere), or named ones always.
enum class temporary_kind { unnamed_where_possible, named };

class file_store : public output_store {
 public:
  explicit file_store(temporary_kind kind = temporary_kind::unnamed_where_possible);

  output_target inspect(const std::string& name, const std::string& input) override;
  std::FILE* begin(const std::string& name, std::int64_t expected_bytes, std::string& error) override;
  finish_result finish(std::FILE* stream, const std::string& name, bool replace, std::string& error) override;
  void abandon(std::FILE* stream) override;

 private:
  struct temporary {
    std::string output;
    std::string name;  // empty: the file has none
  };

  // A descriptor for `output`: unnamed, named (with its name in t.name),
  // or -1 with the text in `error`.
  int create(const std::string& output, temporary& t, std::string& error);
  void remove(const temporary& t);

  temporary_kind kind_;
  unsigned file_mode_;                           // what a new file gets: 0666 less the umask
  std::map<std::FILE*, temporary> temporaries_;  // stream -> what it is written into
};
