// The icon and version record of each Windows program, read back from the built .exe file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "support/iconv.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace kestrom {
namespace {

// The predefined Windows resource types RT_ICON, RT_GROUP_ICON and RT_VERSION.
constexpr int kIconType = 3;
constexpr int kGroupIconType = 14;
constexpr int kVersionType = 16;

// Runs wrestool on the built .exe and returns what it prints. `--raw` keeps the resource as
// stored, which the byte offsets in the tests below rely on. A failed run is recorded without
// stopping, so callers check the size or search result before reading fields.
std::string resource(const std::string& program, int type) {
  testing::TempDir dir;
  const testing::ProcessResult run =
      testing::run_program(WRESTOOL_PATH, dir.path(), "",
                           {"-x", "--raw", "-t", std::to_string(type),
                            std::string(WINDOWS_BIN) + "/" + program + ".exe"});
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out;
}

std::uint32_t u16_at(const std::string& bytes, std::size_t at) {
  // Little-endian: bytes 34 12 give 0x1234. The casts keep a byte of 0x80 or more from turning
  // negative, and at() throws past the end instead of reading on.
  return static_cast<unsigned char>(bytes.at(at)) | static_cast<unsigned char>(bytes.at(at + 1))
                                                        << 8;
}

std::uint32_t u32_at(const std::string& bytes, std::size_t at) {
  return u16_at(bytes, at) | u16_at(bytes, at + 2) << 16;
}

// A value of the version record's string table, as UTF-8: the key in UTF-16, its terminating 0,
// padding to 32 bits, then the value up to its terminating 0.
std::string version_string(const std::string& record, std::string_view key) {
  // Including the terminating 0 keeps a key from matching the start of a longer one.
  const std::string wide_key = testing::recode("UTF-8", "UTF-16LE", key) + std::string(2, '\0');
  std::size_t at = record.find(wide_key);
  if (at == std::string::npos) return "(missing)";
  // Rounds up to a multiple of 4 counted from the start of the record: 90 becomes 92, and 92
  // stays.
  at = (at + wide_key.size() + 3) / 4 * 4;
  std::string value;
  // Moves by whole UTF-16 units; the bound also stops it at the end of a record whose value has no
  // terminating 0.
  for (; at + 1 < record.size() && u16_at(record, at) != 0; at += 2) value += record.substr(at, 2);
  return testing::recode("UTF-16LE", "UTF-8", value);
}

struct Program {
  const char* name;
  const char* description;
};

const Program kPrograms[] = {{"encryptor", "Kestrom的加密工具"},
                             {"decryptor", "Kestrom的解密工具"}};

TEST(Resources, OneIconOf128By128At32Bits) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    const std::string group = resource(p.name, kGroupIconType);
    // A 6-byte header, with the image count at offset 4, then 14 bytes for each image, so the
    // first entry starts at 6 and its bit depth is at 6 + 6.
    ASSERT_GE(group.size(), 6u + 14u);
    EXPECT_EQ(u16_at(group, 4), 1u) << "images in the icon";
    // The size is a single byte, and 128 would read as -128 where char is signed.
    EXPECT_EQ(static_cast<unsigned char>(group[6]), 128u) << "width";
    EXPECT_EQ(static_cast<unsigned char>(group[7]), 128u) << "height";
    EXPECT_EQ(u16_at(group, 6 + 6), 32u) << "bits per pixel";

    const std::string image = resource(p.name, kIconType);
    // The image begins with a 40-byte BITMAPINFOHEADER: width at 4, height at 8, bits per pixel at
    // 14.
    ASSERT_GE(image.size(), 40u);
    EXPECT_EQ(u32_at(image, 4), 128u);
    // An icon's header counts the colour rows and the mask rows together, 128 + 128.
    EXPECT_EQ(u32_at(image, 8), 256u) << "the colour and mask rows";
    EXPECT_EQ(u16_at(image, 14), 32u);
  }
}

// Icon, version record and manifest, all in the one language: Chinese (Simplified, PRC), 2052.
TEST(Resources, AllInOneLanguageWithALongPathManifest) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    testing::TempDir dir;
    const testing::ProcessResult list = testing::run_program(
        WRESTOOL_PATH, dir.path(), "", {"-l", std::string(WINDOWS_BIN) + "/" + p.name + ".exe"});
    ASSERT_EQ(list.status, 0) << list.err;
    int resources = 0;
    // Each hit is one listed resource; ++at steps past it, or find would return the same place
    // forever.
    for (std::size_t at = 0; (at = list.out.find("--type=", at)) != std::string::npos; ++at) {
      ++resources;
      const std::size_t end = list.out.find('\n', at);
      // The space after 2052 keeps a longer number with the same digits from matching.
      EXPECT_NE(list.out.substr(at, end - at).find("--language=2052 "), std::string::npos)
          << list.out.substr(at, end - at);
    }
    // The icon image, its group, the version record and the manifest; the image and the group are
    // separate resources.
    EXPECT_EQ(resources, 4) << list.out;
    // 24 is RT_MANIFEST.
    EXPECT_NE(resource(p.name, 24).find("<longPathAware"), std::string::npos);
  }
}

TEST(Resources, VersionRecord) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    const std::string record = resource(p.name, kVersionType);
    // The signature 0xFEEF04BD in little-endian order, which opens the fixed part of the record;
    // the offsets below count from it.
    const std::size_t fixed = record.find("\xBD\x04\xEF\xFE");
    ASSERT_NE(fixed, std::string::npos);
    // Each version is two 32-bit values with two 16-bit numbers in each, the high half first:
    // 0x00010000 is 1.0, and the next value holds the last two numbers.
    EXPECT_EQ(u32_at(record, fixed + 8), 0x00010000u) << "file version 1.0";
    EXPECT_EQ(u32_at(record, fixed + 12), 0x00000000u) << "file version .0.0";
    EXPECT_EQ(u32_at(record, fixed + 16), 0x00010000u) << "product version 1.0";
    EXPECT_EQ(u32_at(record, fixed + 20), 0x00000000u) << "product version .0.0";
    EXPECT_EQ(version_string(record, "FileVersion"), "1.0.0.0");
    EXPECT_EQ(version_string(record, "ProductVersion"), "1.0.0.0");
    // The record holds UTF-16, and version_string turns it into UTF-8 to compare with the literals
    // in kPrograms.
    EXPECT_EQ(version_string(record, "FileDescription"), p.description);
    EXPECT_EQ(version_string(record, "LegalCopyright"), "Copyright (c) 2026 Kestrom");
    EXPECT_EQ(version_string(record, "ProductName"), "Kestrom");
    EXPECT_EQ(version_string(record, "InternalName"), p.name);
    EXPECT_EQ(version_string(record, "OriginalFilename"), std::string(p.name) + ".exe");
  }
}

}  // namespace
}  // namespace kestrom
