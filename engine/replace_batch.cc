#include "engine/replace_batch.h"

#include <sys/resource.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "engine/flush_step.h"
#include "engine/io_error.h"
#include "engine/journal.h"
#include "engine/line_pass.h"
#include "engine/scratch_copy.h"

namespace quillane {
namespace {

// A page on its way through a group. Its page is locked from its opening to
// the end of its rewrite, so a second batch on it is refused before it does
// anything. Its scratch copy goes with it, unless it was kept.
struct Job {
  explicit Job(const std::string& p) : path(p) { outcome.path = p; }
  std::string path;
  FileHandle page;
  std::unique_ptr<JournalEntry> entry;
  std::unique_ptr<ScratchCopy> scratch;
  PageOutcome outcome;
  std::exception_ptr failure;
};

// Pass one: the page into its scratch copy, not yet flushed nor named. With
// a journal, the page's original bytes go into its entry as they are read,
// and the copy is complete before the page is touched.
void CopyToScratch(Job& job, std::string_view find_text, std::string_view new_notice,
                   Journal* journal) {
  job.page = OpenForRewrite(job.path);
  if (journal != nullptr) job.entry = journal->Begin(job.path, job.page);
  job.scratch = std::make_unique<ScratchCopy>(job.path);
  LineReader reader(job.page.Duplicate());
  if (job.entry != nullptr) reader.set_tap(&job.entry->Original());
  LineWriter writer(job.scratch->file().Duplicate(), false);
  job.outcome.pass_one = CopyReplacingFirst(reader, writer, find_text, new_notice);
  job.outcome.line_ends_changed = reader.other_line_ends();
  job.outcome.bytes_before = reader.bytes_read();
  reader.Close();
  if (job.entry != nullptr) job.entry->OriginalDone();
  writer.Close(false);
}

// Pass two: the scratch copy, read through the descriptor that wrote it,
// back over the page, not yet flushed. Once a byte has reached the page, the
// scratch copy holds the only complete text and stays on a failure; before
// that, the page is as it was and the scratch copy goes. A page deleted or
// replaced by another file since it was opened is left alone.
void CopyBack(Job& job, std::string_view find_text, std::string_view new_notice) {
  CheckStillAt(job.page, job.path);
  job.scratch->file().Rewind();
  job.page.Rewind();
  LineReader reader(job.scratch->ReleaseFile());
  LineWriter writer(job.page.Duplicate(), true);
  if (job.entry != nullptr) writer.set_tap(&job.entry->Result());
  try {
    job.outcome.pass_two = CopyReplacingFirst(reader, writer, find_text, new_notice);
    job.outcome.line_ends_changed += reader.other_line_ends();
    job.outcome.bytes_after = writer.bytes_written();
    reader.Close();
    writer.Close(false);
  } catch (...) {
    if (writer.reached_file()) job.scratch->Keep();
    throw;
  }
}

// The pages of a batch, taken in list order in groups that share their
// flushes: pass one for every page of a group, one flush step for all the
// scratch copies, their naming and one flush of each folder, pass two for
// every page, one flush step for all the pages; then the scratch copies go.
// Whatever fails, what is left is what one page at a time leaves (pages
// before the failing one new, the failing one as the protocol says, pages
// after it untouched with nothing beside them), but for a failing flush of
// the pages: pages of that group after the failing one may then be
// rewritten already, each with its complete scratch copy kept.
class Batch {
 public:
  Batch(std::string_view find_text, std::string_view new_notice, const BatchHooks& hooks)
      : find_(find_text), notice_(new_notice), hooks_(hooks), limit_(GroupLimit(hooks)) {}

  void Add(const std::string& path) {
    if (Cancelled()) {
      jobs_.clear();
      throw EAbort();
    }
    auto job = std::make_unique<Job>(path);
    const FileIdentity identity = Try(*job, [&] { return IdentityOf(path); });
    // A page that is in the group already (by its name, or as the same file
    // through a link) starts the next group, so that its second visit reads
    // what the first wrote.
    if (paths_.count(path) > 0 || identities_.count({identity.device, identity.inode}) > 0)
      RunGroup();
    Try(*job, [&] {
      CopyToScratch(*job, find_, notice_, hooks_.journal);
      return 0;
    });
    paths_.insert(path);
    identities_.insert({identity.device, identity.inode});
    group_bytes_ += job->outcome.bytes_before;
    jobs_.push_back(std::move(job));
    if (jobs_.size() >= limit_ || group_bytes_ >= kGroupBytes) RunGroup();
  }

  void Finish() { RunGroup(); }

 private:
  static constexpr std::uint64_t kGroupBytes = 64 << 20;

  // A group holds three descriptors a page (the page, its scratch copy, its
  // folder): it must stay well inside the open-file limit.
  static std::size_t GroupLimit(const BatchHooks& hooks) {
    rlimit files{};
    std::size_t by_files = hooks.group_pages;
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
      by_files = files.rlim_cur > 96 ? (files.rlim_cur - 64) / 3 : 1;
    return std::max<std::size_t>(1, std::min(hooks.group_pages, by_files));
  }

  bool Cancelled() const { return hooks_.cancelled && hooks_.cancelled(); }

  // Runs a step of the page `job` that is not yet in the group. When it
  // fails, the pages of the group before it are completed first (an earlier
  // failure among them wins), then its own failure goes on.
  template <typename Step>
  auto Try(Job& job, Step step) -> decltype(step()) {
    try {
      return step();
    } catch (const EInOutError&) {
      const PageOutcome outcome = job.outcome;
      job.scratch.reset();
      RunGroup();
      if (hooks_.page_failed) hooks_.page_failed(outcome);
      throw;
    }
  }

