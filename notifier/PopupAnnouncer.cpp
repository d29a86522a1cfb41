#include "notifier/PopupAnnouncer.h"

#include <oleacc.h>
#include <oleauto.h>

#include <cstring>

namespace {

// UI Automation's values (UIAutomationCore.h, which this tool chain lacks):
// the press completed an action; a newer notification of the same activity
// replaces one not yet spoken.
constexpr int kNotificationKindActionCompleted = 2;
constexpr int kNotificationProcessingMostRecent = 3;
constexpr int kLiveSettingAssertive = 2;
// EVENT_OBJECT_LIVEREGIONCHANGED, which the headers give only when built for
// Windows 8 and later; this program is built for earlier ones too.
constexpr DWORD kLiveRegionChanged = 0x8019;
constexpr wchar_t kActivityId[] = L"Tavrin.CameraState";
// LiveSetting_Property_GUID.
constexpr GUID kLiveSettingProperty = {0xc12bcd8e, 0x2a8e, 0x4950, {0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58, 0xeb}};
// Spelled here rather than taken from the uuid library, which would bring
// its whole table along.
constexpr GUID kAccPropServicesClass = {0xb5f8350b, 0x0548, 0x48b1, {0xa6, 0xee, 0x88, 0xbd, 0x00, 0xb4, 0xa5, 0xe7}};
constexpr GUID kAccPropServicesInterface = {
    0x6e26e776, 0x04f0, 0x495d, {0x80, 0xe4, 0x33, 0x30, 0x35, 0x2e, 0x31, 0x69}};

// The provider is an IRawElementProviderSimple; only IUnknown's Release is
// called on it here.
using HostProviderFromHwndFn = HRESULT(WINAPI*)(HWND, IUnknown**);
using RaiseNotificationEventFn = HRESULT(WINAPI*)(IUnknown*, int, int, BSTR, BSTR);
using SysAllocStringFn = decltype(&::SysAllocString);
using SysFreeStringFn = decltype(&::SysFreeString);
using CoInitializeExFn = decltype(&::CoInitializeEx);
using CoUninitializeFn = decltype(&::CoUninitialize);
using CoCreateInstanceFn = decltype(&::CoCreateInstance);
using NotifyWinEventFn = decltype(&::NotifyWinEvent);

template <class Fn> Fn Lookup(CAccessibilityEntries& entries, const char* library, const char* function)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(entries.Find(library, function)));
}

}  // namespace

bool CAccessibilityEntries::ScreenReaderRunning()
{
    BOOL running = FALSE;
    return SystemParametersInfoA(SPI_GETSCREENREADER, 0, &running, 0) && running;
}

// A program without a compatibility manifest is told 6.2 by later versions
// too, which is still "at least 6.2".
bool CAccessibilityEntries::Windows8OrLater()
{
    OSVERSIONINFOEXA wanted{};
    wanted.dwOSVersionInfoSize = sizeof wanted;
    wanted.dwMajorVersion = 6;
    wanted.dwMinorVersion = 2;
    ULONGLONG condition = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
    condition = VerSetConditionMask(condition, VER_MINORVERSION, VER_GREATER_EQUAL);
    return VerifyVersionInfoA(&wanted, VER_MAJORVERSION | VER_MINORVERSION, condition) != FALSE;
}

FARPROC CAccessibilityEntries::Find(const char* library, const char* function)
{
    // user32 is loaded in every window program.
    if (lstrcmpiA(library, "user32.dll") == 0) return GetProcAddress(GetModuleHandleA("user32.dll"), function);
    CModuleHandle* module = lstrcmpiA(library, "uiautomationcore.dll") == 0 ? &m_uiAutomationCore
                            : lstrcmpiA(library, "oleaut32.dll") == 0       ? &m_oleAut32
                            : lstrcmpiA(library, "ole32.dll") == 0          ? &m_ole32
                                                                            : nullptr;
    if (!module) return nullptr;
    if (module->IsEmpty()) {
        // From the system folder only: never a copy beside the program.
        char path[MAX_PATH];
        const UINT length = GetSystemDirectoryA(path, MAX_PATH);
        if (length == 0 || length + 1 + std::strlen(library) >= MAX_PATH) return nullptr;
        lstrcatA(path, "\\");
        lstrcatA(path, library);
        module->Attach(LoadLibraryA(path));
        if (module->IsEmpty()) return nullptr;
    }
    return GetProcAddress(module->Get(), function);
}

