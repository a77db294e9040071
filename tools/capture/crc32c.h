// CRC-32C (the Castagnoli polynomial, reflected 0x82F63B78, as iSCSI and
// ext4 use it): the checksum every record of a capture carries. Portable
// code (a table per byte of an 8-byte step), the same result on every
// processor.
#ifndef KAVRO_CAPTURE_CRC32C_H
#define KAVRO_CAPTURE_CRC32C_H

#include <cstddef>
#include <cstdint>

namespace kavro::capture {

// The CRC-32C of size bytes, continuing from crc (0 for the first bytes):
// Crc32c(Crc32c(0, a, n), b, m) is the CRC of a's n bytes followed by b's m.
uint32_t Crc32c(uint32_t crc, const void* data, size_t size);

}  // namespace kavro::capture

#endif  // KAVRO_CAPTURE_CRC32C_H
