// SPDX-License-Identifier: MIT
#include "translate/assimp/ZipMember.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>

#include "translate/assimp/MappedFile.h"

namespace Mivo::Translate {

namespace {

// Finds the first archive member whose name the caller accepts and returns at most limit bytes of
// its content. The search runs from the end record to the directory, then to the member's local
// header, and from there to the data. Offsets taken from the archive are tested with Bytes::Has
// before they are read, and a failed test ends the search with no result.
constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint32_t kDirectoryEntry = 0x02014b50;
constexpr std::uint32_t kLocalHeader = 0x04034b50;

// Little-endian fields, read only inside the file.
class Bytes {
 public:
  Bytes(const char* begin, const char* end) : begin_(begin), end_(end) {}
  // Subtracting from the size, rather than adding at and n, keeps a huge n from wrapping round and
  // passing.
  bool Has(std::uint64_t at, std::uint64_t n) const {
    return at <= static_cast<std::uint64_t>(end_ - begin_) &&
           n <= static_cast<std::uint64_t>(end_ - begin_) - at;
  }
  // Tests no bounds itself: call Has first. Bytes 50 4b with n = 2 give 0x4b50.
  std::uint32_t U(std::uint64_t at, int n) const {
    std::uint32_t value = 0;
    for (int i = n; i-- > 0;) value = value << 8 | static_cast<unsigned char>(begin_[at + i]);
    return value;
  }
  const char* At(std::uint64_t at) const { return begin_ + at; }
  std::uint64_t Size() const { return static_cast<std::uint64_t>(end_ - begin_); }

 private:
  const char* begin_;
  const char* end_;
};

std::optional<std::string> Inflate(const char* data, std::uint64_t size, std::size_t limit) {
  z_stream stream{};
  // Negative window bits select raw deflate, which is how zip stores it, without a zlib header.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return std::nullopt;
  std::string out(limit, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  stream.avail_in = static_cast<uInt>(std::min<std::uint64_t>(size, UINT32_MAX));
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(limit);
  const int result = inflate(&stream, Z_SYNC_FLUSH);
  out.resize(limit - stream.avail_out);
  inflateEnd(&stream);
  // Output that fills up at limit is a success too: the caller gets the beginning of the member.
  if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string> ReadZipMember(const std::string& archive,
                                         const std::function<bool(const std::string&)>& wanted,
                                         std::size_t limit) {
  const MappedFile file(archive);
  const Bytes zip(file.begin(), file.end());
  if (zip.Size() < 22) return std::nullopt;
  // The end record sits within the last 64 KiB, behind the archive's comment.
  std::uint64_t end = zip.Size() - 22;
  const std::uint64_t lowest = end > 65535 ? end - 65535 : 0;
  while (zip.U(end, 4) != kEndOfDirectory) {
    if (end == lowest) return std::nullopt;
    --end;
  }
  std::uint64_t entry = zip.U(end + 16, 4);
  for (std::uint32_t n = zip.U(end + 10, 2); n > 0; --n) {
    if (!zip.Has(entry, 46) || zip.U(entry, 4) != kDirectoryEntry) return std::nullopt;
    const std::uint32_t method = zip.U(entry + 10, 2);
    const std::uint64_t compressed = zip.U(entry + 20, 4);
    const std::uint64_t nameLength = zip.U(entry + 28, 2);
    const std::uint64_t local = zip.U(entry + 42, 4);
    if (!zip.Has(entry + 46, nameLength)) return std::nullopt;
    const std::string name(zip.At(entry + 46), nameLength);
    // Moves on before the name is tested, so that continue reaches the next entry; the lengths on
    // the right are still read from the current one.
    entry += 46 + nameLength + zip.U(entry + 30, 2) + zip.U(entry + 32, 2);
    if (!wanted(name)) continue;
    if (!zip.Has(local, 30) || zip.U(local, 4) != kLocalHeader) return std::nullopt;
    // The local header's extra field may differ in length from the directory's, so its own lengths
    // count: a name of 15 and no extra put the data at local + 45.
    const std::uint64_t data = local + 30 + zip.U(local + 26, 2) + zip.U(local + 28, 2);
    if (!zip.Has(data, compressed)) return std::nullopt;
    if (method == 0) return std::string(zip.At(data), std::min<std::uint64_t>(compressed, limit));
    if (method == 8) return Inflate(zip.At(data), compressed, limit);
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace Mivo::Translate
