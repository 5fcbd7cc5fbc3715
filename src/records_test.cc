/*
 * Checks the byte layout of the ship and shipxy records from both sides: decoding images whose
 * contents are known, and encoding structs whose bytes are then inspected. A table of member
 * pointers and offsets drives one loop over the ship integers, while the character fields get
 * loops of their own; together they account for all 107 bytes. Round trips then show that decode
 * and encode undo each other, which alone would not reveal two fields swapped in both directions.
 */
#include "records.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The pointer to member lets one loop read a different field per row; the name serves only the
// failure message.
struct int_field {
  const char* name;
  std::int16_t ship::*member;
  std::size_t offset;
};

// Every integer field of the ship record at its byte offset in the file.
const int_field ship_ints[] = {
    {"id", &ship::id, 0},
    {"race", &ship::race, 2},
    {"warp", &ship::warp, 7},
    {"dxWaypoint", &ship::dxWaypoint, 9},
    {"dyWaypoint", &ship::dyWaypoint, 11},
    {"x", &ship::x, 13},
    {"y", &ship::y, 15},
    {"engine", &ship::engine, 17},
    {"hull", &ship::hull, 19},
    {"beam", &ship::beam, 21},
    {"nBeams", &ship::nBeams, 23},
    {"bays", &ship::bays, 25},
    {"tube", &ship::tube, 27},
    {"fightsTorps", &ship::fightsTorps, 29},
    {"nTubes", &ship::nTubes, 31},
    {"mission", &ship::mission, 33},
    {"primaryEnemy", &ship::primaryEnemy, 35},
    {"towShipId", &ship::towShipId, 37},
    {"damage", &ship::damage, 39},
    {"crew", &ship::crew, 41},
    {"clans", &ship::clans, 43},
    {"fuel", &ship::fuel, 65},
    {"tritanium", &ship::tritanium, 67},
    {"duranium", &ship::duranium, 69},
    {"molybdenum", &ship::molybdenum, 71},
    {"supplies", &ship::supplies, 73},
    {"unloadNeut", &ship::unloadNeut, 75},
    {"unloadTrit", &ship::unloadTrit, 77},
    {"unloadDura", &ship::unloadDura, 79},
    {"unloadMoly", &ship::unloadMoly, 81},
    {"unloadClan", &ship::unloadClan, 83},
    {"unloadSup", &ship::unloadSup, 85},
    {"unloadPlanetId", &ship::unloadPlanetId, 87},
    {"transferNeut", &ship::transferNeut, 89},
    {"transferTrit", &ship::transferTrit, 91},
    {"transferDura", &ship::transferDura, 93},
    {"transferMoly", &ship::transferMoly, 95},
    {"transferClan", &ship::transferClan, 97},
    {"transferSup", &ship::transferSup, 99},
    {"transferShipId", &ship::transferShipId, 101},
    {"interceptShipId", &ship::interceptShipId, 103},
    {"mCredits", &ship::mCredits, 105},
};

// Byte i of the image is i, so every decoded integer names its own offset.
ship_bytes counting_image() {
  ship_bytes b;
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i);
  return b;
}

TEST(Records, SizesMatchTheFiles) {
  EXPECT_EQ(ship_bytes().size(), 107u);
  EXPECT_EQ(shipxy_bytes().size(), 8u);
  // With 500 slots, 500 * 107 = 53500 and a 2-byte header makes 53502; the same 500 slots at 8
  // bytes give 4000.
  EXPECT_EQ(ship_header_size + slot_count * ship_size, 53502u);
  EXPECT_EQ(slot_count * shipxy_size, 4000u);
}

TEST(Records, EveryShipIntegerFieldSitsAtItsOffsetLittleEndian) {
  const ship s = decode_ship(counting_image());
  for (const int_field& f : ship_ints) {
    // For x at offset 13 the bytes are 0x0D and 0x0E, so 13 | (14 << 8) = 3597. The last offset,
    // 105, gives 27241, still inside the positive 16-bit range, so no expected value needs a sign
    // conversion.
    const int expected = static_cast<int>(f.offset | ((f.offset + 1) << 8));
    EXPECT_EQ(s.*f.member, expected) << f.name << " at offset " << f.offset;
  }
}

TEST(Records, ShipCharacterFieldsSitAtTheirOffsets) {
  const ship s = decode_ship(counting_image());
  for (std::size_t k = 0; k < 3; ++k)
    EXPECT_EQ(static_cast<std::size_t>(static_cast<std::uint8_t>(s.friendlyCode[k])), 4 + k);
  // Bytes 45 to 64 fill the gap between clans, which ends at 44, and fuel at 65.
  for (std::size_t k = 0; k < 20; ++k)
    EXPECT_EQ(static_cast<std::size_t>(static_cast<std::uint8_t>(s.sName[k])), 45 + k);
}

TEST(Records, ShipxyKeepsRaceAfterThePosition) {
  // Four different values, so exchanging any two fields fails; 0x00, 0x80 reads as 0x8000, the
  // lowest 16-bit value.
  const shipxy_bytes b = {0x34, 0x12, 0x00, 0x80, 0xFF, 0x7F, 0xFF, 0xFF};
  const shipxy p = decode_shipxy(b);
  EXPECT_EQ(p.x, 0x1234);
  EXPECT_EQ(p.y, -32768);
  EXPECT_EQ(p.race, 32767);
  EXPECT_EQ(p.mass, -1);
  EXPECT_EQ(encode_shipxy(p), b);
}

TEST(Records, EncodeWritesLowByteFirst) {
  ship s{};
  s.x = -2;  // 0xFFFE
  s.mCredits = 0x0102;
  const ship_bytes b = encode_ship(s);
  EXPECT_EQ(b[13], 0xFE);
  EXPECT_EQ(b[14], 0xFF);
  EXPECT_EQ(b[105], 0x02);
  EXPECT_EQ(b[106], 0x01);
}

// Any byte image survives decoding and encoding unchanged: zero bytes and
// bytes from 0x80 up in character fields, the ends of the 16-bit range.
TEST(Records, EveryByteRoundTrips) {
  std::mt19937 rng(12345);
  // Draws int because the standard does not allow a byte-sized type for this distribution.
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 2000; ++round) {
    ship_bytes b;
    shipxy_bytes xy;
    for (auto& v : b) v = static_cast<std::uint8_t>(byte(rng));
    for (auto& v : xy) v = static_cast<std::uint8_t>(byte(rng));
    ASSERT_EQ(encode_ship(decode_ship(b)), b);
    ASSERT_EQ(encode_shipxy(decode_shipxy(xy)), xy);
  }
  // In integer fields 0x7F fills give 32639 and 0x80 fills give -32640, on either side of the sign
  // change.
  for (const int fill : {0x00, 0x7F, 0x80, 0xFF}) {
    ship_bytes b;
    b.fill(static_cast<std::uint8_t>(fill));
    EXPECT_EQ(encode_ship(decode_ship(b)), b) << "fill " << int(fill);
  }
  // This goes the other way, from struct to bytes and back.
  ship extremes{};
  extremes.fuel = -32768;
  extremes.mCredits = 32767;
  const ship back = decode_ship(encode_ship(extremes));
  EXPECT_EQ(back.fuel, -32768);
  EXPECT_EQ(back.mCredits, 32767);
}

}  // namespace
