#pragma once
#include <cstddef>
#include <cstdint>

// The command block that one camera-state query lays out in its own storage
// and lends to the bridge library's RunAcpiCommand for the duration of the
// call. One contiguous block of 68 bytes, zero-filled first:
//
//   offset  size  field
//   ------  ----  -----------------------------------------------------------
//        0     4  method name "MTNC" (LE 0x434E544D), NOT terminated:
//                 the byte after the name is request byte 0
//        4    32  request: byte 0 = 2, byte 1 = 0, bytes 2..31 = 0
//       36    32  reply: zero when the library is called; the camera state
//                 is bit 0 of its first little-endian 32-bit word
//       68        end of block
//
// The library receives the addresses of the three fields, so the layout is
// the contract: no padding, no terminator, nothing around it.
class BridgeCommand {
public:
    static constexpr std::size_t kMethodNameSize = 4;
    static constexpr std::size_t kRequestSize = 32;
    static constexpr std::size_t kReplySize = 32;

    // Zero-fills the block and writes the method name; the request stays zero
    // until WriteRequest.
    BridgeCommand();

    // Writes the request's first two bytes: the state read, the only command
    // this program ever sends.
    void WriteRequest();

    // The camera state in a reply: bit 0 of its first little-endian 32-bit
    // word, that is bit 0 of byte 0. Reads at most the first four bytes of
    // the span, none when it is shorter than a word (then: off).
    static bool DecodeCameraOn(const std::uint8_t* reply, std::size_t size);

    // The state in this block's reply area.
    bool CameraOn() const { return DecodeCameraOn(m_reply, sizeof m_reply); }

    // The whole block, for inspection.
    const std::uint8_t* Bytes() const { return reinterpret_cast<const std::uint8_t*>(this); }

    // Public so that their addresses can be lent and their offsets checked.
    char m_methodName[kMethodNameSize] = {};
    std::uint8_t m_request[kRequestSize] = {};
    std::uint8_t m_reply[kReplySize] = {};
};
