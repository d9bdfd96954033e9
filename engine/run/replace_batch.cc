#include "engine/run/replace_batch.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "engine/forms/line_pass.h"
#include "engine/journal/journal.h"
#include "engine/rewrite/flush_step.h"
#include "engine/rewrite/group_steps.h"
#include "engine/rewrite/page_rewrite.h"
#include "engine/rewrite/removal.h"
#include "engine/rewrite/rewrite_group.h"
#include "engine/run/page_facts.h"
#include "engine/run/page_visits.h"
#include "engine/run/refusals.h"
#include "engine/sys/folder.h"
#include "engine/sys/io_error.h"
#include "engine/sys/worker_pool.h"

namespace quillane {
namespace {

// What the passes see of a page and of its new text, for its figures (see
// page_facts.h), and the taps that show it to them: the page's facts and
// the matches in it as pass one reads it (its new text, when it is left
// alone), the matches left as pass two writes it.
struct Seen {
  Seen(const std::vector<std::string>& forms, const Matcher* counted)
      : facts(forms), in_page(counted), in_new_text(counted) {}
  PageFacts facts;
  OccurrenceCounter in_page, in_new_text;
  TeeTap reading{facts, in_page};
  std::optional<TeeTap> reading_for_journal, writing_for_journal;
};

// `seen`'s tap, followed by the journal's when there is one (held in `both`).
ByteTap* AndJournal(ByteTap& seen, std::optional<TeeTap>& both, ByteTap* journal) {
  return journal == nullptr ? &seen : &both.emplace(seen, *journal);
}

// A page on its way through a group: its rewrite (the page locked from its
// opening to its end, so a second batch on it is refused before it does
// anything), its journal entry, its matcher, its first pass and what it
// came to. A page left alone, because the batch would not change it, keeps
// its job without a rewrite, so that it is said in list order. Until its
// first pass, a page has its opening (or what made it fail) and its folder.
struct Job {
  explicit Job(const std::string& path) { outcome.path = path; }
  ~Job() {
    if (entry != nullptr && rewrite != nullptr) entry->set_touched(rewrite->touched());
  }
  FileHandle page;
  FileIdentity identity;
  std::shared_ptr<Folder> folder;
  std::exception_ptr failure;
  std::unique_ptr<PageRewrite> rewrite;
  std::unique_ptr<JournalEntry> entry;
  std::unique_ptr<PageMatcher> matcher;
  std::unique_ptr<Seen> seen;
  PassFigures first;
  PageOutcome outcome;
  bool unchanged = false;
  // A page left alone whose copy's temporary name was removed: its folder
  // is flushed with the group's removals.
  bool name_removed = false;
};

// Pass one: the page into its scratch copy, not yet flushed nor named. What
// the batch refuses (see refusals.h) is refused first, before anything is
// made. With a journal, the page's original bytes go into its entry as they
// are read, and the copy is complete before the page is touched. A page
// that does not change is left alone: its scratch copy (never named nor
// flushed) goes, and its journal entry keeps nothing. The pages of a group
// take it side by side: nothing here is shared with another page but the
// journal's copies and the page's folder (whose calls are safe from any
// thread).
void CopyToScratch(Job& job, std::string_view find_text, std::string_view new_notice,
                   const RewriteMode& mode, const std::vector<std::string>& forms, Journal* journal) {
  static const std::vector<std::string> kNoForms;
  job.rewrite = std::make_unique<PageRewrite>(job.folder, std::move(job.page));
  FirstBlock first = ReadFirstBlock(job.rewrite->page());  // for the checks and the pass
  const PageEncoding encoding = CheckRefusals(job.rewrite->page(), *job.rewrite->folder(),
                                              job.outcome.path, mode, first.bytes(), first.ended);
  job.outcome.encoding = mode.every_form ? encoding.name : "";
  job.matcher = std::make_unique<PageMatcher>(find_text, new_notice, mode, encoding);
  const Matcher& matcher = job.matcher->get();
  job.seen = std::make_unique<Seen>(HintsAtOtherForms(matcher, mode) ? forms : kNoForms,
                                    matcher.active() ? &matcher : nullptr);
  if (journal != nullptr) job.entry = journal->Begin(*job.rewrite);
  try {
    job.rewrite->Copy([&](FileHandle page, LineWriter& scratch) {
      LineReader reader(std::move(page), mode.line_ends(), std::move(first));
      reader.set_tap(AndJournal(job.seen->reading, job.seen->reading_for_journal,
                                job.entry != nullptr ? &job.entry->Original() : nullptr));
      job.first = FiguresOf(CopyReplacingFirst(reader, scratch, job.matcher->get()), reader, scratch);
      reader.Close();
      job.unchanged = !Changes(job.first);
    });
  } catch (...) {
    if (job.entry != nullptr) job.entry->EndCopy(false);
    throw;
  }
  if (job.entry != nullptr) job.entry->EndCopy(!job.unchanged);
  // Until its second pass, a page has the figures of one left alone.
  SetFigures(job.outcome, job.first, job.first, job.seen->facts, job.seen->in_page.count(), mode);
  if (!job.unchanged) return;
  job.entry.reset();
  job.name_removed = job.rewrite->LeaveAlone();
  job.rewrite.reset();
}

// Pass two: the scratch copy, read through the descriptor that wrote it,
// back over the page, not yet flushed.
void CopyBack(Job& job, const RewriteMode& mode) {
  PassFigures second;
  job.rewrite->Write([&](FileHandle scratch, LineWriter& page) {
    LineReader reader(std::move(scratch), mode.line_ends());
    page.set_tap(AndJournal(job.seen->in_new_text, job.seen->writing_for_journal,
                            job.entry != nullptr ? &job.entry->Result() : nullptr));
    second = FiguresOf(CopyReplacingFirst(reader, page, job.matcher->get()), reader, page);
    reader.Close();
  });
  SetFigures(job.outcome, job.first, second, job.seen->facts, job.seen->in_new_text.count(), mode);
}

// The pages of a batch, taken in list order in groups that share their
// flushes: pass one for every page of a group (a few side by side, each
// then joining the group in list order), one flush step for all the
// scratch copies, their naming and one flush of each folder, pass two for
// every page, one flush step for all the pages; then the scratch copies go,
// while the next group's first pass goes on (at most two groups at once: the
// next group names no scratch copy before they are gone, so it writes no
// page before the group before it is complete).
// Whatever fails, what is left is what one page at a time leaves (pages
// before the failing one new, the failing one as the protocol says, pages
// after it untouched with nothing beside them), but for a failing flush of
// the pages: pages of that group after the failing one may then be
// rewritten already, each with its complete scratch copy kept.
// Going on past failing pages, each page of a group fails alone: it is
// left as the protocol leaves it, and the others go through every step.
class Batch {
 public:
  Batch(std::string_view find_text, std::string_view new_notice, const BatchHooks& hooks)
      : find_(find_text),
        notice_(new_notice),
        hooks_(hooks),
        limit_(GroupLimit(hooks.group_pages)),
        forms_(OtherForms(find_text)) {}

