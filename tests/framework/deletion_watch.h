// Counts how often the memory at one address is released, through the test
// program's own global operator new and delete.
#pragma once

#include <atomic>

class DeletionWatch {
public:
  explicit DeletionWatch(const void* watched);
  ~DeletionWatch();

  int Deletions() const;

  // Called by the replaced operator delete.
  static void Released(void* memory);
};
