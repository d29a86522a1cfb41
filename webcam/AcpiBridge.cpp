#include "webcam/AcpiBridge.h"

#include "webcam/BridgeCommand.h"
#include "winlib/ScopedHandle.h"

#include <windows.h>

#include <cstdint>

namespace {

// The bridge's export: method name, request, request length, reply, reply
// length. On 32-bit these are five 32-bit stack arguments that the caller
// removes; on x86_64 the same declaration follows the Win64 convention.
using RunAcpiCommandFn = int(__cdecl*)(const char* methodName, const std::uint8_t* request, std::uint32_t requestLength,
                                       std::uint8_t* reply, std::uint32_t replyLength);

#if defined(__i386__)
template <class Result, class... Args> constexpr bool PassesFiveStackWords(Result(__cdecl*)(Args...))
{
    return sizeof...(Args) == 5 && ((sizeof(Args) == 4) && ...);
}
// Only a __cdecl pointer converts to the parameter: the caller pops.
static_assert(PassesFiveStackWords(RunAcpiCommandFn{}), "five 32-bit cdecl arguments");
#endif

}  // namespace

WebcamState AcpiBridge::QueryWebcamState()
{
    BridgeCommand command;

    // Loaded for this one query: the library may be updated, taken away or
    // put back while the program runs, and each query finds it as it is.
    // By bare name: the platform's search order and default extension apply.
    const CModuleHandle library(LoadLibraryA("fwrelay_dll"));
    if (library.IsEmpty()) return {};

    auto run =
        reinterpret_cast<RunAcpiCommandFn>(reinterpret_cast<void*>(GetProcAddress(library.Get(), "RunAcpiCommand")));
    if (!run) return {};

    command.WriteRequest();
    // The export's result is not consulted: the reply alone carries the state.
    run(command.m_methodName, command.m_request, BridgeCommand::kRequestSize, command.m_reply,
        BridgeCommand::kReplySize);

    WebcamState state;
    state.succeeded = true;
    state.cameraOn = command.CameraOn();
    return state;
}