  // Each step works on the jobs before `end` and gives the new end: a job
  // whose step failed, and every job after it, go no further (the jobs
  // after it untouched, their scratch copies removed with them).
  void RunGroup() {
    std::size_t end = jobs_.size();
    end = FlushScratchCopies(end);
    end = WritePages(end);
    CompletePages(end);
    std::vector<std::unique_ptr<Job>> jobs = std::move(jobs_);
    jobs_.clear();
    paths_.clear();
    identities_.clear();
    group_bytes_ = 0;
    for (const std::unique_ptr<Job>& job : jobs) {
      if (job->failure == nullptr) continue;
      if (job->scratch != nullptr && job->scratch->kept())
        job->outcome.kept_scratch_copy = job->scratch->name();
      if (hooks_.page_failed) hooks_.page_failed(job->outcome);
      std::rethrow_exception(job->failure);
    }
    if (cancelled_) throw EAbort();
  }

  // Records the failures of a step; gives the first failing job, or `end`.
  std::size_t FirstFailure(const std::vector<std::exception_ptr>& failures,
                           const std::vector<std::size_t>& owners, std::size_t end) {
    for (std::size_t k = 0; k < failures.size(); ++k) {
      if (failures[k] == nullptr || owners[k] >= end) continue;
      end = owners[k];
      jobs_[end]->failure = failures[k];
    }
    return end;
  }

  // Runs `step` on each job before `end`, in order, until one fails.
  std::size_t EachUntilFailure(std::size_t end, const std::function<void(Job&)>& step) {
    for (std::size_t i = 0; i < end; ++i) {
      try {
        step(*jobs_[i]);
      } catch (const EInOutError&) {
        jobs_[i]->failure = std::current_exception();
        return i;
      }
    }
    return end;
  }

  // Flushes, at once, the file `pick` gives of each job in `owners`.
  std::size_t FlushTogether(const std::vector<std::size_t>& owners, std::size_t end,
                            FileHandle& (*pick)(Job&)) {
    std::vector<FileHandle*> files;
    for (const std::size_t i : owners) files.push_back(&pick(*jobs_[i]));
    return FirstFailure(FlushAll(files, hooks_.flush_method), owners, end);
  }

  std::vector<std::size_t> JobsBefore(std::size_t end) const {
    std::vector<std::size_t> jobs(end);
    for (std::size_t i = 0; i < end; ++i) jobs[i] = i;
    return jobs;
  }

  // The scratch copies' data, then their names, then their folders: one
  // flush for each folder, answering for the first page in it.
  std::size_t FlushScratchCopies(std::size_t end) {
    end = FlushTogether(JobsBefore(end), end, [](Job& job) -> FileHandle& { return job.scratch->file(); });
    end = EachUntilFailure(end, [](Job& job) { job.scratch->Name(); });
    std::map<std::string, std::size_t> first_in_folder;
    for (std::size_t i = 0; i < end; ++i) first_in_folder.try_emplace(jobs_[i]->scratch->folder(), i);
    std::vector<std::size_t> owners;
    for (const auto& [folder, i] : first_in_folder) owners.push_back(i);
    end = FlushTogether(owners, end, [](Job& job) -> FileHandle& { return job.scratch->folder_handle(); });
    return EachUntilFailure(end, [](Job& job) { job.scratch->CloseFolder(); });
  }

  // Pass two, page after page; a cancel leaves the pages not yet begun.
  std::size_t WritePages(std::size_t end) {
    for (std::size_t i = 0; i < end; ++i) {
      if (Cancelled()) {
        cancelled_ = true;
        return i;
      }
      if (hooks_.page_started) hooks_.page_started(jobs_[i]->outcome);
      try {
        CopyBack(*jobs_[i], find_, notice_);
      } catch (const EInOutError&) {
        jobs_[i]->failure = std::current_exception();
        return i;
      }
    }
    return end;
  }

  // The pages' flush; then each page is closed, its journal entry made and
  // its scratch copy removed. From a page whose flush (or close) failed on,
  // the pages of the group keep their complete scratch copies.
  void CompletePages(std::size_t end) {
    std::size_t flushed = FlushTogether(JobsBefore(end), end, [](Job& job) -> FileHandle& { return job.page; });
    std::vector<std::string> finished;
    for (std::size_t i = 0; i < end; ++i) {
      Job& job = *jobs_[i];
      if (i < flushed) {
        try {
          job.page.Close();
          if (job.entry != nullptr) job.entry->Commit();
        } catch (const EInOutError&) {
          job.failure = std::current_exception();
          flushed = i;
        }
      }
      if (i >= flushed) {
        job.scratch->Keep();
        continue;
      }
      finished.push_back(job.scratch->Disown());
      job.scratch.reset();
      if (hooks_.page_rewritten) hooks_.page_rewritten(job.outcome);
    }
    RemoveAll(finished);
  }

  const std::string_view find_;
  const std::string_view notice_;
  const BatchHooks& hooks_;
  const std::size_t limit_;
  std::vector<std::unique_ptr<Job>> jobs_;
  std::set<std::string> paths_;
  std::set<std::pair<std::uint64_t, std::uint64_t>> identities_;
  std::uint64_t group_bytes_ = 0;
  bool cancelled_ = false;
};

}  // namespace

void RunReplaceBatch(const FileList& file_list, std::string_view find_text,
                     std::string_view new_notice, const BatchHooks& hooks) {
  const std::size_t count = file_list.size();
  if (count == 0) {
    if (hooks.question_beep) hooks.question_beep();
    throw EAbort();
  }
  Batch batch(find_text, new_notice, hooks);
  for (std::size_t i = 0; i < count; ++i) {
    const FileListEntry entry = file_list[i];
    if (entry.checked) batch.Add(entry.path);
  }
  batch.Finish();
}

}  // namespace quillane
