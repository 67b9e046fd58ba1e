#include "python_sources.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

constexpr std::int64_t most_per_call = std::int64_t{1} << 30;

// The system's reason a Python call failed, from its OSError where it has
// one; the error is cleared.
int error_of(const py::error_already_set& e) {
  if (e.matches(PyExc_OSError)) {
    const py::object number = e.value().attr("errno");
    if (py::isinstance<py::int_>(number)) {
      const int n = number.cast<int>();
      if (n > 0) return n;
    }
    if (e.matches(PyExc_FileNotFoundError)) return ENOENT;
    if (e.matches(PyExc_PermissionError)) return EACCES;
    if (e.matches(PyExc_IsADirectoryError)) return EISDIR;
  }
  return EIO;
}

// One lock for each file object, whichever Files read it: a seek and the
// read after it must not be parted by another thread's.
std::shared_ptr<std::mutex> lock_of(PyObject* object) {
  static std::mutex registry;
  static std::unordered_map<PyObject*, std::weak_ptr<std::mutex>> locks;
  std::lock_guard<std::mutex> hold(registry);
  std::shared_ptr<std::mutex> lock = locks[object].lock();
  if (!lock) {
    lock = std::make_shared<std::mutex>();
    locks[object] = lock;
  }
  // Entries of objects gone are dropped now and then.
  if (locks.size() > 64) {
    for (auto it = locks.begin(); it != locks.end();) it = it->second.expired() ? locks.erase(it) : std::next(it);
  }
  return lock;
}

// --- An open binary file object ---------------------------------------------

// Read with the object's own seek and readinto (or read), under the lock
// the object's other users take, and the GIL only around those calls. A
// short count is read on from: the source gives fewer bytes only at the end.
class file_object_input final : public input_source {
 public:
  explicit file_object_input(py::object file) : file_(std::move(file)) {}
  ~file_object_input() override { close(); }

  fault_report open() override {
    fault_report fault;
    py::gil_scoped_acquire gil;
    try {
      const bool seekable = py::hasattr(file_, "seekable") ? file_.attr("seekable")().cast<bool>() : false;
      readinto_ = py::hasattr(file_, "readinto");
      lock_ = lock_of(file_.ptr());
      source_ = {&read_at, &size_of, nullptr, this, true, seekable};
    } catch (const py::error_already_set& e) {
      fault.fault = input_fault::cannot_open;
      fault.error = error_of(e);
    }
    return fault;
  }

  void close() override {
    if (!file_) return;
    py::gil_scoped_acquire gil;
    file_ = py::object();
  }

 private:
  static source_read read_at(void* context, std::int64_t offset, unsigned char* into, std::int64_t bytes) {
    auto& self = *static_cast<file_object_input*>(context);
    if (offset < 0 || bytes <= 0) return {0, 0};
    std::lock_guard<std::mutex> hold(*self.lock_);
    py::gil_scoped_acquire gil;
    std::int64_t done = 0;
    try {
      self.file_.attr("seek")(offset);
      while (done < bytes) {
        const std::int64_t want = bytes - done < most_per_call ? bytes - done : most_per_call;
        std::int64_t got = 0;
        if (self.readinto_) {
          auto view = py::reinterpret_steal<py::object>(PyMemoryView_FromMemory(
              reinterpret_cast<char*>(into + done), static_cast<Py_ssize_t>(want), PyBUF_WRITE));
          if (!view) throw py::error_already_set();
          const py::object n = self.file_.attr("readinto")(view);
          view.attr("release")();                  // nothing the object kept may write there later
          if (n.is_none()) return {done, EAGAIN};  // a non-blocking object with nothing yet
          got = n.cast<std::int64_t>();
        } else {
          const py::object chunk = self.file_.attr("read")(want);
          char* data = nullptr;
          Py_ssize_t size = 0;
          if (chunk.is_none()) return {done, EAGAIN};
          if (PyBytes_AsStringAndSize(chunk.ptr(), &data, &size) != 0) throw py::error_already_set();
          got = size;
          if (got <= want) std::memcpy(into + done, data, static_cast<std::size_t>(got));
        }
        if (got < 0 || got > want) return {done, EIO};  // not what a file object gives
        if (got == 0) break;
        done += got;
      }
    } catch (const py::error_already_set& e) {
      return {done, error_of(e)};
    }
    return {done, 0};
  }

