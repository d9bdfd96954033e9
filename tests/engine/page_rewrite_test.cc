// The rewrite's steps refuse to run out of their order: a page is never
// written before its scratch copy and that copy's name are flushed, and
// its copy is never given up before the page is flushed.

#include "engine/rewrite/page_rewrite.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support.h"

namespace quillane {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

void CopyAll(FileHandle page, LineWriter& scratch) {
  char block[64];
  for (std::size_t n; (n = page.ReadSome(block, sizeof block)) > 0;) scratch.Write({block, n});
}
void WriteNew(FileHandle, LineWriter& page) { page.Write("new\n"); }

// The steps in their order.
const std::vector<std::pair<std::string, std::function<void(PageRewrite&)>>>& Steps() {
  static const std::vector<std::pair<std::string, std::function<void(PageRewrite&)>>> steps = {
      {"copy", [](PageRewrite& r) { r.Copy(CopyAll); }},
      {"copy flushed", [](PageRewrite& r) { r.CopyFlushed(); }},
      {"name", [](PageRewrite& r) { r.Name(); }},
      {"folder flushed", [](PageRewrite& r) { r.FolderFlushed(); }},
      {"write", [](PageRewrite& r) { r.Write(WriteNew); }},
      {"page flushed", [](PageRewrite& r) { r.Flushed(); }},
      {"finish", [](PageRewrite& r) { r.Finish(); }},
      {"close", [](PageRewrite& r) { r.Close(); }}};
  return steps;
}

TEST(PageRewrite, EveryStepOutOfItsOrderIsALogicError) {
  const auto& steps = Steps();
  // Taken after the steps before `done`, each later step but the next is
  // refused, and leaves the page as it was.
  for (std::size_t done = 0; done < steps.size(); ++done) {
    for (std::size_t wrong = done + 1; wrong < steps.size(); ++wrong) {
      TempDir dir;
      const std::string page = dir / "page.html";
      WriteFile(page, "old\n");
      PageRewrite rewrite(std::make_shared<Folder>(dir.path()), page);
      for (std::size_t k = 0; k < done; ++k) steps[k].second(rewrite);
      EXPECT_THROW(steps[wrong].second(rewrite), std::logic_error)
          << steps[wrong].first << " after " << (done == 0 ? "nothing" : steps[done - 1].first);
      if (done < 4) {
        EXPECT_EQ(ReadFile(page), "old\n") << steps[wrong].first;
      }
    }
  }
}

// A page left alone is so only once copied, and only before its copy is
// flushed; an unnamed copy leaves no name to remove.
TEST(PageRewrite, APageIsLeftAloneOnlyRightAfterItsCopy) {
  for (std::size_t done = 0; done < 3; ++done) {
    TempDir dir;
    const std::string page = dir / "page.html";
    WriteFile(page, "old\n");
    PageRewrite rewrite(std::make_shared<Folder>(dir.path()), page);
    for (std::size_t k = 0; k < done; ++k) Steps()[k].second(rewrite);
    if (done != 1) {
      EXPECT_THROW(rewrite.LeaveAlone(), std::logic_error) << done;
      continue;
    }
    EXPECT_FALSE(rewrite.LeaveAlone()) << "an unnamed copy has no name to remove";
    EXPECT_EQ(ReadFile(page), "old\n");
    EXPECT_EQ(testing::Names(dir.path()), std::vector<std::string>{"page.html"});
  }
}

TEST(PageRewrite, InItsOrderItRewritesThePage) {
  TempDir dir;
  const std::string page = dir / "page.html";
  WriteFile(page, "old\n");
  PageRewrite rewrite(std::make_shared<Folder>(dir.path()), page);
  Leftover leftover;
  for (const auto& [name, step] : Steps()) {
    if (name == "finish")
      leftover = rewrite.Finish();
    else
      step(rewrite);
  }
  EXPECT_EQ(ReadFile(page), "new\n");
  EXPECT_EQ(leftover.path, page + ".bak");
  EXPECT_EQ(ReadFile(leftover.path), "old\n");
}

}  // namespace
}  // namespace quillane
