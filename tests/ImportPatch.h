#pragma once
// Makes a system function answer as the test says, for this test program's
// own calls of it: its entries in the program's import address table point
// at a stand-in while the object lives. The code under test is unchanged and
// calls through the table as the shipped program does; the system's own
// callers (inside the system libraries) are not affected.
#include <windows.h>

#include <cstring>

class ImportPatch {
public:
    // library as the import table names it (any case), e.g. "user32.dll".
    ImportPatch(const char* library, const char* function, const void* standIn)
    {
        auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        if (imports.VirtualAddress == 0) return;
        for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
             entry->Name != 0; ++entry) {
            if (lstrcmpiA(reinterpret_cast<const char*>(base + entry->Name), library) != 0) continue;
            if (entry->OriginalFirstThunk == 0) continue;  // no names to match by
            const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
            auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
            for (size_t i = 0; names[i].u1.AddressOfData != 0; ++i) {
                if (IMAGE_SNAP_BY_ORDINAL(names[i].u1.Ordinal)) continue;
                const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names[i].u1.AddressOfData);
                if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
                if (m_count == kMaxSlots) break;
                void** slot = reinterpret_cast<void**>(&slots[i].u1.Function);
                m_slots[m_count] = slot;
                m_originals[m_count] = Write(slot, standIn);
                ++m_count;
            }
        }
    }
    ~ImportPatch()
    {
        for (size_t i = 0; i < m_count; ++i) Write(m_slots[i], m_originals[i]);
    }
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;

    // False: the program does not import the function, and nothing changed.
    bool Applied() const { return m_count > 0; }
    // The system's function, for a stand-in that fails only some calls.
    template <class Fn> Fn Original() const { return reinterpret_cast<Fn>(m_originals[0]); }

private:
    static const void* Write(void** slot, const void* value)
    {
        DWORD was = 0;
        VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &was);
        // Other threads of the test may call through the slot meanwhile.
        void* previous = InterlockedExchangePointer(slot, const_cast<void*>(value));
        VirtualProtect(slot, sizeof *slot, was, &was);
        return previous;
    }

    static constexpr size_t kMaxSlots = 4;
    void** m_slots[kMaxSlots] = {};
    const void* m_originals[kMaxSlots] = {};
    size_t m_count = 0;
};
