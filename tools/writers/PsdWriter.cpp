/*
 * Serialises a PsdDocument into Photoshop file bytes in order: the header, empty colour-mode and
 * image-resource sections, the layer and mask section, then the merged image. Each layer record
 * states every channel's byte length, so channelData encodes all channels before the record is
 * written. The encoded channels are kept and appended after all records. Section lengths are
 * written as zero placeholders and patched through the ByteWriter once the bytes after them are
 * known. The merged image is painted from the layers onto a transparent canvas, and packBits
 * serves both the layer channels and the merged rows.
 */
#include "tools/writers/PsdWriter.h"

#include <zlib.h>

#include <algorithm>

#include "common/ByteWriter.h"
namespace kobre::writers {

namespace {

// Writes exactly size bytes, truncating s or padding it with zeros. An empty s with size 6 gives
// six zero bytes.
void putText(std::vector<uint8_t>& out, const std::string& s, size_t size) {
  for (size_t i = 0; i < size; ++i) out.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
}

// The byte a channel id takes from a 0xAARRGGBB pixel.
uint8_t channelByte(uint32_t pixel, int16_t id) {
  // Ids 0, 1 and 2 take red, green and blue. Every other id, -1 included, takes the alpha byte.
  switch (id) {
    case 0:
      return static_cast<uint8_t>(pixel >> 16);
    case 1:
      return static_cast<uint8_t>(pixel >> 8);
    case 2:
      return static_cast<uint8_t>(pixel);
    default:
      return static_cast<uint8_t>(pixel >> 24);
  }
}

// Output starts with the channel's 16-bit compression field. Rows are cut from layer.pixels by the
// rectangle's size, and pixels past the end of the array read as 0. An inverted rectangle counts
// as 0 wide or high.
std::vector<uint8_t> channelData(const PsdLayer& layer, int16_t id) {
  const int32_t w = std::max(0, layer.right - layer.left);
  const int32_t h = std::max(0, layer.bottom - layer.top);
  std::vector<uint8_t> out;
  ByteWriter bw(out);
  bw.be16(layer.compression);
  std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(h));
  for (int32_t y = 0; y < h; ++y) {
    auto& row = rows[static_cast<size_t>(y)];
    for (int32_t x = 0; x < w; ++x) {
      size_t i = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
      row.push_back(i < layer.pixels.size() ? channelByte(layer.pixels[i], id) : 0);
    }
  }
  if (layer.compression == 0) {
    for (auto& row : rows) out.insert(out.end(), row.begin(), row.end());
    return out;
  }
  // Types 2 and 3 deflate the whole channel as one zlib stream at level 9. The difference loop
  // walks from the right, so each byte is taken from its still-unchanged left neighbour. For
  // example, the row 10, 12, 15 becomes 10, 2, 3.
  if (layer.compression == 2 || layer.compression == 3) {
    std::vector<uint8_t> plain;
    for (auto& row : rows) {
      // With prediction each byte is stored as the difference to its left.
      for (size_t x = row.size(); layer.compression == 3 && x-- > 1;)
        row[x] = static_cast<uint8_t>(row[x] - row[x - 1]);
      plain.insert(plain.end(), row.begin(), row.end());
    }
    // compressBound gives the largest possible output, and compress2 lowers size to the real
    // length.
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    std::vector<uint8_t> packed(size);
    compress2(packed.data(), &size, plain.data(), static_cast<uLong>(plain.size()), 9);
    out.insert(out.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(size));
    return out;
  }
  // Type 1 and every unlisted value get PackBits. The 16-bit byte counts of all rows come first,
  // then the rows, and the 0x80 padding is counted in each row's length.
  std::vector<std::vector<uint8_t>> packed;
  for (auto& row : rows) {
    packed.push_back(packBits(row));
    packed.back().insert(packed.back().end(), layer.packBitsPadding, 0x80);
  }
  for (auto& p : packed) bw.be16(static_cast<uint16_t>(p.size()));
  for (auto& p : packed) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<int16_t> idsOf(const PsdLayer& layer) {
  if (!layer.channelIds.empty()) return layer.channelIds;
  return {-1, 0, 1, 2};
}

}  // namespace

// Runs of 2 to 128 equal bytes become the header 1 - run (as a signed byte) plus the byte.
// Literals of up to 128 bytes get the header count - 1. For example, A A A B C gives 0xFE A, then
// 0x01 B C.
std::vector<uint8_t> packBits(std::span<const uint8_t> row) {
  std::vector<uint8_t> out;
  size_t i = 0;
  const size_t n = row.size();
  while (i < n) {
    size_t run = 1;
    while (i + run < n && run < 128 && row[i + run] == row[i]) ++run;
    if (run >= 2) {
      out.push_back(static_cast<uint8_t>(static_cast<int8_t>(1 - static_cast<int>(run))));
      out.push_back(row[i]);
      i += run;
      continue;
    }
    size_t lit = 1;
    // A literal stops just before two equal bytes, so that pair starts a run instead.
    while (i + lit < n && lit < 128 && !(i + lit + 1 < n && row[i + lit] == row[i + lit + 1]))
      ++lit;
    out.push_back(static_cast<uint8_t>(lit - 1));
    out.insert(out.end(), row.begin() + static_cast<std::ptrdiff_t>(i),
               row.begin() + static_cast<std::ptrdiff_t>(i + lit));
    i += lit;
  }
  return out;
}

// The header holds signature, version 1, six reserved zero bytes, channel count, height, width,
// depth 8 and colour mode 3 (RGB).
std::vector<uint8_t> writePsd(const PsdDocument& doc) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  putText(out, "8BPS", 4);
  w.be16(1);
  putText(out, "", 6);
  w.be16(doc.channels);
  w.be32(doc.height);
  w.be32(doc.width);
  w.be16(8);
  w.be16(3);
  w.be32(0);  // colour mode data
  w.be32(0);  // image resources

