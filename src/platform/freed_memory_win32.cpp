#include "platform/freed_memory.h"

#include <malloc.h>
#include <windows.h>

namespace orvane {

void ReturnFreedMemory() {
  // Gives the C runtime's free blocks back to the process heap, and the heap's free pages back
  // to the system.
  _heapmin();
  HeapCompact(GetProcessHeap(), 0);
}

}  // namespace orvane