  // Opens the page, and takes it with the pages opened before it once they
  // fill what room the group has left; a page met again first has the
  // pages before it taken.
  void Add(const std::string& path) {
    if (Cancelled()) {
      // The group's pages are left untouched; those that failed are said.
      const std::vector<std::unique_ptr<Job>> jobs = std::move(jobs_);
      jobs_.clear();
      opened_.clear();
      Settle();
      for (const auto& job : jobs)
        if (job->outcome.failure && hooks_.page_failed) hooks_.page_failed(job->outcome);
      throw EAbort();
    }
    auto job = std::make_unique<Job>(path);
    // Opened before it is locked, so that its identity comes from the
    // opening's own stat: a page that is in the group already (by its name,
    // or as the same file through a link), and so locked, starts the next
    // group, so that its second visit reads what the first wrote.
    try {
      job->page = OpenForRewrite(path, false);
      job->identity = job->page.Identity();
    } catch (...) {
      return FailOpening(std::move(job));
    }
    if (ahead_.Count(path, job->identity) > 0 || visits_.Count(path, job->identity) > 0) {
      TakeOpened();
      if (visits_.Count(path, job->identity) > 0) RunGroup();
    }
    try {
      job->folder = FolderOf(path);
    } catch (...) {
      return FailOpening(std::move(job));
    }
    ahead_.Add(path, job->identity);
    opened_bytes_ += job->page.size_hint() == FileHandle::kNoSize ? 0 : job->page.size_hint();
    opened_.push_back(std::move(job));
    if (rewrites_ + opened_.size() >= limit_ || group_bytes_ + opened_bytes_ >= kGroupBytes)
      TakeOpened();
  }

  void Finish() {
    TakeOpened();
    RunGroup();
    Settle();
  }

 private:
  static constexpr std::uint64_t kGroupBytes = 64 << 20;
  static constexpr std::size_t kFlushThreads = 32;
  // First passes side by side, the batch's own thread among them: four at
  // most, as making the scratch copies contends in the file system beyond
  // that (with fifteen, 20,000 pages took as long, for 1.7 times the CPU).
  static std::size_t CopyThreads() {
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 4) - 1;
  }

  // A group whose pages are done, while its scratch copies are removed.
  struct Done {
    std::vector<std::unique_ptr<Job>> jobs;
    std::vector<std::size_t> owners;  // the job of each file removed
    std::size_t rewritten = 0;  // the jobs before this one were done
  };

  bool Cancelled() const { return hooks_.cancelled && hooks_.cancelled(); }

