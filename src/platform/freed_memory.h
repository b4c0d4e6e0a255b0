#pragma once
// Giving freed memory back to the system. The allocator keeps what a program frees for its
// next allocations: after a long list or a large track is let go, the process would stay as
// large as it ever was. Called where much has just been freed (Clear list, a list replaced).

namespace orvane {

void ReturnFreedMemory();

}  // namespace orvane
