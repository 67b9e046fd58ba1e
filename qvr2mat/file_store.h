// Outputs on the file system: a temporary file in the output's folder,
// renamed over the name when complete. Temporaries still being written are
// listed (temporary_files.h), so that an interrupt can remove them.
#pragma once

#include <map>
#include <string>

#include "output_store.h"

class file_store : public output_store {
 public:
  file_store();

  output_target inspect(const std::string& name, const std::string& input) override;
  std::FILE* begin(const std::string& name, std::int64_t expected_bytes, std::string& error) override;
  bool finish(std::FILE* stream, const std::string& name, bool replace, std::string& error) override;
  void abandon(std::FILE* stream) override;

 private:
  unsigned file_mode_;                          // what a new file gets: 0666 less the umask
  std::map<std::FILE*, std::string> temporaries_;  // stream -> its temporary's name
};
