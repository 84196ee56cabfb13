/*
 * Builds a whole zip archive in memory and writes it out once at the end. Each entry is packed
 * first, because its local header, placed ahead of the data, already states the CRC and both
 * sizes. The same pass appends the entry's record to a second string, the central directory, which
 * follows the last entry and is followed by the end record that says where it starts.
 */
#include "support/ZipWriter.h"

#include <zlib.h>

#include <algorithm>

#include "util/FileOps.h"

namespace testing_support {

namespace {

constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEndOfCentral = 0x06054b50;
constexpr std::uint16_t kZip64Extra = 0x0001;
// Stands in a 32-bit size field to say that the real size is in the zip64 extra field.
constexpr std::uint32_t kSizeInZip64 = 0xffffffff;
constexpr std::uint16_t kDate1980 = 0x21;  // 1 January 1980, the format's first day

// Low byte first, as zip wants, whatever the host's order: kLocalHeader comes out as 50 4b 03 04,
// which begins with "PK".
void Put16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xff));
  out.push_back(static_cast<char>(value >> 8));
}
void Put32(std::string& out, std::uint32_t value) {
  Put16(out, static_cast<std::uint16_t>(value & 0xffff));
  Put16(out, static_cast<std::uint16_t>(value >> 16));
}
void Put64(std::string& out, std::uint64_t value) {
  Put32(out, static_cast<std::uint32_t>(value & 0xffffffff));
  Put32(out, static_cast<std::uint32_t>(value >> 32));
}

struct Packed {
  std::string data;  // as stored in the archive
  std::uint32_t crc = 0;
  std::uint64_t size = 0;  // uncompressed, real
};

bool Pack(const ZipEntry& entry, Packed& out) {
  out.size = entry.bytes.size() * entry.repeat;
  uLong crc = crc32(0, nullptr, 0);
  const auto* bytes = reinterpret_cast<const Bytef*>(entry.bytes.data());
  for (std::uint64_t i = 0; i < entry.repeat; ++i)
    crc = crc32(crc, bytes, static_cast<uInt>(entry.bytes.size()));
  out.crc = static_cast<std::uint32_t>(crc);
  if (entry.method == ZipMethod::kStored) {
    for (std::uint64_t i = 0; i < entry.repeat; ++i) out.data += entry.bytes;
    return true;
  }
  // Negative window bits below give raw deflate, without zlib's header and trailer, as a zip entry
  // holds it.
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK)
    return false;
  // Many repetitions go in per call, so a bomb of a gigabyte deflates in a few seconds.
  std::string chunk;
  // About 1 MiB per call: a 1-byte text goes in 1,048,576 times, while for a text over 1 MiB the
  // division gives 0, raised to 1 so that the loop advances.
  const std::uint64_t perChunk =
      entry.bytes.empty() ? 1 : std::max<std::uint64_t>(1, (1u << 20) / entry.bytes.size());
  char buffer[1 << 16];
  bool ok = true;
  // repeat 0 still needs one pass without input, so that Z_FINISH writes a valid empty stream.
  for (std::uint64_t done = 0; ok && (done < entry.repeat || entry.repeat == 0);) {
    const std::uint64_t count = std::min(perChunk, entry.repeat - done);
    chunk.clear();
    for (std::uint64_t i = 0; i < count; ++i) chunk += entry.bytes;
    done += count;
    const bool last = done >= entry.repeat;
    stream.next_in = reinterpret_cast<Bytef*>(chunk.data());
    stream.avail_in = static_cast<uInt>(chunk.size());
    int result = Z_OK;
    // A full buffer means more output may be waiting; the last chunk goes on until Z_STREAM_END.
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      result = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
      if (result == Z_STREAM_ERROR) ok = false;
      out.data.append(buffer, sizeof buffer - stream.avail_out);
    } while (ok && (stream.avail_out == 0 || (last && result != Z_STREAM_END)));
    // For repeat 0 the loop condition stays true, so this is the way out.
    if (last) break;
  }
  deflateEnd(&stream);
  return ok;
}

}  // namespace

bool WriteRawZip(const std::string& path, const std::vector<ZipEntry>& entries) {
  std::string archive, central;
  for (const ZipEntry& entry : entries) {
    Packed packed;
    if (!Pack(entry, packed)) return false;
    // Only the uncompressed size can be made false; the CRC and the packed size are the real ones.
    const std::uint64_t stated = entry.statedSize.value_or(packed.size);
    const bool zip64 = stated >= kSizeInZip64 || packed.data.size() >= kSizeInZip64;
    const std::uint16_t method = entry.method == ZipMethod::kStored ? 0 : 8;
    const std::uint16_t version = zip64 ? 45 : 20;
    std::string extra;
    if (zip64) {
      Put16(extra, kZip64Extra);
      Put16(extra, 16);
      // Uncompressed size first, the reverse of the order in the headers.
      Put64(extra, stated);
      Put64(extra, packed.data.size());
    }
    // The fields the local header and the central record share, from "version needed" on.
    const auto putShared = [&](std::string& out) {
      const auto size32 = [zip64](std::uint64_t size) {
        return zip64 ? kSizeInZip64 : static_cast<std::uint32_t>(size);
      };
      Put16(out, version);
      Put16(out, 0);  // flags
      Put16(out, method);
      Put16(out, 0);  // time
      Put16(out, kDate1980);
      Put32(out, packed.crc);
      Put32(out, size32(packed.data.size()));
      Put32(out, size32(stated));
      Put16(out, static_cast<std::uint16_t>(entry.name.size()));
      Put16(out, static_cast<std::uint16_t>(extra.size()));
    };
    // Taken before the header is added, as the directory must point at its signature. A first
    // entry "a.txt" stored with 3 bytes takes 30 + 5 + 3, so the next offset is 38.
    const std::uint64_t offset = archive.size();
    // The local header, then the data.
    Put32(archive, kLocalHeader);
    putShared(archive);
    archive += entry.name;
    archive += extra;
    archive += packed.data;
    // Its record in the central directory.
    Put32(central, kCentralHeader);
    Put16(central, version);  // made by
    putShared(central);
    Put16(central, 0);  // comment
    Put16(central, 0);  // disk
    Put16(central, 0);  // internal attributes
    Put32(central, 0);  // external attributes
    Put32(central, static_cast<std::uint32_t>(offset));
    central += entry.name;
    central += extra;
  }
  const std::uint64_t centralOffset = archive.size();
  archive += central;
  Put32(archive, kEndOfCentral);
  Put16(archive, 0);
  Put16(archive, 0);
  Put16(archive, static_cast<std::uint16_t>(entries.size()));
  Put16(archive, static_cast<std::uint16_t>(entries.size()));
  Put32(archive, static_cast<std::uint32_t>(central.size()));
  Put32(archive, static_cast<std::uint32_t>(centralOffset));
  Put16(archive, 0);
  return util::WriteWholeFile(path, archive);
}

}  // namespace testing_support