  static std::int64_t size_of(void* context) {
    auto& self = *static_cast<file_object_input*>(context);
    std::lock_guard<std::mutex> hold(*self.lock_);
    py::gil_scoped_acquire gil;
    try {
      return self.file_.attr("seek")(0, 2).cast<std::int64_t>();
    } catch (const py::error_already_set&) {
      return -1;
    }
  }

  py::object file_;
  std::shared_ptr<std::mutex> lock_;
  bool readinto_ = false;
};

// --- A buffer ---------------------------------------------------------------

// Held for as long as the File is open, so that a bytearray cannot be
// resized nor an mmap closed under a read; read without the GIL.
class buffer_input final : public input_source {
 public:
  explicit buffer_input(py::object buffer) : buffer_(std::move(buffer)) {}
  ~buffer_input() override { close(); }

  fault_report open() override {
    fault_report fault;
    py::gil_scoped_acquire gil;
    if (PyObject_GetBuffer(buffer_.ptr(), &view_, PyBUF_SIMPLE) != 0) {
      PyErr_Clear();
      fault.fault = input_fault::cannot_open;
      fault.error = EINVAL;
      return fault;
    }
    held_ = true;
    state_ = {static_cast<const unsigned char*>(view_.buf), static_cast<std::int64_t>(view_.len)};
    source_ = memory_source(state_);
    return fault;
  }

  void close() override {
    if (!held_ && !buffer_) return;
    py::gil_scoped_acquire gil;
    if (held_) PyBuffer_Release(&view_);
    held_ = false;
    buffer_ = py::object();
  }

 private:
  py::object buffer_;
  Py_buffer view_{};
  bool held_ = false;
  memory_source_state state_{nullptr, 0};
};

// --- A remote object ----------------------------------------------------------

