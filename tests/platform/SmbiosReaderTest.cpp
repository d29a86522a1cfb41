// ReadRawSmbiosTable and IsSupportedModel against a WMI of the test's own:
// the locator, services, enumerator and class object below are handed out
// through the CoCreateInstance seam. Each run happens on a fresh thread, so
// the thread's COM state before and after the call can be probed.

#include "platform/SmbiosReader.h"

#include <gtest/gtest.h>

#include <wbemidl.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/SupportedModel.h"
#include "sim/smbios/SmbiosShapes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Everything the fakes saw, in order.
struct CallLog {
    std::vector<std::string> events;
    void Add(const std::string& event) { events.push_back(event); }
};

// Keeps the low byte of each character, which is enough for the ASCII names compared here. A null
// pointer becomes an empty string.
std::string Narrow(const wchar_t* text)
{
    std::string out;
    for (; text != nullptr && *text != L'\0'; ++text) {
        out.push_back(static_cast<char>(*text));
    }
    return out;
}

// Reference count of one fake. The test keeps one reference of its own;
// when the code under test gives up its last one the count is back to 1,
// and that moment is logged as "release NAME".
class RefCount {
public:
    // The log is held by reference and has to outlive the count.
    RefCount(std::string name, CallLog& log) : m_name(std::move(name)), m_log(log) {}
    // The count is not atomic, so a fake may be used by one thread at a time. The tests keep to
    // that by waiting for the thread that runs the reader.
    ULONG Add() { return ++m_count; }
    // Logs only the step from 2 to 1. If the code under test holds one reference and takes another
    // for a moment, the count goes 2, 3, 2 without an entry, and the final release, 2 to 1, writes
    // the one line. Nothing is deleted at any count, because the fakes are ordinary members and
    // locals of the tests.
    ULONG Drop()
    {
        const ULONG left = --m_count;
        if (left == 1) {
            m_log.Add("release " + m_name);
        }
        return left;
    }
    ULONG Count() const { return m_count; }

private:
    std::string m_name;
    CallLog& m_log;
    // Starts at 1 for the reference the test itself keeps.
    ULONG m_count = 1;
};

// Writes the three IUnknown methods for a fake with a single COM interface. The class has to have
// a member named refs. QueryInterface follows the COM rules: a successful answer carries its own
// reference, and an unknown interface sets the out pointer to null.
#define FAKE_IUNKNOWN(Interface)                                 \
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override \
    {                                                            \
        if (iid == IID_IUnknown || iid == IID_##Interface) {     \
            *out = static_cast<Interface*>(this);                \
            AddRef();                                            \
            return S_OK;                                         \
        }                                                        \
        *out = nullptr;                                          \
        return E_NOINTERFACE;                                    \
    }                                                            \
    STDMETHODIMP_(ULONG) AddRef() override                       \
    {                                                            \
        return refs.Add();                                       \
    }                                                            \
    STDMETHODIMP_(ULONG) Release() override                      \
    {                                                            \
        return refs.Drop();                                      \
    }

// An IUnknown that only counts, to see a VARIANT holding it cleared.
class FakeUnknown : public IUnknown {
public:
    // Its count is 2 while a VARIANT holds it and drops to 1 once that VARIANT is cleared.
    explicit FakeUnknown(CallLog& log) : refs("unknown value", log) {}
    FAKE_IUNKNOWN(IUnknown)
    RefCount refs;
};

// What one property read answers.
struct Property {
    // With a failure code here, Get returns it and never runs fill, so the caller's VARIANT stays
    // as it was passed in.
    HRESULT result = WBEM_S_NO_ERROR;
    std::function<void(VARIANT*)> fill;
};

struct GetCall {
    std::string name;
    LONG flags;
    // The last two members only record whether the caller passed a pointer for the type and for
    // the flavor, not what was written there.
    bool typeReceived;
    bool flavorAsked;
};

// Answers property reads from a map the tests can change. Get is the only IWbemClassObject method
// that works; the others return E_NOTIMPL, so a reader that went another way would fail the tests.
class FakeClassObject : public IWbemClassObject {
public:
    explicit FakeClassObject(CallLog& log) : refs("class object", log), m_log(log) {}
    FAKE_IUNKNOWN(IWbemClassObject)

    STDMETHODIMP Get(LPCWSTR name, LONG flags, VARIANT* value, CIMTYPE* type, LONG* flavor) override
    {
        const std::string property = Narrow(name);
        // Logged before the lookup, so a read that fails still appears in the sequence. The
        // failure cases count on that.
        m_log.Add("Get " + property);
        gets.push_back({property, flags, type != nullptr, flavor != nullptr});
        // The lookup is case-sensitive: the name has to be spelled as in the map, where SMBiosData
        // is written differently from SmbiosMajorVersion.
        const auto it = properties.find(property);
        if (it == properties.end()) {
            return WBEM_E_NOT_FOUND;
        }
        // On success, fill hands the VARIANT's contents to the caller, who must clear it.
        if (SUCCEEDED(it->second.result) && it->second.fill) {
            it->second.fill(value);
            // Reported as CIM_UINT8 whatever fill has put in the VARIANT. In the tests with data
            // of the wrong type, only the VARIANT's own type tells the reader about it.
            if (type != nullptr) {
                *type = CIM_UINT8;
            }
        }
        return it->second.result;
    }

