// The three things quillane-batch does; each says what it did through its
// Output or on standard error, and gives the exit status.
#pragma once

#include <string>

#include "cli/options/options.h"
#include "cli/output/output.h"
#include "engine/run/page_outcome.h"

namespace quillane {

// Writes nothing; every page is said, whatever happens to the others.
int DryRun(const FileList& pages, const Options& options, Output& out);
// Runs the batch; stops at the first failing page.
int Run(const FileList& pages, const Options& options, Output& out);
// Undoes a journaled run; says each page that was not restored, and why.
int Undo(const std::string& folder);

}  // namespace quillane