std::uint64_t text_hash(const std::string& text) {
  std::uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (const char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

// Read by ranges through the package's reader: info() gives (size, etag,
// mtime_ns), read(start, end) the bytes, read_ranges(starts, ends) several
// ranges fetched at once. A walk that reads on from where it stopped reads
// ahead, twice as far each time: a file's headers cost a few large ranges.
class remote_input final : public input_source {
 public:
  explicit remote_input(py::object reader) : reader_(std::move(reader)) {}
  ~remote_input() override { close(); }

  fault_report open() override {
    fault_report fault;
    py::gil_scoped_acquire gil;
    try {
      const auto info = reader_.attr("info")().cast<py::tuple>();
      size_ = info[0].cast<std::int64_t>();
      identity_ = remote_identity(info[1].cast<std::string>(), size_, info[2].cast<std::int64_t>());
      source_ = {&read_at, &size_of, &identify, this, true, true};
    } catch (const py::error_already_set& e) {
      fault.fault = input_fault::cannot_open;
      fault.error = error_of(e);
      if (fault.error == EISDIR) fault.fault = input_fault::folder;
    }
    return fault;
  }

  void close() override {
    if (!reader_) return;
    py::gil_scoped_acquire gil;
    reader_ = py::object();
  }

  bool remote() const override { return true; }

  bool fetch(const std::vector<byte_range>& ranges, std::vector<unsigned char>& into) override {
    py::gil_scoped_acquire gil;
    try {
      py::list starts, ends;
      std::int64_t total = 0;
      for (const byte_range& r : ranges) {
        starts.append(r.offset);
        ends.append(r.offset + r.bytes);
        total += r.bytes;
      }
      const py::list got = reader_.attr("read_ranges")(starts, ends);
      if (got.size() != ranges.size()) return false;
      into.resize(static_cast<std::size_t>(total));
      std::size_t at = 0;
      for (std::size_t k = 0; k < ranges.size(); ++k) {
        char* data = nullptr;
        Py_ssize_t size = 0;
        if (PyBytes_AsStringAndSize(got[k].ptr(), &data, &size) != 0) throw py::error_already_set();
        if (size != ranges[k].bytes) return false;
        std::memcpy(into.data() + at, data, static_cast<std::size_t>(size));
        at += static_cast<std::size_t>(size);
      }
    } catch (const py::error_already_set&) {
      return false;  // the reads go to the source, and fail there with their reason
    }
    return true;
  }

  void align(source_identity& before, source_identity& now) const override {
    if (before.has_file_number && now.has_file_number) {
      // An ETag on both sides says it all.
      before.modified_ns = now.modified_ns = 0;
    } else {
      before.has_file_number = now.has_file_number = false;
      before.file_number = now.file_number = 0;
    }
  }

 private:
  // A walk's first read asks for what the scan buffer holds; reads that
  // follow on fetch twice as much as the one before, up to this.
  static constexpr std::int64_t most_read_ahead = std::int64_t{4} << 20;

  static source_read read_at(void* context, std::int64_t offset, unsigned char* into, std::int64_t bytes) {
    auto& self = *static_cast<remote_input*>(context);
    if (offset < 0 || bytes <= 0 || offset >= self.size_) return {0, 0};
    if (bytes > self.size_ - offset) bytes = self.size_ - offset;
    std::int64_t done = 0;
    std::int64_t want = bytes;
    {
      std::lock_guard<std::mutex> hold(self.ahead_lock_);
      const std::int64_t held_end = self.ahead_from_ + static_cast<std::int64_t>(self.ahead_.size());
      if (offset >= self.ahead_from_ && offset < held_end) {
        done = bytes < held_end - offset ? bytes : held_end - offset;
        std::memcpy(into, self.ahead_.data() + (offset - self.ahead_from_), static_cast<std::size_t>(done));
      }
      if (offset + done == self.follows_at_ || offset == self.follows_at_) {
        const std::int64_t further = 2 * self.last_fetch_ < most_read_ahead ? 2 * self.last_fetch_ : most_read_ahead;
        if (further > bytes - done) want = further;
      } else {
        want = bytes - done;
      }
      self.follows_at_ = offset + bytes;
      if (done == bytes) return {done, 0};
    }
    const std::int64_t from = offset + done;
    if (want > self.size_ - from) want = self.size_ - from;
    if (want < bytes - done) want = bytes - done;
    std::string got;
    {
      py::gil_scoped_acquire gil;
      try {
        const py::bytes chunk = self.reader_.attr("read")(from, from + want);
        got = chunk;
      } catch (const py::error_already_set& e) {
        return {done, error_of(e)};
      }
    }
    const auto fetched = static_cast<std::int64_t>(got.size());
    if (fetched > want) return {done, EIO};  // more than asked: not a range
    const std::int64_t used = fetched < bytes - done ? fetched : bytes - done;
    std::memcpy(into + done, got.data(), static_cast<std::size_t>(used));
    std::lock_guard<std::mutex> hold(self.ahead_lock_);
    self.last_fetch_ = fetched;
    if (fetched > used) {
      self.ahead_.assign(got.begin() + used, got.end());
      self.ahead_from_ = from + used;
    }
    return {done + used, 0};
  }

  static std::int64_t size_of(void* context) { return static_cast<const remote_input*>(context)->size_; }

  static bool identify(void* context, source_identity& out) {
    out = static_cast<const remote_input*>(context)->identity_;
    return true;
  }

  py::object reader_;
  std::int64_t size_ = -1;
  source_identity identity_{};
  std::mutex ahead_lock_;
  std::vector<unsigned char> ahead_;  // bytes fetched past a read, from ahead_from_
  std::int64_t ahead_from_ = 0;
  std::int64_t follows_at_ = -1;  // where a read that follows on from the last starts
  std::int64_t last_fetch_ = 0;
};

}  // namespace

source_identity remote_identity(const std::string& etag, std::int64_t size, std::int64_t mtime_ns) {
  return {true, !etag.empty(), 0, etag.empty() ? 0 : text_hash(etag), size, mtime_ns};
}

std::unique_ptr<input_source> source_description::make() const {
  switch (kind_) {
    case kind::file_object: return std::make_unique<file_object_input>(target_);
    case kind::buffer: return std::make_unique<buffer_input>(target_);
    case kind::remote: break;
  }
  return std::make_unique<remote_input>(target_);
}