    STDMETHODIMP GetQualifierSet(IWbemQualifierSet**) override { return E_NOTIMPL; }
    STDMETHODIMP Put(LPCWSTR, LONG, VARIANT*, CIMTYPE) override { return E_NOTIMPL; }
    STDMETHODIMP Delete(LPCWSTR) override { return E_NOTIMPL; }
    STDMETHODIMP GetNames(LPCWSTR, LONG, VARIANT*, SAFEARRAY**) override { return E_NOTIMPL; }
    STDMETHODIMP BeginEnumeration(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP Next(LONG, BSTR*, VARIANT*, CIMTYPE*, LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP EndEnumeration() override { return E_NOTIMPL; }
    STDMETHODIMP GetPropertyQualifierSet(LPCWSTR, IWbemQualifierSet**) override { return E_NOTIMPL; }
    STDMETHODIMP Clone(IWbemClassObject**) override { return E_NOTIMPL; }
    STDMETHODIMP GetObjectText(LONG, BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP SpawnDerivedClass(LONG, IWbemClassObject**) override { return E_NOTIMPL; }
    STDMETHODIMP SpawnInstance(LONG, IWbemClassObject**) override { return E_NOTIMPL; }
    STDMETHODIMP CompareTo(LONG, IWbemClassObject*) override { return E_NOTIMPL; }
    STDMETHODIMP GetPropertyOrigin(LPCWSTR, BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP InheritsFrom(LPCWSTR) override { return E_NOTIMPL; }
    STDMETHODIMP GetMethod(LPCWSTR, LONG, IWbemClassObject**, IWbemClassObject**) override { return E_NOTIMPL; }
    STDMETHODIMP PutMethod(LPCWSTR, LONG, IWbemClassObject*, IWbemClassObject*) override { return E_NOTIMPL; }
    STDMETHODIMP DeleteMethod(LPCWSTR) override { return E_NOTIMPL; }
    STDMETHODIMP BeginMethodEnumeration(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP NextMethod(LONG, BSTR*, IWbemClassObject**, IWbemClassObject**) override { return E_NOTIMPL; }
    STDMETHODIMP EndMethodEnumeration() override { return E_NOTIMPL; }
    STDMETHODIMP GetMethodQualifierSet(LPCWSTR, IWbemQualifierSet**) override { return E_NOTIMPL; }
    STDMETHODIMP GetMethodOrigin(LPCWSTR, BSTR*) override { return E_NOTIMPL; }

    RefCount refs;
    std::map<std::string, Property> properties;
    std::vector<GetCall> gets;

private:
    CallLog& m_log;
};

// Hands out the same instance on every call to Next and never runs dry. A reader that asked twice
// would show up in the log as a second "Next".
class FakeEnumerator : public IEnumWbemClassObject {
public:
    FakeEnumerator(CallLog& log, FakeClassObject& instance) : refs("enumerator", log), m_log(log), m_instance(instance)
    {}
    FAKE_IUNKNOWN(IEnumWbemClassObject)

    STDMETHODIMP Next(LONG timeout, ULONG count, IWbemClassObject** objects, ULONG* returned) override
    {
        m_log.Add("Next");
        // The arguments are stored before the outcome is decided, so they can be checked for a
        // failing call as well.
        nextTimeout = timeout;
        nextCount = count;
        *returned = 0;
        // An empty enumeration answers WBEM_S_FALSE, which passes SUCCEEDED. The reader therefore
        // cannot go by the HRESULT's sign alone and has to notice that no object was returned.
        if (FAILED(nextResult) || !hasInstance) {
            return FAILED(nextResult) ? nextResult : static_cast<HRESULT>(WBEM_S_FALSE);
        }
        // The caller receives a reference of its own and has to release it, which later gives
        // "release class object".
        m_instance.AddRef();
        objects[0] = &m_instance;
        *returned = 1;
        return WBEM_S_NO_ERROR;
    }

    STDMETHODIMP Reset() override { return E_NOTIMPL; }
    STDMETHODIMP NextAsync(ULONG, IWbemObjectSink*) override { return E_NOTIMPL; }
    STDMETHODIMP Clone(IEnumWbemClassObject**) override { return E_NOTIMPL; }
    STDMETHODIMP Skip(LONG, ULONG) override { return E_NOTIMPL; }

    RefCount refs;
    HRESULT nextResult = WBEM_S_NO_ERROR;
    bool hasInstance = true;
    // Zero is neither the timeout nor the count the reader is expected to pass, so a call that
    // never came cannot look right.
    LONG nextTimeout = 0;
    ULONG nextCount = 0;

private:
    CallLog& m_log;
    FakeClassObject& m_instance;
};

// The arguments of the last SetBlanket call, in the order in which that method takes them; the
// assignment in SetBlanket depends on this order.
struct Blanket {
    IUnknown* proxy = nullptr;
    DWORD authnService = 0;
    DWORD authzService = 0;
    // Principal, identity and capabilities start with values that differ from the null pointers
    // and EOAC_NONE expected later. If SetBlanket were never reached, the checks would fail
    // instead of passing by default.
    OLECHAR* principal = reinterpret_cast<OLECHAR*>(1);
    DWORD authnLevel = 0;
    DWORD impersonation = 0;
    void* identity = reinterpret_cast<void*>(1);
    DWORD capabilities = 0xFFFF;
};

// CoSetProxyBlanket asks the proxy for IClientSecurity and sets the blanket
// through it, so the services object takes that role too.
class FakeServices : public IWbemServices, public IClientSecurity {
public:
    FakeServices(CallLog& log, FakeEnumerator& enumerator) : refs("services", log), m_log(log), m_enumerator(enumerator)
    {}

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        // The object has two IUnknown bases at different addresses. A request for IUnknown is
        // answered with the IWbemServices one each time, because COM identifies an object by that
        // pointer.
        if (iid == IID_IUnknown || iid == IID_IWbemServices) {
            *out = static_cast<IWbemServices*>(this);
        } else if (iid == IID_IClientSecurity) {
            *out = static_cast<IClientSecurity*>(this);
        } else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    // One override serves both base interfaces, so references taken through either go into the
    // same count. The reference CoSetProxyBlanket takes for IClientSecurity is given back before
    // the reader releases its own, and so leaves no extra line in the log.
    STDMETHODIMP_(ULONG) AddRef() override { return refs.Add(); }
    STDMETHODIMP_(ULONG) Release() override { return refs.Drop(); }

    STDMETHODIMP SetBlanket(IUnknown* proxy, DWORD authn, DWORD authz, OLECHAR* principal, DWORD level, DWORD imp,
                            void* identity, DWORD capabilities) override
    {
        m_log.Add("SetBlanket");
        blanket = {proxy, authn, authz, principal, level, imp, identity, capabilities};
        // The result set by the test travels back through CoSetProxyBlanket, which lets a test
        // refuse the blanket.
        return blanketResult;
    }
    STDMETHODIMP QueryBlanket(IUnknown*, DWORD*, DWORD*, OLECHAR**, DWORD*, DWORD*, void**, DWORD*) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP CopyProxy(IUnknown*, IUnknown**) override { return E_NOTIMPL; }

    STDMETHODIMP CreateInstanceEnum(const BSTR filter, LONG flags, IWbemContext* context,
                                    IEnumWbemClassObject** out) override
    {
        m_log.Add("CreateInstanceEnum");
        // Copied into a string because the BSTR belongs to the caller and may be freed after the
        // call.
        enumClass = Narrow(filter);
        enumFlags = flags;
        enumContext = context;
        // A failing call sets the out pointer to null and takes no reference, so there is no
        // enumerator for the reader to release.
        if (FAILED(enumResult)) {
            *out = nullptr;
            return enumResult;
        }
        m_enumerator.AddRef();
        *out = &m_enumerator;
        return WBEM_S_NO_ERROR;
    }

    // The remaining IWbemServices methods only make the class concrete. A reader that used a query
    // or an asynchronous call would get E_NOTIMPL.
    STDMETHODIMP OpenNamespace(const BSTR, LONG, IWbemContext*, IWbemServices**, IWbemCallResult**) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP CancelAsyncCall(IWbemObjectSink*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryObjectSink(LONG, IWbemObjectSink**) override { return E_NOTIMPL; }
    STDMETHODIMP GetObject(const BSTR, LONG, IWbemContext*, IWbemClassObject**, IWbemCallResult**) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP GetObjectAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override { return E_NOTIMPL; }
    STDMETHODIMP PutClass(IWbemClassObject*, LONG, IWbemContext*, IWbemCallResult**) override { return E_NOTIMPL; }
    STDMETHODIMP PutClassAsync(IWbemClassObject*, LONG, IWbemContext*, IWbemObjectSink*) override { return E_NOTIMPL; }
    STDMETHODIMP DeleteClass(const BSTR, LONG, IWbemContext*, IWbemCallResult**) override { return E_NOTIMPL; }
    STDMETHODIMP DeleteClassAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override { return E_NOTIMPL; }
    STDMETHODIMP CreateClassEnum(const BSTR, LONG, IWbemContext*, IEnumWbemClassObject**) override { return E_NOTIMPL; }
    STDMETHODIMP CreateClassEnumAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override { return E_NOTIMPL; }
    STDMETHODIMP PutInstance(IWbemClassObject*, LONG, IWbemContext*, IWbemCallResult**) override { return E_NOTIMPL; }
    STDMETHODIMP PutInstanceAsync(IWbemClassObject*, LONG, IWbemContext*, IWbemObjectSink*) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP DeleteInstance(const BSTR, LONG, IWbemContext*, IWbemCallResult**) override { return E_NOTIMPL; }
    STDMETHODIMP DeleteInstanceAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override { return E_NOTIMPL; }
    STDMETHODIMP CreateInstanceEnumAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP ExecQuery(const BSTR, const BSTR, LONG, IWbemContext*, IEnumWbemClassObject**) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP ExecQueryAsync(const BSTR, const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP ExecNotificationQuery(const BSTR, const BSTR, LONG, IWbemContext*, IEnumWbemClassObject**) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP ExecNotificationQueryAsync(const BSTR, const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP ExecMethod(const BSTR, const BSTR, LONG, IWbemContext*, IWbemClassObject*, IWbemClassObject**,
                            IWbemCallResult**) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP ExecMethodAsync(const BSTR, const BSTR, LONG, IWbemContext*, IWbemClassObject*,
                                 IWbemObjectSink*) override
    {
        return E_NOTIMPL;
    }

    RefCount refs;
    HRESULT blanketResult = S_OK;
    HRESULT enumResult = WBEM_S_NO_ERROR;
    Blanket blanket;
    std::string enumClass;
    // Flags and context start with values other than the expected 0 and null, so that a call that
    // never happened is noticed.
    LONG enumFlags = -1;
    IWbemContext* enumContext = reinterpret_cast<IWbemContext*>(1);

private:
    CallLog& m_log;
    FakeEnumerator& m_enumerator;
};

struct ConnectCall {
    std::string resource;
    // True when the caller passed something other than null; the values themselves are not kept.
    bool user, password, locale, authority, context;
    LONG securityFlags;
};

class FakeLocator : public IWbemLocator {
public:
    FakeLocator(CallLog& log, FakeServices& services) : refs("locator", log), m_log(log), m_services(services) {}
    FAKE_IUNKNOWN(IWbemLocator)

    STDMETHODIMP ConnectServer(const BSTR resource, const BSTR user, const BSTR password, const BSTR locale, LONG flags,
                               const BSTR authority, IWbemContext* context, IWbemServices** out) override
    {
        m_log.Add("ConnectServer");
        // Filled in before the result is looked at, in the order of ConnectCall's members.
        connect = {Narrow(resource),
                   user != nullptr,
                   password != nullptr,
                   locale != nullptr,
                   authority != nullptr,
                   context != nullptr,
                   flags};
        if (FAILED(connectResult)) {
            *out = nullptr;
            return connectResult;
        }
        // The reference for the caller; without it the reader's release would take the test's own
        // one away.
        m_services.AddRef();
        *out = &m_services;
        return WBEM_S_NO_ERROR;
    }

    RefCount refs;
    HRESULT connectResult = WBEM_S_NO_ERROR;
    ConnectCall connect{};

private:
    CallLog& m_log;
    FakeServices& m_services;
};

// The whole fake WMI, wired up and answering like a machine whose table is
// `bytes`; each test then breaks the piece it is about.
struct FakeWmi {
    // The order of these members matters. The log comes first because the fakes hold a reference
    // to it, and each fake follows the one it hands out, so everything is constructed before it is
    // referred to and destroyed after.
    CallLog log;
    FakeClassObject instance{log};
    FakeEnumerator enumerator{log, instance};
    FakeServices services{log, enumerator};
    FakeLocator locator{log, services};
    HRESULT createResult = S_OK;

    CLSID createdClass{};
    // Starts as true because the expected call has no outer object; only a real call can turn it
    // to false.
    bool createdWithOuter = true;
    DWORD createdContext = 0;
    IID requestedInterface{};

    // The default table is a single type 127 structure of four bytes with handle 0xFEFF and no
    // strings. It is enough for tests that care about the calls and not about the data.
    explicit FakeWmi(const Bytes& bytes = {0x7F, 0x04, 0xFF, 0xFE, 0x00, 0x00})
    {
        instance.properties["SmbiosMajorVersion"] = {WBEM_S_NO_ERROR, UnsignedByte(2)};
        instance.properties["SmbiosMinorVersion"] = {WBEM_S_NO_ERROR, UnsignedByte(5)};
        SetData(bytes);
    }

    // Replaces the answer for the data property. The bytes are captured by value, so the caller's
    // vector may go away, and each read builds a new array that the receiving VARIANT owns.
    void SetData(const Bytes& bytes, LONG lowerBound = 0)
    {
        instance.properties["SMBiosData"] = {WBEM_S_NO_ERROR, [bytes, lowerBound](VARIANT* v) {
                                                 // The bound holds the element count first and the
                                                 // lowest index second. With 6 bytes and a lower
                                                 // bound of 1 the valid indexes are 1 to 6, while the
                                                 // data still starts at the array's first byte.
                                                 SAFEARRAYBOUND bound{static_cast<ULONG>(bytes.size()), lowerBound};
                                                 SAFEARRAY* array = SafeArrayCreate(VT_UI1, 1, &bound);
                                                 void* target = nullptr;
                                                 SafeArrayAccessData(array, &target);
                                                 // An empty vector may return a null data pointer,
                                                 // which memcpy must not be given even for zero
                                                 // bytes.
                                                 if (!bytes.empty()) {
                                                     std::memcpy(target, bytes.data(), bytes.size());
                                                 }
                                                 SafeArrayUnaccessData(array);
                                                 // Both the array flag and the element type are
                                                 // needed: with them VariantClear knows that it has
                                                 // to destroy the array.
                                                 V_VT(v) = VT_ARRAY | VT_UI1;
                                                 V_ARRAY(v) = array;
                                             }};
    }

    static std::function<void(VARIANT*)> UnsignedByte(BYTE value)
    {
        return [value](VARIANT* v) {
            V_VT(v) = VT_UI1;
            V_UI1(v) = value;
        };
    }

    // Every fake holds only the test's own reference again.
    void ExpectAllReleased() const
    {
        // The counts are compared with 1, not 0, because each fake starts with the test's
        // reference. A higher count is a leak, a lower one a release too many.
        EXPECT_EQ(locator.refs.Count(), 1u);
        EXPECT_EQ(services.refs.Count(), 1u);
        EXPECT_EQ(enumerator.refs.Count(), 1u);
        EXPECT_EQ(instance.refs.Count(), 1u);
    }
};

// CoCreateInstance has no parameter through which a test could pass its fakes, so they are reached
// through this global. It has to be set before the reader runs.
FakeWmi* g_wmi = nullptr;

// Takes the place of CoCreateInstance and records what was asked for. It returns the locator
// whatever class and interface are requested; one test compares the recorded ids separately.
HRESULT STDAPICALLTYPE FakeCoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* out)
{
    FakeWmi& wmi = *g_wmi;
    wmi.log.Add("CoCreateInstance");
    wmi.createdClass = clsid;
    wmi.createdWithOuter = outer != nullptr;
    wmi.createdContext = context;
    wmi.requestedInterface = iid;
    if (FAILED(wmi.createResult)) {
        *out = nullptr;
        return wmi.createResult;
    }
    // COM returns a new object with one reference for the caller, and this adds it.
    wmi.locator.AddRef();
    *out = static_cast<IWbemLocator*>(&wmi.locator);
    return S_OK;
}

// What the thread's apartment looks like to a newcomer asking for a
// single-threaded one: S_OK when COM is not initialised on the thread,
// S_FALSE when it already is an STA, RPC_E_CHANGED_MODE when it is in the MTA.
HRESULT ProbeApartment()
{
    // The probe can tell the three states apart only by trying to initialise, so it has to undo
    // its own attempt.
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // S_OK and S_FALSE both count as an initialisation and need a matching CoUninitialize.
    // RPC_E_CHANGED_MODE added nothing, and uninitialising then would take away the caller's own.
    if (SUCCEEDED(hr)) {
        CoUninitialize();
    }
    return hr;
}

// CreateThread takes a plain function pointer and one untyped argument. The template restores the
// type of the callable, which is passed by address and has to live until the thread ends.
template <typename F> DWORD WINAPI ThreadEntry(LPVOID parameter)
{
    (*static_cast<F*>(parameter))();
    return 0;
}

// Runs `body` on a thread of its own, where COM starts uninitialised.
template <typename F> void OnFreshThread(F body)
{
    // The address of the parameter is passed, so this function has to stay in its frame while the
    // thread runs, hence the wait below.
    HANDLE thread = CreateThread(nullptr, 0, &ThreadEntry<F>, &body, 0, nullptr);
    // The ASSERT macros return from the function they are in and need it to return void. Results
    // therefore leave through variables the body captures by reference.
    ASSERT_NE(thread, nullptr);
    // A reader that hangs fails the test after 30 seconds instead of blocking the run for good.
    ASSERT_EQ(WaitForSingleObject(thread, 30000), WAIT_OBJECT_0);
    CloseHandle(thread);
}

// The starting values are those of a run that never took place. Tests that expect a false result
// still notice this, since E_FAIL is not the S_OK they want from the probe.
struct ReadOutcome {
    bool result = false;
    RawSmbiosTable table;
    HRESULT apartmentAfter = E_FAIL;
};

class SmbiosReaderTest : public ::testing::Test {
protected:
    // The reader creates its locator through this pointer, so exchanging it is enough to put the
    // fakes in place of the system's WMI.
    void SetUp() override { g_coCreateInstance = &FakeCoCreateInstance; }
    void TearDown() override
    {
        // Puts the real function back and drops the pointer to the fakes, which were local to the
        // finished test.
        g_coCreateInstance = &CoCreateInstance;
        g_wmi = nullptr;
    }

    // Runs the reader against the given fakes on a thread of its own and probes that same thread
    // afterwards. COM's state belongs to a thread, so a probe from the test's thread would say
    // nothing about the reader.
    ReadOutcome Read(FakeWmi& wmi)
    {
        g_wmi = &wmi;
        ReadOutcome outcome;
        OnFreshThread([&] {
            outcome.result = ReadRawSmbiosTable(outcome.table);
            outcome.apartmentAfter = ProbeApartment();
        });
        return outcome;
    }
};

// Eight calls, then four releases in the reverse order of acquisition. Since the releases come
// after the last Get, each object has to be kept until the data is read. The failure cases take
// the first callsMade entries and add their own releases.
const std::vector<std::string> kFullSequence = {
    "CoCreateInstance",       "ConnectServer",          "SetBlanket",     "CreateInstanceEnum",   "Next",
    "Get SmbiosMajorVersion", "Get SmbiosMinorVersion", "Get SMBiosData", "release class object", "release enumerator",
    "release services",       "release locator",
};

TEST_F(SmbiosReaderTest, CopiesTheWholeTableAndReleasesEverything)
{
    const Bytes bytes = *sim::BuildShape("typical", sim::DefaultBaseboard());
    FakeWmi wmi(bytes);
    // A lower bound other than 0: the count is the dimension's element
    // count, and the copy starts at the first element whatever its index.
    wmi.SetData(bytes, 1);

    ReadOutcome out = Read(wmi);

    EXPECT_TRUE(out.result);
    EXPECT_EQ(out.table.majorVersion, 2);
    EXPECT_EQ(out.table.minorVersion, 5);
    // An ASSERT, because the comparison below reads length bytes from the buffer and makes no
    // sense if the size is wrong.
    ASSERT_EQ(out.table.length, bytes.size());
    ASSERT_NE(out.table.data, nullptr);
    EXPECT_EQ(Bytes(out.table.data.get(), out.table.data.get() + out.table.length), bytes);

    // Comparing the complete list also catches calls that are made twice or in another order.
    EXPECT_EQ(wmi.log.events, kFullSequence);
    wmi.ExpectAllReleased();
    EXPECT_EQ(out.apartmentAfter, S_OK) << "COM left initialised on the thread";
}

TEST_F(SmbiosReaderTest, PassesTheDocumentedArguments)
{
    FakeWmi wmi;
    ASSERT_TRUE(Read(wmi).result);

    EXPECT_TRUE(IsEqualCLSID(wmi.createdClass, CLSID_WbemLocator));
    EXPECT_FALSE(wmi.createdWithOuter);
    EXPECT_EQ(wmi.createdContext, static_cast<DWORD>(CLSCTX_INPROC_SERVER));
    EXPECT_TRUE(IsEqualIID(wmi.requestedInterface, IID_IWbemLocator));

    const ConnectCall& c = wmi.locator.connect;
    EXPECT_EQ(c.resource, "ROOT\\WMI");
    EXPECT_FALSE(c.user || c.password || c.locale || c.authority || c.context);
    EXPECT_EQ(c.securityFlags, 0);

    const Blanket& b = wmi.services.blanket;
    // FakeServices inherits IUnknown twice, so the cast has to name the base to go through. The
    // proxy given to the blanket must be the IWbemServices pointer the reader got from
    // ConnectServer.
    EXPECT_EQ(b.proxy, static_cast<IUnknown*>(static_cast<IWbemServices*>(&wmi.services)));
    EXPECT_EQ(b.authnService, static_cast<DWORD>(RPC_C_AUTHN_WINNT));
    EXPECT_EQ(b.authzService, static_cast<DWORD>(RPC_C_AUTHZ_NONE));
    EXPECT_EQ(b.principal, nullptr);
    EXPECT_EQ(b.authnLevel, static_cast<DWORD>(RPC_C_AUTHN_LEVEL_CALL));
    EXPECT_EQ(b.impersonation, static_cast<DWORD>(RPC_C_IMP_LEVEL_IMPERSONATE));
    EXPECT_EQ(b.identity, nullptr);
    EXPECT_EQ(b.capabilities, static_cast<DWORD>(EOAC_NONE));

    EXPECT_EQ(wmi.services.enumClass, "MSSMBios_RawSMBiosTables");
    EXPECT_EQ(wmi.services.enumFlags, 0);
    EXPECT_EQ(wmi.services.enumContext, nullptr);

    EXPECT_EQ(wmi.enumerator.nextTimeout, static_cast<LONG>(WBEM_INFINITE));
    EXPECT_EQ(wmi.enumerator.nextCount, 1u);

    // Exactly one read for each version byte and one for the data; the loop then holds all three
    // to the same rules.
    ASSERT_EQ(wmi.instance.gets.size(), 3u);
    for (const GetCall& get : wmi.instance.gets) {
        SCOPED_TRACE(get.name);
        EXPECT_EQ(get.flags, 0);
        // The reader has to pass a place for the CIM type and null for the flavor.
        EXPECT_TRUE(get.typeReceived);
        EXPECT_FALSE(get.flavorAsked);
    }
}

TEST_F(SmbiosReaderTest, VersionsAreTheLowByteWhateverTheVariantType)
{
    FakeWmi wmi;
    wmi.instance.properties["SmbiosMinorVersion"].fill = [](VARIANT* v) {
        V_VT(v) = VT_I4;
        // 0x0304 as a 32-bit value has the low byte 0x04. The expected minor version is 4, so the
        // 3 above it is dropped and the differing VARIANT type is not an error.
        V_I4(v) = 0x0304;
    };
    const ReadOutcome out = Read(wmi);
    EXPECT_TRUE(out.result);
    EXPECT_EQ(out.table.minorVersion, 0x04);
}

// A failure at each step: the result is false, the table holds no data,
// the calls stop right there, and whatever was obtained is released in
// order and COM uninitialised.
struct FailureCase {
    const char* name;
    // Applied to a freshly wired FakeWmi, so each case differs from a working machine in one point
    // only.
    std::function<void(FakeWmi&)> breakIt;
    // Includes the call that fails. A failing ConnectServer is the second call, so the number is 2
    // and the log ends with "ConnectServer" before the releases.
    std::size_t callsMade;  // prefix of kFullSequence's calls
    std::vector<std::string> released;
    // The versions are stored as they are read, so a later failure leaves them in the table. When
    // only the data fails they are 2 and 5; when the minor version fails they are 2 and 0.
    BYTE major;
    BYTE minor;
};

std::vector<FailureCase> FailureCases()
{
    // What has to be released once the class object has been obtained, and, in the next list, when
    // Next gave none. A step that fails contributes no release, since it handed nothing out.
    const std::vector<std::string> all = {"release class object", "release enumerator", "release services",
                                          "release locator"};
    const std::vector<std::string> noObject = {"release enumerator", "release services", "release locator"};
    // As an example, when CreateInstanceEnum fails four calls have been made. Only services and
    // locator are held at that point, so the expected log is those four entries followed by two
    // releases.
    return {
        {"locator not created", [](FakeWmi& w) { w.createResult = REGDB_E_CLASSNOTREG; }, 1, {}, 0, 0},
        {"no connection",
         [](FakeWmi& w) { w.locator.connectResult = WBEM_E_INVALID_NAMESPACE; },
         2,
         {"release locator"},
         0,
         0},
        {"proxy blanket refused",
         [](FakeWmi& w) { w.services.blanketResult = E_ACCESSDENIED; },
         3,
         {"release services", "release locator"},
         0,
         0},
        {"no enumeration",
         [](FakeWmi& w) { w.services.enumResult = WBEM_E_INVALID_CLASS; },
         4,
         {"release services", "release locator"},
         0,
         0},
        {"enumerator fails", [](FakeWmi& w) { w.enumerator.nextResult = WBEM_E_FAILED; }, 5, noObject, 0, 0},
        {"no instance of the class", [](FakeWmi& w) { w.enumerator.hasInstance = false; }, 5, noObject, 0, 0},
        {"major version fails",
         [](FakeWmi& w) { w.instance.properties["SmbiosMajorVersion"].result = WBEM_E_NOT_FOUND; }, 6, all, 0, 0},
        {"minor version fails", [](FakeWmi& w) { w.instance.properties["SmbiosMinorVersion"].result = WBEM_E_FAILED; },
         7, all, 2, 0},
        {"data fails", [](FakeWmi& w) { w.instance.properties["SMBiosData"].result = WBEM_E_FAILED; }, 8, all, 2, 5},
    };
}

TEST_F(SmbiosReaderTest, EachFailingStepLeavesTheTableEmptyAndCleansUp)
{
    for (const FailureCase& c : FailureCases()) {
        SCOPED_TRACE(c.name);
        // New for each case, because the log and the reference counts must start from the
        // beginning.
        FakeWmi wmi;
        c.breakIt(wmi);

        const ReadOutcome out = Read(wmi);

        EXPECT_FALSE(out.result);
        EXPECT_EQ(out.table.data, nullptr);
        EXPECT_EQ(out.table.length, 0u);
        EXPECT_EQ(out.table.majorVersion, c.major);
        EXPECT_EQ(out.table.minorVersion, c.minor);

        // The expected log is put together from the calls up to and including the failing one and
        // the releases that belong to it.
        std::vector<std::string> expected(kFullSequence.begin(), kFullSequence.begin() + c.callsMade);
        expected.insert(expected.end(), c.released.begin(), c.released.end());
        EXPECT_EQ(wmi.log.events, expected);
        wmi.ExpectAllReleased();
        EXPECT_EQ(out.apartmentAfter, S_OK) << "COM left initialised on the thread";
    }
}

TEST_F(SmbiosReaderTest, DataOfAnyOtherVariantTypeIsRefusedAndCleared)
{
    struct Case {
        const char* name;
        // Takes the FakeUnknown as well, which only the object case puts into the VARIANT; the
        // others ignore it.
        std::function<void(VARIANT*, FakeUnknown&)> fill;
    };
    const Case cases[] = {
        {"one byte",
         [](VARIANT* v, FakeUnknown&) {
             V_VT(v) = VT_UI1;
             V_UI1(v) = 7;
         }},
        {"array of signed bytes",
         [](VARIANT* v, FakeUnknown&) {
             // Signed bytes have the same size as unsigned ones and are refused all the same: the
             // VARIANT type has to be exactly VT_ARRAY | VT_UI1.
             V_VT(v) = VT_ARRAY | VT_I1;
             V_ARRAY(v) = SafeArrayCreateVector(VT_I1, 0, 4);
         }},
        {"array of 16-bit values",
         [](VARIANT* v, FakeUnknown&) {
             V_VT(v) = VT_ARRAY | VT_UI2;
             V_ARRAY(v) = SafeArrayCreateVector(VT_UI2, 0, 4);
         }},
        {"string",
         [](VARIANT* v, FakeUnknown&) {
             V_VT(v) = VT_BSTR;
             V_BSTR(v) = SysAllocString(L"\x7f\x04");
         }},
        {"null", [](VARIANT* v, FakeUnknown&) { V_VT(v) = VT_NULL; }},
        {"object",
         [](VARIANT* v, FakeUnknown& unknown) {
             // The VARIANT owns the reference added here. Clearing it brings the count from 2 back
             // to 1, which is what the check after the read looks for.
             unknown.AddRef();
             V_VT(v) = VT_UNKNOWN;
             V_UNKNOWN(v) = &unknown;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWmi wmi;
        FakeUnknown unknown(wmi.log);
        // Only fill is replaced, so the read itself still succeeds and the refusal has to come
        // from the type of the value.
        wmi.instance.properties["SMBiosData"].fill = [&](VARIANT* v) { c.fill(v, unknown); };

        const ReadOutcome out = Read(wmi);

        EXPECT_FALSE(out.result);
        EXPECT_EQ(out.table.data, nullptr);
        EXPECT_EQ(out.table.length, 0u);
        // Both versions were read before the data, so they stay in the table although the result
        // is false.
        EXPECT_EQ(out.table.majorVersion, 2);
        EXPECT_EQ(out.table.minorVersion, 5);
        EXPECT_EQ(unknown.refs.Count(), 1u) << "the VARIANT was not cleared";
        wmi.ExpectAllReleased();
        EXPECT_EQ(out.apartmentAfter, S_OK);
    }
}

// Arrays that claim to be of bytes but have another shape: the count of the
// first dimension is not their byte count, and copying that many bytes would
// read past (two dimensions, the second empty) or misread (2-byte elements)
// their data.
TEST_F(SmbiosReaderTest, AByteArrayOfAnyOtherShapeIsRefusedBeforeTheCopy)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        SAFEARRAY* (*make)();
    };
    const Case cases[] = {
        {"two dimensions, the second empty",
         [] {
             // The first dimension has 16 elements and the second none, so the array holds 16 × 0
             // = 0 bytes. Copying the first dimension's count would read 16 bytes that are not
             // there.
             SAFEARRAYBOUND bounds[2] = {{16, 0}, {0, 0}};
             return SafeArrayCreate(VT_UI1, 2, bounds);
         }},
        {"2-byte elements", [] { return SafeArrayCreateVector(VT_UI2, 0, 16); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWmi wmi;
        SAFEARRAY* made = nullptr;
        wmi.instance.properties["SMBiosData"].fill = [&](VARIANT* v) {
            made = c.make();
            // The VARIANT claims an array of bytes in both cases, so the reader's check of the
            // type passes and only the shape can give the array away.
            V_VT(v) = VT_ARRAY | VT_UI1;
            V_ARRAY(v) = made;
        };

        const ReadOutcome out = Read(wmi);

        // Without this check a failed allocation would also make the reader return false, and the
        // case would pass for the wrong reason. Only the pointer's value is looked at, since the
        // array belonged to the VARIANT.
        ASSERT_NE(made, nullptr) << "the array could not be made";
        EXPECT_FALSE(out.result);
        EXPECT_EQ(out.table.data, nullptr);
        EXPECT_EQ(out.table.length, 0u);
        wmi.ExpectAllReleased();
        EXPECT_EQ(out.apartmentAfter, S_OK);
    }
}

TEST_F(SmbiosReaderTest, EmptyArrayIsAnEmptyTable)
{
    FakeWmi wmi(Bytes{});
    const ReadOutcome out = Read(wmi);
    // An empty array has the right type and shape, so reading it succeeds. It is the baseboard
    // check that then finds nothing in a table of length 0.
    EXPECT_TRUE(out.result);
    EXPECT_EQ(out.table.length, 0u);
    EXPECT_FALSE(IsSupportedBaseboard(out.table));
    wmi.ExpectAllReleased();
}

TEST_F(SmbiosReaderTest, ThreadInASingleThreadedApartmentIsLeftAsItWas)
{
    FakeWmi wmi;
    g_wmi = &wmi;
    HRESULT before = E_FAIL;
    // Starts as true because the reader is expected to refuse; only its own answer can make it
    // false.
    bool result = true;
    HRESULT during = E_FAIL;
    HRESULT after = E_FAIL;
    OnFreshThread([&] {
        // Makes the thread an STA before the reader is called. The reader is expected to return
        // false here rather than work in an apartment it did not choose.
        before = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        RawSmbiosTable table;
        result = ReadRawSmbiosTable(table);
        during = ProbeApartment();  // still an STA
        CoUninitialize();
        after = ProbeApartment();  // one uninitialise undid it all
    });
    // The rest means nothing unless the thread really was uninitialised at first and then became
    // an STA.
    ASSERT_EQ(before, S_OK);
    EXPECT_FALSE(result);
    // Nothing was logged, so the refusal comes before the locator is even created.
    EXPECT_TRUE(wmi.log.events.empty());
    // S_FALSE says that the thread is still an STA; a reader that uninitialised after its failed
    // attempt would have produced S_OK.
    EXPECT_EQ(during, S_FALSE);
    EXPECT_EQ(after, S_OK);
}

TEST_F(SmbiosReaderTest, ThreadAlreadyInTheMultithreadedApartmentCountsAsInitialised)
{
    FakeWmi wmi;
    g_wmi = &wmi;
    bool result = false;
    HRESULT during = E_FAIL;
    HRESULT after = E_FAIL;
    OnFreshThread([&] {
        // Joins the multithreaded apartment first, so the reader's own initialisation finds COM
        // already set up in the same mode. That has to count as success.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        RawSmbiosTable table;
        result = ReadRawSmbiosTable(table);
        during = ProbeApartment();  // the caller's own initialisation stands
        CoUninitialize();
        after = ProbeApartment();  // and the call's was balanced
    });
    EXPECT_TRUE(result);
    // A request for an STA is turned down only while the thread is in the MTA, so the reader has
    // not taken the caller's initialisation away.
    EXPECT_EQ(during, RPC_E_CHANGED_MODE);
    // One CoUninitialize by the caller was enough. Had the reader left an initialisation behind,
    // the probe would still report RPC_E_CHANGED_MODE.
    EXPECT_EQ(after, S_OK);
    EXPECT_EQ(wmi.log.events, kFullSequence);
}

TEST_F(SmbiosReaderTest, IsSupportedModelReadsThroughWmi)
{
    struct Case {
        const char* name;
        std::function<void(FakeWmi&)> setUp;
        bool supported;
    };
    // Builds a table of the named shape around the default baseboard with only the product name
    // changed.
    const auto shape = [](const char* name, const char* product) {
        sim::BaseboardFields board = sim::DefaultBaseboard();
        board.product = product;
        return *sim::BuildShape(name, board);
    };
    // The first two cases differ by a single character: N6640 is accepted and N664 is not, so the
    // beginning of a listed name does not count as a match. The last two cases show that a failed
    // read is answered with "not supported".
    const Case cases[] = {
        {"listed model", [&](FakeWmi& w) { w.SetData(shape("typical", "QUANDEL Travel N6640")); }, true},
        {"unlisted model", [&](FakeWmi& w) { w.SetData(shape("typical", "QUANDEL Travel N664")); }, false},
        {"no instance",
         [&](FakeWmi& w) {
             w.SetData(shape("typical", "QB4R"));
             // The table set above is never reached, because Next returns no object to read it
             // from.
             w.enumerator.hasInstance = false;
         },
         false},
        {"data of the wrong type",
         [&](FakeWmi& w) { w.instance.properties["SMBiosData"].fill = [](VARIANT* v) { V_VT(v) = VT_NULL; }; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWmi wmi;
        c.setUp(wmi);
        g_wmi = &wmi;
        // Starts as the opposite of the expected answer, so a body that never ran cannot pass.
        bool supported = !c.supported;
        // IsSupportedModel takes no table and does its own reading, so it goes through the same
        // exchanged pointer as the tests above.
        OnFreshThread([&] { supported = IsSupportedModel(); });
        EXPECT_EQ(supported, c.supported);
        wmi.ExpectAllReleased();
    }
}

}  // namespace