  size_t sectionAt = out.size();
  w.be32(0);  // layer and mask section length, patched below
  // With no layers the section is only its own length field, patched to 0.
  if (!doc.layers.empty()) {
    size_t infoAt = out.size();
    w.be32(0);  // layer info length, patched below
    int count = static_cast<int>(doc.layers.size());
    // The negative count is stored as its 16-bit two's complement, so 2 layers with merged alpha
    // give 0xFFFE.
    w.be16(static_cast<uint16_t>(doc.mergedAlpha ? -count : count));
    std::vector<std::vector<std::vector<uint8_t>>> data;
    for (size_t li = 0; li < doc.layers.size(); ++li) {
      const PsdLayer& layer = doc.layers[li];
      std::vector<int16_t> ids = idsOf(layer);
      data.emplace_back();
      for (int16_t id : ids) data.back().push_back(channelData(layer, id));
      // Negative coordinates keep their two's complement bits, which lets a rectangle reach
      // outside the document.
      w.be32(static_cast<uint32_t>(layer.top));
      w.be32(static_cast<uint32_t>(layer.left));
      w.be32(static_cast<uint32_t>(layer.bottom));
      w.be32(static_cast<uint32_t>(layer.right));
      w.be16(static_cast<uint32_t>(ids.size()));
      for (size_t c = 0; c < ids.size(); ++c) {
        w.be16(static_cast<uint16_t>(ids[c]));
        w.be32(static_cast<uint32_t>(data.back()[c].size()));
      }
      putText(out, "8BIM", 4);
      putText(out, "norm", 4);
      w.u8(255);  // opacity
      w.u8(0);    // clipping
      w.u8(0);    // flags
      w.u8(0);    // filler
      std::vector<uint8_t> extra;
      ByteWriter extraW(extra);
      extraW.be32(0);  // layer mask data
      extraW.be32(0);  // blending ranges
      // A Pascal name: a length byte and up to 255 characters. Padding counts the 8 bytes of zero
      // lengths before it, so "Layer" (1 + 5 bytes) is padded to 8.
      std::string name = layer.name.substr(0, 255);
      extraW.u8(static_cast<uint32_t>(name.size()));
      extra.insert(extra.end(), name.begin(), name.end());
      while (extra.size() % 4 != 0) extraW.u8(0);
      // The default lyid block holds the 1-based layer index as a big-endian 32-bit value.
      std::vector<PsdInfoBlock> blocks = layer.blocks;
      if (blocks.empty()) {
        PsdInfoBlock id;
        id.key = "lyid";
        ByteWriter(id.data).be32(static_cast<uint32_t>(li + 1));
        blocks.push_back(id);
      }
      for (const PsdInfoBlock& b : blocks) {
        // Signature and key are forced to 4 bytes. Block data is written as given, without
        // padding.
        putText(extra, b.signature, 4);
        putText(extra, b.key, 4);
        extraW.be32(static_cast<uint32_t>(b.data.size()));
        extra.insert(extra.end(), b.data.begin(), b.data.end());
      }
      w.be32(static_cast<uint32_t>(extra.size()));
      out.insert(out.end(), extra.begin(), extra.end());
    }
    // Channel data follows all records, in the same layer and channel order as the records' length
    // entries.
    for (auto& layerData : data)
      for (auto& channel : layerData) out.insert(out.end(), channel.begin(), channel.end());
    // The count from infoAt includes the 4-byte length field, which is even, so this pads the
    // layer info to an even length.
    if ((out.size() - infoAt) % 2 != 0) w.u8(0);
    w.patchBe32(infoAt, static_cast<uint32_t>(out.size() - infoAt - 4));
    w.be32(0);  // global layer mask info
  }
  w.patchBe32(sectionAt, static_cast<uint32_t>(out.size() - sectionAt - 4));

