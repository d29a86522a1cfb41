#include "webcam/BridgeCommand.h"

#include <cstddef>
#include <cstring>

namespace {
constexpr std::uint8_t kReadStateRequest = 2;
}

// The library is lent the three fields' addresses, so these hold in every build.
static_assert(offsetof(BridgeCommand, m_methodName) == 0, "method name at offset 0");
static_assert(offsetof(BridgeCommand, m_request) == 4, "request follows the name directly");
static_assert(offsetof(BridgeCommand, m_reply) == 36, "reply at offset 36");
static_assert(sizeof(BridgeCommand) == 68, "68-byte command block");

BridgeCommand::BridgeCommand()
{
    // The fields start zeroed and the block has no padding, so all 68 bytes
    // are zero before the name goes in.
    std::memcpy(m_methodName, "MTNC", kMethodNameSize);  // no terminator
}

void BridgeCommand::WriteRequest()
{
    m_request[0] = kReadStateRequest;
    m_request[1] = 0;
}

bool BridgeCommand::DecodeCameraOn(const std::uint8_t* reply, std::size_t size)
{
    if (reply == nullptr || size < 4) return false;
    const std::uint32_t word = static_cast<std::uint32_t>(reply[0]) | static_cast<std::uint32_t>(reply[1]) << 8 |
                               static_cast<std::uint32_t>(reply[2]) << 16 | static_cast<std::uint32_t>(reply[3]) << 24;
    return (word & 1u) == 1u;
}
