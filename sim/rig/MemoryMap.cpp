/*
 * Walks a process's address space, sums its private regions by allocation, and then labels the
 * allocations. CommittedMemoryOf builds the list with the kind left at Other; Attribute must
 * follow before the totals by kind mean anything.
 */
#include "sim/rig/MemoryMap.h"

#include <algorithm>
#include <map>

namespace rig {

const char* KindName(RegionKind kind)
{
    switch (kind) {
    case RegionKind::ThreadStack: return "thread stack";
    case RegionKind::ThreadBlock: return "thread block";
    case RegionKind::ProcessBlock: return "process block";
    case RegionKind::Heap: return "heap";
    case RegionKind::Other: break;
    }
    return "not attributed";
}

std::size_t MemoryMap::Total() const
{
    std::size_t sum = 0;
    for (const auto& a : allocations) sum += a.committed;
    return sum;
}

std::size_t MemoryMap::Total(RegionKind kind) const
{
    std::size_t sum = 0;
    for (const auto& a : allocations) sum += a.kind == kind ? a.committed : 0;
    return sum;
}

MemoryMap CommittedMemoryOf(HANDLE process)
{
    std::map<std::uintptr_t, CommittedAllocation> byBase;
    MEMORY_BASIC_INFORMATION region{};
    const char* at = nullptr;
    while (VirtualQueryEx(process, at, &region, sizeof region) == sizeof region) {
        // Regions only reserved count towards the extent too, so a stack of 1 MiB with 64 KiB
        // committed is one allocation, and its lowest address still falls inside.
        if (region.State != MEM_FREE && region.Type == MEM_PRIVATE) {
            auto& a = byBase[reinterpret_cast<std::uintptr_t>(region.AllocationBase)];
            a.base = reinterpret_cast<std::uintptr_t>(region.AllocationBase);
            a.reserved += region.RegionSize;
            if (region.State == MEM_COMMIT) a.committed += region.RegionSize;
        }
        const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
        // At the top of the address space the sum can wrap to a lower address, which would start
        // the walk again.
        if (next <= at) break;
        at = next;
    }
    MemoryMap map;
    for (const auto& [base, a] : byBase) {
        // Allocations with nothing committed are dropped here, so an address inside one is never
        // matched later.
        if (a.committed) map.allocations.push_back(a);
    }
    std::sort(map.allocations.begin(), map.allocations.end(),
              [](const CommittedAllocation& x, const CommittedAllocation& y) { return x.committed > y.committed; });
    return map;
}

void Attribute(MemoryMap& map, const ProcessLayout& layout)
{
    for (auto& a : map.allocations) {
        // Subtracting avoids an overflow of base + reserved. The end is excluded: base 0x10000
        // with extent 0x1000 holds 0x10FFF but not 0x11000.
        auto within = [&](std::uintptr_t address) { return address >= a.base && address - a.base < a.reserved; };
        for (const auto& t : layout.threads) {
            if (t.stack && within(t.stack)) {
                a.kind = RegionKind::ThreadStack;
                a.threadId = t.id;
            } else if (t.block && within(t.block)) {
                a.kind = RegionKind::ThreadBlock;
                a.threadId = t.id;
            }
        }
        // A thread's claim comes first, then the process block, then a heap, so an allocation
        // holding several of these gets one label and its bytes count once.
        if (a.kind != RegionKind::Other) continue;
        if (layout.processBlock && within(layout.processBlock))
            a.kind = RegionKind::ProcessBlock;
        else if (std::any_of(layout.heaps.begin(), layout.heaps.end(), within))
            a.kind = RegionKind::Heap;
    }
}

}  // namespace rig