  // The merged image: the layers painted in order, raw planes.
  const size_t area = static_cast<size_t>(doc.width) * doc.height;
  // The canvas starts fully transparent. Each layer replaces a pixel outright wherever its alpha
  // is non-zero, with no blending, and pixels outside the document are skipped.
  std::vector<uint32_t> merged(area, 0);
  for (const PsdLayer& layer : doc.layers) {
    // w here is the layer width and hides the ByteWriter w for the rest of this loop.
    const int32_t w = layer.right - layer.left;
    for (int32_t y = layer.top; y < layer.bottom; ++y) {
      for (int32_t x = layer.left; x < layer.right; ++x) {
        if (x < 0 || y < 0 || x >= static_cast<int32_t>(doc.width) ||
            y >= static_cast<int32_t>(doc.height))
          continue;
        size_t i = static_cast<size_t>(y - layer.top) * static_cast<size_t>(w) +
                   static_cast<size_t>(x - layer.left);
        if (i < layer.pixels.size() && (layer.pixels[i] >> 24) != 0)
          merged[static_cast<size_t>(y) * doc.width + static_cast<size_t>(x)] = layer.pixels[i];
      }
    }
  }
  // Merged planes run red, green, blue, then alpha. With 3 channels alpha is not written, and
  // channels past 4 are zero.
  const int16_t planeIds[4] = {0, 1, 2, -1};
  auto planeByte = [&](int c, size_t i) -> uint8_t {
    return c < 4 ? channelByte(merged[i], planeIds[c]) : 0;
  };
  // PackBits writes channels × height row counts before any row data. Every value other than 1
  // falls through to raw planes.
  if (doc.mergedCompression == 1) {
    // Every row's packed length first (all planes), then the rows.
    w.be16(1);
    std::vector<std::vector<uint8_t>> rows;
    std::vector<uint8_t> row(doc.width);
    for (int c = 0; c < doc.channels; ++c)
      for (uint32_t y = 0; y < doc.height; ++y) {
        for (uint32_t x = 0; x < doc.width; ++x)
          row[x] = planeByte(c, static_cast<size_t>(y) * doc.width + x);
        rows.push_back(packBits(row));
      }
    for (const auto& r : rows) w.be16(static_cast<uint16_t>(r.size()));
    for (const auto& r : rows) out.insert(out.end(), r.begin(), r.end());
    return out;
  }
  w.be16(0);
  for (int c = 0; c < doc.channels; ++c)
    for (size_t i = 0; i < area; ++i) w.u8(planeByte(c, i));
  return out;
}

}  // namespace kobre::writers
