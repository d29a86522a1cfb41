#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/smbios/SmbiosTableBuilder.h"

// Whole tables of the simulated notebook by name: a typical one built
// around a given baseboard, and the edge and malformed shapes the start-up
// gate has to turn down (or, for a few, accept).
namespace sim {

// The baseboard every shape starts from.
BaseboardFields DefaultBaseboard();

// Names accepted by BuildShape, "typical" first.
const std::vector<std::string>& ShapeNames();

// A short line telling what the shape holds.
std::string DescribeShape(const std::string& name);

// The table bytes of `name` built around `board`; nothing for an unknown name.
std::optional<std::vector<std::uint8_t>> BuildShape(const std::string& name, const BaseboardFields& board);

}  // namespace sim