  // The folder of a page, shared by the group's pages in it.
  std::shared_ptr<Folder> FolderOf(const std::string& path) {
    std::shared_ptr<Folder>& folder = folders_[Folder::Of(path)];
    if (folder == nullptr) folder = std::make_shared<Folder>(Folder::Of(path));
    return folder;
  }

  // Whether the batch goes on past `failure`: a page's own file operation,
  // not the journal's.
  bool GoesOnPast(std::exception_ptr failure) const {
    if (!hooks_.keep_going) return false;
    try {
      std::rethrow_exception(failure);
    } catch (const EInOutError& error) {
      if (hooks_.journal == nullptr) return true;
      const std::string& journal = hooks_.journal->path();
      return error.path() != journal && !error.path().starts_with(journal + "/");
    } catch (...) {
    }
    return false;
  }

  // The failing job's outcome names the scratch copy it keeps, if any.
  static void NoteKeptScratchCopy(Job& job) {
    if (job.rewrite != nullptr) job.outcome.kept_scratch_copy = job.rewrite->kept_scratch_copy();
  }

  // The job failed with `failure`, a file operation's, and is said so, with
  // what it keeps.
  static void Failed(Job& job, std::exception_ptr failure) {
    NoteKeptScratchCopy(job);
    try {
      std::rethrow_exception(failure);
    } catch (const EInOutError& error) {
      job.outcome.failure = error;
    }
  }

  // The page `job` could not be opened: it fails in its turn, the pages
  // opened before it taken first.
  void FailOpening(std::unique_ptr<Job> job) {
    job->failure = std::current_exception();
    opened_.push_back(std::move(job));
    TakeOpened();
  }

  // The pages opened: their first passes side by side, then each into the
  // group in list order, as if it had been taken alone.
  void TakeOpened() {
    copy_pool_.Run(opened_.size(), [this](std::size_t i) {
      Job& job = *opened_[i];
      if (job.failure != nullptr) return;
      try {
        CopyToScratch(job, find_, notice_, hooks_.mode, forms_, hooks_.journal);
      } catch (...) {
        job.failure = std::current_exception();
      }
    });
    ahead_.Clear();
    opened_bytes_ = 0;
    while (!opened_.empty()) {
      std::unique_ptr<Job> job = std::move(opened_.front());
      opened_.pop_front();
      Join(std::move(job));
    }
  }

  // A page whose first pass is over joins the group; the group is run once
  // it is full.
  void Join(std::unique_ptr<Job> job) {
    if (!Try(*job)) {
      jobs_.push_back(std::move(job));
      return;
    }
    const bool unchanged = job->unchanged;
    const std::string path = job->outcome.path;
    const FileIdentity identity = job->identity;
    jobs_.push_back(std::move(job));
    if (unchanged) return;
    visits_.Add(path, identity);
    group_bytes_ += jobs_.back()->outcome.bytes_before;
    if (++rewrites_ >= limit_ || group_bytes_ >= kGroupBytes) RunGroup();
  }

  // Records the page `job` that is not yet in the group, once its first
  // pass is over; gives whether it succeeded. When the batch goes on past
  // its failure, the job is failed (and said in list order, with its
  // group). Otherwise the pages opened after it are dropped, untouched, and
  // the pages of the group before it completed (an earlier failure among
  // them wins); then its own failure goes on.
  bool Try(Job& job) {
    try {
      if (job.failure != nullptr) std::rethrow_exception(job.failure);
      if (job.entry != nullptr) job.entry->Record();
      return true;
    } catch (...) {
      if (GoesOnPast(std::current_exception())) {
        Failed(job, std::current_exception());
        job.entry.reset();
        job.rewrite.reset();
        return false;
      }
      const PageOutcome outcome = job.outcome;
      job.rewrite.reset();
      opened_.clear();
      RunGroup();
      Settle(false);
      if (hooks_.page_failed) hooks_.page_failed(outcome);
      throw;
    }
  }

