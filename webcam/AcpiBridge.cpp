#include "webcam/AcpiBridge.h"

#include "webcam/BridgeCommand.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace {

// The bridge's export: method name, request, request length, reply, reply
// length. On 32-bit these are five 32-bit stack arguments that the caller
// removes; on x86_64 the same declaration follows the Win64 convention.
using RunAcpiCommandFn = int(__cdecl*)(const char* methodName, const std::uint8_t* request, std::uint32_t requestLength,
                                       std::uint8_t* reply, std::uint32_t replyLength);

#if defined(__i386__)
static_assert(offsetof(BridgeCommand, m_methodName) == 0, "method name at offset 0");
static_assert(offsetof(BridgeCommand, m_request) == 4, "request follows the name directly");
static_assert(offsetof(BridgeCommand, m_reply) == 36, "reply at offset 36");
static_assert(sizeof(BridgeCommand) == 68, "68-byte command block");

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
    HMODULE library = LoadLibraryA("fwrelay_dll");
    if (!library) return {};

    auto run = reinterpret_cast<RunAcpiCommandFn>(reinterpret_cast<void*>(GetProcAddress(library, "RunAcpiCommand")));
    if (!run) {
        FreeLibrary(library);
        return {};
    }

    command.WriteRequest();
    // The export's result is not consulted: the reply alone carries the state.
    run(command.m_methodName, command.m_request, BridgeCommand::kRequestSize, command.m_reply,
        BridgeCommand::kReplySize);
    const bool cameraOn = command.CameraOn();

    FreeLibrary(library);

    WebcamState state;
    state.succeeded = true;
    state.cameraOn = cameraOn;
    return state;
}
