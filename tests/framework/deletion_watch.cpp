/*
 * Replaces the global operator new and delete with malloc and free, so that releases pass through
 * Released, which counts those at the watched address. Address and count are shared globals: a
 * second DeletionWatch takes over from the first, so use one at a time.
 */
#include "deletion_watch.h"

#include <cstdlib>
#include <new>

namespace {
std::atomic<const void*> watchedMemory{nullptr};
std::atomic<int> deletions{0};
}  // namespace

DeletionWatch::DeletionWatch(const void* watched) {
  deletions = 0;
  watchedMemory = watched;
}

DeletionWatch::~DeletionWatch() { watchedMemory = nullptr; }

int DeletionWatch::Deletions() const { return deletions; }

void DeletionWatch::Released(void* memory) {
  if (memory != nullptr && memory == watchedMemory.load()) ++deletions;
}

void* operator new(std::size_t size) {
  // malloc(0) may return null, which would look like exhausted memory.
  if (void* memory = std::malloc(size != 0 ? size : 1)) return memory;
  throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
  DeletionWatch::Released(memory);
  std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept { operator delete(memory); }
