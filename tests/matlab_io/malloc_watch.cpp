#include "malloc_watch.h"

#include <cstdlib>

namespace {

// Plain storage: the wrapper must not allocate, or it would call itself.
constexpr int max_recorded = 16;
struct Record {
  bool active = false;
  int refuse_call = 0;
  int calls = 0;
  std::size_t sizes[max_recorded] = {};
};
Record record;

}  // namespace

extern "C" void* __real_malloc(std::size_t size);

extern "C" void* __wrap_malloc(std::size_t size) {
  if (record.active) {
    if (record.calls < max_recorded) {
      record.sizes[record.calls] = size;
    }
    ++record.calls;
    if (record.calls == record.refuse_call) {
      return nullptr;
    }
  }
  return __real_malloc(size);
}

MallocWatch::MallocWatch(int refuse_call) {
  if (record.active) {
    std::abort();  // two watches at once would mix their records
  }
  record = Record{};
  record.refuse_call = refuse_call;
  record.active = true;
}

MallocWatch::~MallocWatch() { record.active = false; }

std::vector<std::size_t> MallocWatch::requests() const {
  // Stop recording while the vector is built: it may use malloc.
  const bool was_active = record.active;
  record.active = false;
  const int n = record.calls < max_recorded ? record.calls : max_recorded;
  std::vector<std::size_t> out(record.sizes, record.sizes + n);
  record.active = was_active;
  return out;
}
