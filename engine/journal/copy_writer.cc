#include "engine/journal/copy_writer.h"

#include <system_error>

#include "engine/sys/io_error.h"

namespace quillane {

CopyWriter::CopyWriter(FileHandle file, WritebackPacer pacer) : file_(std::move(file)), pacer_(pacer) {
  try {
    thread_ = std::thread([this] { WriteAll(); });
  } catch (const std::system_error&) {
    // Each copy is then written by the thread that hands it over.
  }
}

CopyWriter::~CopyWriter() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  handed_.notify_one();
  if (thread_.joinable()) thread_.join();
}

CopyWriter::Ticket CopyWriter::Hand(std::string bytes, std::uint64_t offset) {
  std::unique_lock lock(mutex_);
  if (!thread_.joinable()) {
    const Ticket ticket = next_++;
    if (failure_ == nullptr) Done(Write({std::move(bytes), offset}));
    if (failure_ != nullptr) std::rethrow_exception(failure_);
    return ticket;
  }
  // Numbered once it is queued: a copy that could not be (out of memory)
  // is no one's to wait for, and numbers no later copy.
  queue_.push_back({std::move(bytes), offset});
  const Ticket ticket = next_++;
  lock.unlock();
  handed_.notify_one();
  return ticket;
}

void CopyWriter::Wait(Ticket ticket) {
  std::unique_lock lock(mutex_);
  const auto failed = [&] { return failure_ != nullptr && failed_ <= ticket; };
  written_.wait(lock, [&] { return done_ > ticket || failed(); });
  if (failed()) std::rethrow_exception(failure_);
}

void CopyWriter::WriteAll() {
  std::unique_lock lock(mutex_);
  while (failure_ == nullptr) {
    handed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    const Copy copy = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    std::exception_ptr failure = Write(copy);
    lock.lock();
    Done(std::move(failure));
    written_.notify_all();
  }
}

std::exception_ptr CopyWriter::Write(const Copy& copy) {
  try {
    file_.WriteAllAt(copy.bytes.data(), copy.bytes.size(), copy.offset);
  } catch (...) {
    return std::current_exception();
  }
  if (!pacing_) return nullptr;
  try {
    pacer_.Written(file_, 0, copy.offset + copy.bytes.size());
  } catch (const EInOutError&) {
    pacing_ = false;  // left to the flush, which meets whatever went wrong
  }
  return nullptr;
}

void CopyWriter::Done(std::exception_ptr failure) {
  if (failure != nullptr) {
    failure_ = std::move(failure);
    failed_ = done_;
  }
  ++done_;
}

}  // namespace quillane
