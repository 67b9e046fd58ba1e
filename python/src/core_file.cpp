#include "core_file.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "case_sizes.h"
#include "file_identity.h"
#include "file_io.h"
#include "input_faults.h"
#include "message_text.h"
#include "readable_file.h"
#include "release_texts.h"
#include "task_runner.h"
#include "window_fetch.h"

namespace {

file_identity_key key_of(const source_identity& id) { return {id.device, id.file_number, id.size, id.modified_ns}; }

source_identity identity_of_key(const file_identity_key& k) {
  return {true, true, k.device, k.inode, k.size, k.mtime_ns};
}

const task_runner& shared_runner() {
  static const task_runner runner = thread_task_runner();
  return runner;
}

// Reads in progress in this process, on any file. Each large read splits
// the runner's workers with the others, so that eight Python threads
// reading at once run about as many threads as there are workers, not
// eight times as many, which only made them take turns at the processors.
std::atomic<std::size_t> reads_in_progress{0};

struct counted_read {
  std::size_t others;
  counted_read() : others(reads_in_progress.fetch_add(1)) {}
  ~counted_read() { reads_in_progress.fetch_sub(1); }
  counted_read(const counted_read&) = delete;
  counted_read& operator=(const counted_read&) = delete;
};

// The conversion's scratch, kept by each calling thread from one read to
// the next: a fresh one per read cost an allocation of up to 2 MiB and its
// first touches, on every read of a small window.
unsigned char* thread_scratch(std::size_t bytes) {
  thread_local std::unique_ptr<unsigned char[]> scratch;
  thread_local std::size_t held = 0;
  if (held < bytes) {
    scratch.reset(new unsigned char[bytes]);
    held = bytes;
  }
  return scratch.get();
}

}  // namespace

// Every open file of the process. A child forked while another thread of
// the parent reads a file would find that file's lock held, by a thread the
// child does not have, for good: its close() would wait for ever, as h5py
// and numpy users of multiprocessing's fork do not expect. The child has
// only the thread that forked, which holds no file's lock, so each file's
// lock is made anew there, and the count of reads in progress (the parent's
// threads') set back.
struct open_files {
  std::mutex mutex;
  core_file::listed* first = nullptr;

  static open_files& of_process() {
    static open_files files;
    return files;
  }

  open_files() { pthread_atfork(&before_fork, &after_fork_in_parent, &after_fork_in_child); }

  // Held across the fork, so that the child's list is whole.
  static void before_fork() { of_process().mutex.lock(); }
  static void after_fork_in_parent() { of_process().mutex.unlock(); }
  static void after_fork_in_child() {
    open_files& files = of_process();
    for (core_file::listed* l = files.first; l != nullptr; l = l->after) new (&l->file->lock_) std::shared_mutex();
    reads_in_progress.store(0);
    files.mutex.unlock();
  }
};

core_file::listed::listed(core_file* listed_file) : file(listed_file) {
  open_files& files = open_files::of_process();
  std::lock_guard<std::mutex> hold(files.mutex);
  after = files.first;
  if (after != nullptr) after->before = this;
  files.first = this;
}

core_file::listed::~listed() {
  open_files& files = open_files::of_process();
  std::lock_guard<std::mutex> hold(files.mutex);
  if (before != nullptr) before->after = after;
  if (after != nullptr) after->before = before;
  if (files.first == this) files.first = after;
}

core_file::core_file(const std::string& path, qvr_release release, const file_identity_key* expected)
    : path_(path), release_(release), input_(std::make_unique<descriptor_input>(path)) {
  if (expected == nullptr) {
    open_and_index(nullptr);
  } else {
    const source_identity before = identity_of_key(*expected);
    open_and_index(&before);
  }
}

core_file::core_file(const std::string& name, std::unique_ptr<input_source> source, qvr_release release,
                     const source_identity* expected)
    : path_(name), release_(release), input_(std::move(source)) {
  open_and_index(expected);
}

void core_file::open_and_index(const source_identity* expected) {
  const release_texts& texts = texts_for(release_);
  // A folder is refused here, with the system's reason, as the module
  // refuses it, rather than read as a file of no cases.
  const fault_report opened = input_->open();
  if (opened.fault != input_fault::none) fail(failure_kind::io, 0, opened, texts.opening_file);
  open_ = true;
  const byte_source& source = input_->bytes();
  source_identity now{};
  identified_ = source.identify != nullptr && source.identify(source.context, now);
  if (!identified_ && input_->identity_required())
    fail(failure_kind::io, 0, {input_fault::cannot_open, errno, 0, 0, {}}, texts.opening_file);
  if (identified_) identity_ = key_of(now);
  if (expected != nullptr) {
    source_identity before = *expected;
    input_->align(before, now);
    if (!identified_ || !same_file(before, now, before.size))
      fail(failure_kind::changed, 0, {input_fault::changed, 0, 0, 0, {}}, texts.file_changed);
  }

  const fault_report fault = index_.open(source, release_);
  if (fault.fault == input_fault::cannot_read) fail(failure_kind::io, 0, fault, texts.error_reading_file);
  // A source that reads forward only (a pipe) cannot give the cases at
  // their offsets: refused as the system refuses a seek on it.
  if (fault.fault == input_fault::cannot_seek) {
    fault_report refused = fault;
    refused.error = ESPIPE;
    fail(failure_kind::io, 0, refused, texts.error_reading_file);
  }
  // Why the cases end before the file does, where they do.
  if (index_.size() > 0 && index_.not_carried(index_.size() - 1) != nullptr) {
    end_text_ = message_text_of(index_.not_carried(index_.size() - 1));
  } else if (index_.end().fault != input_fault::none) {
    end_text_ = fault_text(index_.end());
  }
  if (index_.size() == 0) {
    // Nothing here is a QVR case. The module says so with the reader's own
    // text where it refused a header, and fails a recall otherwise.
    const std::string module = fault.rejection.empty() ? module_text_of(texts.error_reading_file) : fault.rejection;
    fail(failure_kind::header, 0, fault, module.c_str());
  }
}

