#include "platform/freed_memory.h"

#include <malloc.h>

namespace orvane {

void ReturnFreedMemory() {
  // Releases the free top of the heap and every whole free page inside it, in all arenas.
  malloc_trim(0);
}

}  // namespace orvane
