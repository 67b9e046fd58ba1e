// Sources of bytes that Python objects stand behind: an open binary file
// object, a buffer (bytearray, memoryview, mmap), and a remote object read
// by ranges through a reader the package makes of an fsspec file system.
// Each callback takes the GIL only around the object's own calls; reads of
// a buffer take it not at all.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <string>

#include "input_source.h"

namespace py = pybind11;

// What a File or the catalogue is handed, other than a path: how to make a
// source of it, as many times as it is opened. Made with the GIL held.
class source_description {
 public:
  enum class kind { file_object, buffer, remote };

  source_description(kind k, py::object target, std::string name)
      : kind_(k), target_(std::move(target)), name_(std::move(name)) {}
  // A fresh source of the object (not yet opened): with the GIL held.
  std::unique_ptr<input_source> make() const;
  const std::string& name() const { return name_; }
  kind what() const { return kind_; }
  const py::object& target() const { return target_; }

 private:
  kind kind_;
  py::object target_;
  std::string name_;
};

// The identity the package keeps of a remote object, (etag, size, mtime_ns)
// with "" where it has no ETag, as the core's rule takes it.
source_identity remote_identity(const std::string& etag, std::int64_t size, std::int64_t mtime_ns);