core_file::~core_file() { close(); }

void core_file::close() {
  std::unique_lock<std::shared_mutex> hold(lock_);
  if (open_) input_->close();
  open_ = false;
}

bool core_file::closed() const {
  std::shared_lock<std::shared_mutex> hold(lock_);
  return !open_;
}

std::string core_file::message(std::uint32_t case_number, const std::string& text) const {
  std::string m = path_;
  if (case_number > 0) m += ": case " + std::to_string(case_number);
  m += ": ";
  m += text;
  return m;
}

void core_file::fail(failure_kind kind, std::uint32_t case_number, const fault_report& fault, const char* module_text) {
  close();
  throw qvr_failure{kind, message(case_number, fault_text(fault)), fault.error, module_text_of(module_text)};
}

window_result core_file::read(std::size_t index, std::int64_t start, std::int64_t stop, const std::int64_t* channels,
                              std::size_t channel_count, const realisation_selection& realisations, value_kind kind,
                              void* out) const {
  const release_texts& texts = texts_for(release_);
  const auto number = static_cast<std::uint32_t>(index + 1);
  if (const char* refusal = this->refusal(index); refusal != nullptr)
    throw qvr_failure{failure_kind::unsupported, message(number, message_text_of(refusal)), 0, module_text_of(refusal)};
  qvr_details details;
  index_.fill_numbers(index, details);  // sizes and a short block's words need no texts
  if (!samples_fit_host(details))
    throw qvr_failure{failure_kind::too_large, message(number, message_text_of(texts.case_too_large)), 0,
                      module_text_of(texts.case_too_large)};

  std::shared_lock<std::shared_mutex> hold(lock_);
  if (!open_) throw qvr_failure{failure_kind::closed, path_ + ": I/O operation on a closed QVR file", 0, {}};

  const counted_read counted;
  task_runner runner = shared_runner();
  const std::size_t readers = counted.others + 1;
  runner.workers = runner.workers > readers ? runner.workers / readers : 1;
  const conversion_plan plan{thread_scratch(scratch_bytes_for(&runner)), &runner, default_threaded_from};
  const window_request request{
      start, stop, channels, channel_count, realisations.every, realisations.listed, realisations.count, kind, out};
  const window_result result = input_->remote() ? read_remote(index, details, request, plan)
                                                : index_.read(input_->bytes(), index, request, plan);
  if (result.refusal == recall_refusal::reading_data) {
    throw qvr_failure{failure_kind::data, message(number, fault_text(block_fault(details, result.read))), 0,
                      module_text_of(texts.reading_data)};
  }
  return result;
}

// A window of a remote source: the ranges the read takes, learnt by a first
// pass that fetches nothing, fetched together at once, then the read over
// them. A window too large to hold its bytes twice is read as it goes, its
// pieces on the runner's workers.
window_result core_file::read_remote(std::size_t index, const qvr_details& details, const window_request& request,
                                     const conversion_plan& plan) const {
  const byte_source& source = input_->bytes();
  const std::int64_t channels = static_cast<std::int64_t>(request.channel_count);
  const std::int64_t realisations =
      request.every_realisation ? details.nrlzns : static_cast<std::int64_t>(request.realisation_count);
  const std::int64_t values = saturating_mul(saturating_mul(request.stop - request.start, channels), realisations);
  constexpr std::int64_t most_fetched_values = std::int64_t{32} << 20;
  if (values > most_fetched_values) return index_.read(source, index, request, plan);

  range_recorder recorder(source_size(source));
  const conversion_plan alone{plan.scratch, nullptr, plan.threaded_from};
  const window_result dry = index_.read(recorder.source(), index, request, alone);
  if (dry.refusal != recall_refusal::none || dry.not_carried) return dry;
  std::vector<byte_range> ranges = recorder.ranges();
  std::vector<unsigned char> bytes;
  if (ranges.empty() || !input_->fetch(ranges, bytes)) return index_.read(source, index, request, plan);
  fetched_ranges fetched(source, std::move(ranges), std::move(bytes));
  return index_.read(fetched.source(), index, request, plan);
}