void CPopupAnnouncer::Announce(HWND popup, const char* words)
{
    wchar_t wide[64];
    if (!popup || !words || !MultiByteToWideChar(CP_ACP, 0, words, -1, wide, 64)) return;
    if (RaiseNotification(popup, wide)) return;
    if (RaiseLiveRegionChange(popup)) return;
    NotifyEvent(EVENT_SYSTEM_ALERT, popup);
}

bool CPopupAnnouncer::RaiseNotification(HWND popup, const wchar_t* words)
{
    const auto raise =
        Lookup<RaiseNotificationEventFn>(*m_entries, "uiautomationcore.dll", "UiaRaiseNotificationEvent");
    if (!raise) return false;
    const auto hostProvider =
        Lookup<HostProviderFromHwndFn>(*m_entries, "uiautomationcore.dll", "UiaHostProviderFromHwnd");
    const auto allocString = Lookup<SysAllocStringFn>(*m_entries, "oleaut32.dll", "SysAllocString");
    const auto freeString = Lookup<SysFreeStringFn>(*m_entries, "oleaut32.dll", "SysFreeString");
    if (!hostProvider || !allocString || !freeString) return false;

    IUnknown* provider = nullptr;
    if (FAILED(hostProvider(popup, &provider)) || !provider) return false;
    const BSTR text = allocString(words);
    const BSTR activity = allocString(kActivityId);
    const HRESULT raised = text && activity ? raise(provider, kNotificationKindActionCompleted,
                                                    kNotificationProcessingMostRecent, text, activity)
                                            : E_OUTOFMEMORY;
    freeString(activity);
    freeString(text);
    provider->Release();
    return SUCCEEDED(raised);
}

bool CPopupAnnouncer::RaiseLiveRegionChange(HWND popup)
{
    if (!m_entries->Windows8OrLater()) return false;
    if (m_liveRegion == LiveRegion::Untried) {
        m_liveRegion = MarkLiveRegion(popup) ? LiveRegion::Marked : LiveRegion::Refused;
    }
    return m_liveRegion == LiveRegion::Marked && NotifyEvent(kLiveRegionChanged, popup);
}

// Dynamic annotation: the popup's client object gets the LiveSetting
// property, which screen readers read through the system's proxy for the
// window. The mark stays with the window, not with the COM objects that set it.
bool CPopupAnnouncer::MarkLiveRegion(HWND popup)
{
    const auto initialize = Lookup<CoInitializeExFn>(*m_entries, "ole32.dll", "CoInitializeEx");
    const auto uninitialize = Lookup<CoUninitializeFn>(*m_entries, "ole32.dll", "CoUninitialize");
    const auto create = Lookup<CoCreateInstanceFn>(*m_entries, "ole32.dll", "CoCreateInstance");
    if (!initialize || !uninitialize || !create) return false;

    const HRESULT apartment = initialize(nullptr, COINIT_APARTMENTTHREADED);
    HRESULT marked = E_FAIL;
    IAccPropServices* services = nullptr;
    if (SUCCEEDED(create(kAccPropServicesClass, nullptr, CLSCTX_INPROC_SERVER, kAccPropServicesInterface,
                         reinterpret_cast<void**>(&services))) &&
        services) {
        VARIANT assertive{};  // VariantInit's work, without oleaut32 for it
        assertive.vt = VT_I4;
        assertive.lVal = kLiveSettingAssertive;
        marked = services->SetHwndProp(popup, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, kLiveSettingProperty,
                                       assertive);
        services->Release();
    }
    if (SUCCEEDED(apartment)) uninitialize();
    return SUCCEEDED(marked);
}

bool CPopupAnnouncer::NotifyEvent(DWORD event, HWND popup)
{
    const auto notify = Lookup<NotifyWinEventFn>(*m_entries, "user32.dll", "NotifyWinEvent");
    if (!notify) return false;
    notify(event, popup, OBJID_CLIENT, CHILDID_SELF);
    return true;
}
