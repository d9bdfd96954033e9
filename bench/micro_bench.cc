// Throughput of the line reader and of the pass over a line, beside memchr
// and memcpy over the same bytes.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

#include "engine/forms/line_pass.h"
#include "engine/sys/io_buffer.h"
#include "engine/text/line_reader.h"
#include "engine/text/line_writer.h"

namespace {

constexpr std::size_t kFileSize = 64 << 20;
const std::string kNotice = "Copyright 2002 Acme";

// 64 MiB of CR LF lines of 80 bytes, the notice on one line in 50, in the
// page cache.
const std::string& TestFile() {
  // Made once, on the first call, then shared by the benchmarks; the process id in the name keeps
  // runs at the same time apart.
  static const std::string path = [] {
    std::string p = "/tmp/quillane-micro-" + std::to_string(::getpid()) + ".html";
    std::string bytes;
    // The size is tested before each 78 + 2 = 80 bytes are added, so the last line runs past
    // kFileSize: 838,861 lines make 67,108,880 bytes, 16 more than 64 MiB.
    for (int i = 0; bytes.size() < kFileSize; ++i) {
      std::string line(78, 'a' + i % 26);
      // The notice's 19 bytes take the place of 19 others, at 30 to 48, so the line keeps its 78.
      if (i % 50 == 0) line.replace(30, kNotice.size(), kNotice);
      bytes += line + "\r\n";
    }
    std::FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    std::atexit([] { std::remove(TestFile().c_str()); });
    return p;
  }();
  return path;
}

void BM_ReadLine(benchmark::State& state) {
  for (auto _ : state) {
    // A reader is used up once it reaches the end, so each iteration opens a new one; opening and
    // closing count in the time.
    quillane::LineReader reader = quillane::OpenForReading(TestFile());
    while (!reader.AtEnd()) benchmark::DoNotOptimize(reader.ReadLine());
    reader.Close();
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_ReadLine)->Unit(benchmark::kMillisecond);

void BM_ReadPieces(benchmark::State& state) {
  for (auto _ : state) {
    quillane::LineReader reader = quillane::OpenForReading(TestFile());
    while (!reader.AtEnd()) benchmark::DoNotOptimize(reader.ReadPiece());
    reader.Close();
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_ReadPieces)->Unit(benchmark::kMillisecond);

// One pass of the batch into a file in the page cache, not flushed.
void BM_CopyReplacingFirst(benchmark::State& state) {
  const std::string out = TestFile() + ".out";
  for (auto _ : state) {
    quillane::LineReader reader = quillane::OpenForReading(TestFile());
    quillane::LineWriter writer(quillane::OpenRegularForWriting(out), false);
    // The notice is replaced by itself, so a match does not change the line's length.
    quillane::CopyReplacingFirst(reader, writer, kNotice, kNotice);
  }
  // The end of the loop stops the timer, so removing the output is not counted.
  std::remove(out.c_str());
  state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_CopyReplacingFirst)->Unit(benchmark::kMillisecond);

// The same copy in blocks, without looking at the bytes.
void BM_CopyBlocks(benchmark::State& state) {
  const std::string out = TestFile() + ".out";
  // Allocated once, outside the timing, and left uninitialised: only the n bytes that ReadSome has
  // just filled are written out.
  auto buffer = std::make_unique_for_overwrite<char[]>(quillane::kIoBufferSize);
  for (auto _ : state) {
    quillane::FileHandle in = quillane::OpenRegularForReading(TestFile());
    quillane::FileHandle to = quillane::OpenRegularForWriting(out);
    for (std::size_t n; (n = in.ReadSome(buffer.get(), quillane::kIoBufferSize)) > 0;)
      to.WriteAll(buffer.get(), n);
  }
  std::remove(out.c_str());
  state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_CopyBlocks)->Unit(benchmark::kMillisecond);

// One line of a page through the batch's pass, with its notice and without.
void PassOverOneLine(benchmark::State& state, const std::string& line) {
  std::string out;
  for (auto _ : state) {
    // Emptied so that the output does not grow from one iteration to the next; the string keeps
    // its memory for reuse.
    out.clear();
    quillane::LineReader reader(line);
    quillane::LineWriter writer(out);
    benchmark::DoNotOptimize(quillane::CopyReplacingFirst(reader, writer, kNotice, kNotice));
  }
  state.SetBytesProcessed(state.iterations() * line.size());
}

void BM_PassOverALine(benchmark::State& state) {
  std::string line(78, 'x');
  line.replace(30, kNotice.size(), kNotice);
  PassOverOneLine(state, line);
}
BENCHMARK(BM_PassOverALine);

// No byte of this line occurs in the notice, and at 78 bytes it is as long as the matching line,
// so the two rates compare directly.
void BM_PassOverALineNoMatch(benchmark::State& state) { PassOverOneLine(state, std::string(78, 'x')); }
BENCHMARK(BM_PassOverALineNoMatch);

// The same bytes as the file, in memory, for the baselines.
const std::string& Bytes() {
  static const std::string bytes = [] {
    std::FILE* f = std::fopen(TestFile().c_str(), "rb");
    // The 1,024 bytes of extra room take in the 16 by which the file exceeds kFileSize; resize
    // then cuts the string to what fread gave.
    std::string b(kFileSize + 1024, '\0');
    b.resize(std::fread(b.data(), 1, b.size(), f));
    std::fclose(f);
    return b;
  }();
  return bytes;
}

void BM_MemchrCarriageReturns(benchmark::State& state) {
  const std::string& b = Bytes();
  for (auto _ : state) {
    const char* p = b.data();
    const char* end = p + b.size();
    // Each line has one CR. After the last, only its LF is left to search, so memchr gives null
    // and the loop ends with 838,861 lines.
    std::size_t lines = 0;
    while ((p = static_cast<const char*>(std::memchr(p, '\r', end - p))) != nullptr) ++p, ++lines;
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(state.iterations() * b.size());
}
BENCHMARK(BM_MemchrCarriageReturns)->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state) {
  const std::string& b = Bytes();
  // Filled before the loop, so that allocating and first touching this memory are not timed with
  // the copy.
  std::string out(b.size(), '\0');
  for (auto _ : state) {
    std::memcpy(out.data(), b.data(), b.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * b.size());
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
