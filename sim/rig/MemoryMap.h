#pragma once
// Where a process's committed private memory is, allocation by allocation:
// each allocation (the regions that share one allocation base) with its
// committed bytes and what it is, as far as the process's own records tell:
// a thread's stack, a thread's block, the process block, a heap, or none of
// these. The records are read inside the process by the probe (LayoutOf in
// RigProbe.h), since under qemu no other process can read its memory.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rig {

enum class RegionKind { ThreadStack, ThreadBlock, ProcessBlock, Heap, Other };
const char* KindName(RegionKind kind);

struct CommittedAllocation {
    std::uintptr_t base = 0;
    std::size_t committed = 0;  // committed bytes of the allocation's private regions
    std::size_t reserved = 0;   // its private regions' whole extent
    RegionKind kind = RegionKind::Other;
    DWORD threadId = 0;  // for a stack or a thread's block
};

struct MemoryMap {
    std::vector<CommittedAllocation> allocations;  // the largest first
    std::size_t Total() const;
    std::size_t Total(RegionKind kind) const;
};

// What the process says of its own memory.
struct ProcessLayout {
    struct Thread {
        DWORD id = 0;
        std::uintptr_t block = 0, stack = 0;  // the stack's lowest address
    };
    std::vector<std::uintptr_t> heaps;  // addresses inside its heaps
    std::vector<Thread> threads;
    std::uintptr_t processBlock = 0;
};

// The committed private allocations, read from outside.
MemoryMap CommittedMemoryOf(HANDLE process);
// Says what each allocation is, by the addresses of the layout that fall
// inside it.
void Attribute(MemoryMap& map, const ProcessLayout& layout);

}  // namespace rig
