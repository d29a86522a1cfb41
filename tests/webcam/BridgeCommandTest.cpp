/*
 * Checks the bytes of the command block and the decoding of the camera state, without loading a
 * library. The block is 68 bytes: four for the name, then 32 for the request and 32 for the reply.
 * WriteRequest fills in the request, DecodeCameraOn judges any reply buffer by its length and
 * first word, and CameraOn does the same for the block's own reply.
 */
#include "webcam/BridgeCommand.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Copies the whole object, so padding or an added member would show up as a size other than 68.
std::vector<std::uint8_t> BlockBytes(const BridgeCommand& command)
{
    return std::vector<std::uint8_t>(command.Bytes(), command.Bytes() + sizeof command);
}

TEST(BridgeCommand, StartsZeroWithTheUnterminatedName)
{
    BridgeCommand command;
    std::vector<std::uint8_t> expected(68, 0);
    std::memcpy(expected.data(), "MTNC", 4);
    EXPECT_EQ(BlockBytes(command), expected);
}

TEST(BridgeCommand, RequestIsTwoThenZeroAndFollowsTheNameDirectly)
{
    BridgeCommand command;
    command.WriteRequest();

    std::vector<std::uint8_t> expected(68, 0);
    expected[0] = 'M';
    expected[1] = 'T';
    expected[2] = 'N';
    expected[3] = 'C';
    expected[4] = 2;
    EXPECT_EQ(BlockBytes(command), expected);

    // What a library reading past the four name bytes finds: the request.
    EXPECT_EQ(command.Bytes()[4], 2);
}

struct ReplyCase {
    const char* what;
    std::vector<std::uint8_t> reply;
    bool on;
};

// Fills 32 bytes with rest and then overwrites the first ones with head, which must not be longer
// than 32. Reply({0x01}, 0xFF) gives 01 followed by 31 bytes of FF.
std::vector<std::uint8_t> Reply(std::initializer_list<std::uint8_t> head, std::uint8_t rest = 0)
{
    std::vector<std::uint8_t> bytes(32, rest);
    std::size_t i = 0;
    for (std::uint8_t b : head) bytes[i++] = b;
    return bytes;
}

TEST(BridgeCommand, StateIsBitZeroOfTheFirstLittleEndianWord)
{
    // Bit 0 of a little-endian word lies in its first byte: FE FF FF FF reads as 0xFFFFFFFE and is
    // off, although 31 bits are set.
    const ReplyCase cases[] = {
        {"untouched reply", Reply({}), false},
        {"first byte 0x01", Reply({0x01}), true},
        {"first byte 0xFE", Reply({0xFE}), false},
        {"first byte 0x02", Reply({0x02}), false},
        {"word 0xFFFFFFFF", Reply({0xFF, 0xFF, 0xFF, 0xFF}), true},
        {"word 0xFFFFFFFE", Reply({0xFE, 0xFF, 0xFF, 0xFF}), false},
        {"word 0x01000000 (bit 0 of the big-endian reading)", Reply({0x00, 0x00, 0x00, 0x01}), false},
        {"bytes 1..31 set, byte 0 even", Reply({0x00}, 0xFF), false},
        {"bytes 1..31 set, byte 0 odd", Reply({0x01}, 0xFF), true},
        {"bytes 1..31 odd, byte 0 zero", Reply({0x00}, 0x01), false},
    };
    for (const ReplyCase& c : cases) {
        EXPECT_EQ(BridgeCommand::DecodeCameraOn(c.reply.data(), c.reply.size()), c.on) << c.what;
    }
}

TEST(BridgeCommand, DecodeReadsNoMoreThanTheFirstWord)
{
    // Exactly one word on the heap: ASan catches any read past it.
    std::vector<std::uint8_t> word{0x01, 0x00, 0x00, 0x00};
    EXPECT_TRUE(BridgeCommand::DecodeCameraOn(word.data(), word.size()));

    // Shorter than a word: nothing to read the state from.
    std::vector<std::uint8_t> shortReply{0x01, 0x00, 0x00};
    // The first byte has bit 0 set, yet the answer is off: the length is what decides. The same
    // rule covers the null pointer with length 0.
    EXPECT_FALSE(BridgeCommand::DecodeCameraOn(shortReply.data(), shortReply.size()));
    EXPECT_FALSE(BridgeCommand::DecodeCameraOn(nullptr, 0));
}

TEST(BridgeCommand, BlockDecodesItsOwnReplyArea)
{
    BridgeCommand command;
    command.WriteRequest();
    EXPECT_FALSE(command.CameraOn());
    command.m_reply[0] = 0x01;
    EXPECT_TRUE(command.CameraOn());
    // The request's own "2" and the name never leak into the state.
    command.m_reply[0] = 0x00;
    // 0xFF has bit 0 set, so a decoder that looked at the request area would report the camera as
    // on.
    command.m_request[0] = 0xFF;
    EXPECT_FALSE(command.CameraOn());
}

}  // namespace
