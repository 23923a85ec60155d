/*
 * Checks the program's icon and board picture by reading their raw resource bytes. For the icon,
 * the group directory is decoded first, and each entry's id then leads to the image, whose own
 * header must agree with the entry. The picture is a single bitmap, so its header and total size
 * are enough. Shapes are compared as text, which makes a failure readable.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "resource_reader.h"
#include "ui/resource_ids.h"

namespace {

// Filled both from a directory entry and from a bitmap header, so that the two sources can be
// compared in the same form.
struct IconEntry {
  int width;
  int height;
  int colours;
  int planes;
  int bits_per_pixel;
};

struct GroupEntry {
  IconEntry shape;
  std::uint32_t bytes;
  std::uint16_t image_id;
};

std::string Describe(const IconEntry& entry) {
  return std::to_string(entry.width) + "x" + std::to_string(entry.height) + ", " +
         std::to_string(entry.colours) + " colours, " + std::to_string(entry.planes) +
         " plane(s), " + std::to_string(entry.bits_per_pixel) + " bpp";
}

// The icon group directory: a 6-byte header, then 14 bytes per image.
std::vector<GroupEntry> ReadIconGroup(ResourceBytes bytes, bool& well_formed) {
  ResourceReader reader(bytes);
  std::uint16_t reserved = reader.Word();
  std::uint16_t type = reader.Word();
  std::uint16_t count = reader.Word();
  std::vector<GroupEntry> entries;
  // The count comes from the data, so the overrun check ends the loop when fewer entries are
  // present than it claims.
  for (std::uint16_t index = 0; index < count && !reader.Overrun(); ++index) {
    GroupEntry entry;
    entry.shape.width = reader.Byte();
    entry.shape.height = reader.Byte();
    entry.shape.colours = reader.Byte();
    // A reserved byte; skipping the read would shift planes and everything after it by one.
    reader.Byte();
    entry.shape.planes = reader.Word();
    entry.shape.bits_per_pixel = reader.Word();
    entry.bytes = reader.Dword();
    // In a resource an entry ends with a 16-bit image id, where an .ico file has a 32-bit file
    // offset.
    entry.image_id = reader.Word();
    entries.push_back(entry);
  }
  // Type 1 marks icons; cursor groups use 2.
  well_formed = reserved == 0 && type == 1 && !reader.Overrun();
  return entries;
}

BITMAPINFOHEADER HeaderOf(ResourceBytes bytes) {
  BITMAPINFOHEADER header{};
  // Missing or short data leaves the header all zero, so the callers' comparisons fail without
  // reading past the end. Copying also avoids any alignment demand on the resource pointer.
  if (bytes.data != nullptr && bytes.size >= sizeof header) std::memcpy(&header, bytes.data, sizeof header);
  return header;
}

TEST(ProgramIcon, HoldsA32And16PixelImageWith16Colours) {
  bool well_formed = false;
  std::vector<GroupEntry> group = ReadIconGroup(FindChineseResource(RT_GROUP_ICON, IDI_APP), well_formed);
  ASSERT_TRUE(well_formed) << "icon group 128 in language 2052";
  const IconEntry expected[] = {{32, 32, 16, 1, 4}, {16, 16, 16, 1, 4}};
  ASSERT_EQ(group.size(), std::size(expected));
  for (std::size_t index = 0; index < group.size(); ++index) {
    EXPECT_EQ(Describe(group[index].shape), Describe(expected[index])) << "group entry " << index;

    // The image itself must agree with its directory entry: a DIB of twice
    // the height (colours and mask) at 4 bits per pixel.
    ResourceBytes image = FindChineseResource(RT_ICON, group[index].image_id);
    ASSERT_NE(image.data, nullptr) << "icon image " << group[index].image_id;
    EXPECT_EQ(image.size, group[index].bytes);
    BITMAPINFOHEADER header = HeaderOf(image);
    // For the large image the header holds 32 by 64 at 4 bits: 64 / 2 gives height 32, and 1 << 4
    // gives 16 colours.
    IconEntry actual{header.biWidth, header.biHeight / 2, 1 << header.biBitCount, header.biPlanes,
                     header.biBitCount};
    EXPECT_EQ(Describe(actual), Describe(expected[index])) << "icon image " << index;
    EXPECT_EQ(header.biCompression, static_cast<DWORD>(BI_RGB));
  }
}

TEST(BoardPicture, IsAnUncompressed24BitBitmapOf360By269) {
  ResourceBytes bitmap = FindChineseResource(RT_BITMAP, IDB_BOARD);
  ASSERT_NE(bitmap.data, nullptr) << "bitmap 139 in language 2052";
  BITMAPINFOHEADER header = HeaderOf(bitmap);
  EXPECT_EQ(header.biSize, sizeof(BITMAPINFOHEADER));
  EXPECT_EQ(header.biWidth, 360);
  // A positive height means the rows are stored bottom-up; a top-down bitmap would have -269 here.
  EXPECT_EQ(header.biHeight, 269);
  EXPECT_EQ(header.biPlanes, 1);
  EXPECT_EQ(header.biBitCount, 24);
  EXPECT_EQ(header.biCompression, static_cast<DWORD>(BI_RGB));
  // Rows are padded to a multiple of 4 bytes. 360 * 3 is 1080, already a multiple, so with the
  // 40-byte header at least 40 + 1080 * 269 = 290560 bytes are needed; trailing padding is
  // allowed.
  constexpr std::size_t kRowBytes = (360 * 3 + 3) / 4 * 4;
  EXPECT_GE(bitmap.size, sizeof(BITMAPINFOHEADER) + kRowBytes * 269) << "all pixel rows present";
}

}  // namespace
