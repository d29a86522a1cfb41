#pragma once
// Points one slot of this test program's import table at a stand-in while the
// object lives, so that code linked into the program meets a system call that
// says no, as it would on a machine short of resources. The stand-in reaches
// the real function through Original().
#include <windows.h>

#include <cstring>

class ImportFault {
public:
    ImportFault(const char* library, const char* function, void* standIn)
    {
        auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        if (!dir.VirtualAddress) return;
        for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
            if (lstrcmpiA(reinterpret_cast<const char*>(base + d->Name), library) != 0) continue;
            // The names are in the lookup table; the loader wrote addresses
            // over the same entries of the address table.
            auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
            auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
            for (; names->u1.AddressOfData; ++names, ++slots) {
                if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
                const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
                if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
                Swap(reinterpret_cast<void**>(&slots->u1.Function), standIn);
                return;
            }
        }
    }
    ~ImportFault()
    {
        if (m_slot) Swap(m_slot, m_original);
    }
    ImportFault(const ImportFault&) = delete;
    ImportFault& operator=(const ImportFault&) = delete;

    // False when the program does not import the function by name.
    bool Active() const { return m_slot != nullptr; }
    void* Original() const { return m_original; }

private:
    void Swap(void** slot, void* value)
    {
        DWORD old = 0;
        if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old)) return;
        void* previous = *slot;
        *slot = value;
        VirtualProtect(slot, sizeof *slot, old, &old);
        if (!m_slot) {
            m_slot = slot;
            m_original = previous;
        }
    }

    void** m_slot = nullptr;
    void* m_original = nullptr;
};