  // Each step works on the jobs still going: a job whose step failed, and
  // every job after it, go no further (the jobs after it untouched, their
  // scratch copies removed with them); going on past failing pages, only
  // the job that failed.
  void RunGroup() {
    Settle();
    GroupSteps steps(jobs_.size(), pool_, hooks_.keep_going ? Failures::kEachAlone : Failures::kStopTheRest);
    std::vector<PageRewrite*> rewrites;
    for (const auto& job : jobs_) rewrites.push_back(job->rewrite.get());
    RewriteGroup group(steps, std::move(rewrites), hooks_.flush_method, hooks_.journal);
    // With a journal, the lines that say the pages may be written reach the
    // disk with their folders, and the lines that say they are written only
    // after them.
    group.NameScratchCopies([&](std::size_t i) {
      if (jobs_[i]->entry != nullptr) jobs_[i]->entry->Started();
    });
    group.WritePages([&](std::size_t i) { WritePage(steps, i); });
    // The lines that say the pages are written reach the disk while the
    // next group's first pass goes on, before any scratch copy goes.
    std::vector<FileHandle*> after_pages;
    std::vector<Leftover> leftovers = group.CompletePages(
        [&](std::size_t i) {
          if (jobs_[i]->entry != nullptr) jobs_[i]->entry->Committed();
        },
        done_.owners, &after_pages);
    std::vector<std::shared_ptr<Folder>> names_removed;
    for (const auto& job : jobs_)
      if (job->name_removed) names_removed.push_back(job->folder);
    done_.rewritten = steps.end();
    const std::exception_ptr stop = hooks_.keep_going ? GoOnPast(steps) : steps.failure();
    done_.jobs = std::move(jobs_);
    jobs_.clear();
    visits_.Clear();
    // The folders of the pages opened for the next group stay shared.
    folders_.clear();
    for (const auto& job : opened_)
      if (job->folder != nullptr) folders_.try_emplace(job->folder->path(), job->folder);
    group_bytes_ = 0;
    rewrites_ = 0;
    removal_.Start(std::move(leftovers), std::move(after_pages), std::move(names_removed));
    if (stop != nullptr && !hooks_.keep_going) {
      Job& job = *done_.jobs[steps.failed()];
      NoteKeptScratchCopy(job);
      const PageOutcome failed = job.outcome;
      Settle(false);
      if (hooks_.page_failed) hooks_.page_failed(failed);
      std::rethrow_exception(stop);
    }
    if (stop != nullptr) {
      Settle(false);
      std::rethrow_exception(stop);
    }
    if (cancelled_) {
      Settle();
      throw EAbort();
    }
  }

  // The group before is complete: its scratch copies are gone (or said to
  // be left), and its pages are reported. Then, with `raise`, a failure of
  // the flush before the removals (the journal's) stops the batch: the
  // group's pages are rewritten, each beside its scratch copy.
  void Settle(bool raise = true) {
    if (done_.jobs.empty()) return;
    const std::vector<bool> removed = removal_.Wait();
    Done done = std::move(done_);
    done_ = {};
    for (std::size_t k = 0; k < removed.size(); ++k)
      if (!removed[k]) done.jobs[done.owners[k]]->outcome.scratch_copy_left = removal_.files()[k].path;
    for (std::size_t i = 0; i < done.rewritten; ++i) {
      const Job& job = *done.jobs[i];
      const auto& said = job.outcome.failure ? hooks_.page_failed
                         : job.unchanged     ? hooks_.page_unchanged
                                             : hooks_.page_rewritten;
      if (said) said(job.outcome);
    }
    if (raise && removal_.failure() != nullptr) std::rethrow_exception(removal_.failure());
  }

  // Going on past the group's failing jobs: each is said as failed, with
  // its own failure. Gives the failure that stops the batch all the same,
  // once the group is said: one that is not a file operation's, or the
  // journal's (which every job of the group shares).
  std::exception_ptr GoOnPast(const GroupSteps& steps) {
    std::exception_ptr stop = steps.shared_failure();
    for (std::size_t i = 0; i < steps.end(); ++i) {
      const std::exception_ptr failure = steps.failure_of(i);
      if (failure == nullptr) continue;
      Failed(*jobs_[i], failure);
      if (!jobs_[i]->outcome.failure && stop == nullptr) stop = failure;
    }
    return stop;
  }

  // Pass two, page after page; a cancel leaves the pages not yet begun.
  void WritePage(GroupSteps& steps, std::size_t i) {
    if (cancelled_ || Cancelled()) {
      cancelled_ = true;
      return steps.Stop(i);
    }
    if (hooks_.page_started) hooks_.page_started(jobs_[i]->outcome);
    CopyBack(*jobs_[i], hooks_.mode);
  }

  const std::string_view find_;
  const std::string_view notice_;
  const BatchHooks& hooks_;
  const std::size_t limit_;
  const std::vector<std::string> forms_;  // for the hint at other forms
  std::vector<std::unique_ptr<Job>> jobs_;
  PageVisits visits_;  // the group's pages that it rewrites
  // Pages opened, not yet through their first pass, and what they hold.
  std::deque<std::unique_ptr<Job>> opened_;
  PageVisits ahead_;
  std::uint64_t opened_bytes_ = 0;
  std::map<std::string, std::shared_ptr<Folder>> folders_;
  std::uint64_t group_bytes_ = 0;
  std::size_t rewrites_ = 0;  // jobs of the group that rewrite their page
  bool cancelled_ = false;
  WorkerPool pool_{kFlushThreads - 1};  // and the batch's own thread
  WorkerPool copy_pool_{CopyThreads()};
  Removal removal_{pool_};
  Done done_;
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
