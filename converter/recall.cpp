/*
 * Judges the wanted case against the bytes left in the file, allocates output and scratch memory
 * with the file closed, then reads and converts the block into the output. The file is closed
 * again before the outcome is judged. A refusal ahead of the allocation goes through
 * close_and_raise, as the stream is still open; after the read, raise_error is enough.
 */
#include "recall.h"

#include <cstdint>

#include "build_release.h"
#include "case_data.h"
#include "case_sizes.h"
#include "conversion_threads.h"
#include "mex_calls.h"
#include "output_array.h"
#include "recall_judgement.h"

namespace {

mxArray* make_output(const qvr_details& d) {
  const mwSize dims[3] = {static_cast<mwSize>(d.length), static_cast<mwSize>(d.nchan), static_cast<mwSize>(d.nrlzns)};
  return create_output_array(has_three_sizes(d) ? 3 : 2, dims);
}

struct recall_memory {
  mxArray* output;
  unsigned char* scratch;
};

}  // namespace

mxArray* recall_case(qvr_case_cursor& cursor, qvr_file& file) {
  const qvr_details& record = cursor.record();
  // The block as far as the file holds it now: nothing is made for a block
  // it holds not one element of, and a short block is noted first.
  const std::int64_t size = source_size(file.source);
  const std::int64_t offset = cursor.block_offset();
  // -1 stands for an unknown size, 0 for a block starting at or past the end: size 1000 and offset
  // 400 leave 600, size 300 leaves 0.
  const std::int64_t remaining = size < 0 ? -1 : (size > offset ? size - offset : 0);
  const recall_judgement judgement = judge_recall(record, remaining);
  // Printed ahead of the refusal, since raising ends the call.
  if (judgement.short_read) mexPrintf("%s", module_texts.short_read);
  if (judgement.refusal != recall_refusal::none)
    close_and_raise(file, recall_refusal_text(judgement.refusal, build_release));

  task_runner runner_storage;
  const task_runner* runner = module_task_runner(runner_storage);
  // Both allocations share one closing, so the file is opened again just once.
  const recall_memory memory = with_file_closed(file, [&] {
    return recall_memory{make_output(record), static_cast<unsigned char*>(mxCalloc(scratch_bytes_for(runner), 1))};
  });

  const conversion_plan plan{memory.scratch, runner, default_threaded_from};
  const case_read_result read = read_qvr_case(record, cursor.block(), offset, remaining, mxGetPr(memory.output), plan);
  close_file(file);
  mxFree(memory.scratch);

  const read_judgement after = judge_read(judgement.expected, read);
  if (after.short_read_note) mexPrintf("%s", module_texts.short_read);
  if (after.unreadable) raise_error(module_texts.reading_data);
  return memory.output;
}
