// What the managed callbacks received, line by line as it comes, for
// comparing one session with another (a recording with its replay):
// events.csv, every event in arrival order with its values as delivered,
// and camera-frames.csv, every camera frame in delivery order with its form,
// dimensions, byte count, a digest of its bytes and its 64-bit value. A soak
// opens neither: they would grow with the session.
//
// The lines are written on the runtime's threads, inside the library's
// handlers, by the managed callbacks: a line-buffered stream's write, which
// hands each line to the kernel as it ends (a session killed keeps every
// line written), and for a frame the digest of its bytes, nothing
// allocated.
#ifndef KAVRO_SIM_HOST_DELIVERY_LOG_H
#define KAVRO_SIM_HOST_DELIVERY_LOG_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace kavro::simhost {

// 64-bit FNV-1a of the bytes (offset basis 0xcbf29ce484222325, prime
// 0x100000001b3).
uint64_t Fnv1a64(const uint8_t* bytes, size_t size);

class DeliveryLog {
 public:
  // Opens both files in out_dir with their header lines; false with a
  // message when one cannot be written (the callbacks then write nothing).
  static bool Open(const std::string& out_dir, std::string* error);
  // Flushes and closes them; later lines are dropped. False with a message
  // when a write failed.
  static bool Close(std::string* error);

  // An event with one number ("usb_status" 0 or 1, "brightness"), in
  // decimal; an event of words ("sensor" four, "rotation" three), each word
  // in hexadecimal with every bit, as the runtime gave it (its meaning is
  // the runtime's). Lines keep the order in which the callbacks came.
  static void Number(const char* kind, int64_t value);
  static void Words(const char* kind, const uint64_t* words, int count);
  // A camera frame delivered in form ("argb", "nv21", "direct").
  static void Frame(const char* form, int32_t width, int32_t height, uint32_t size, uint64_t digest,
                    int64_t value);
};

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_DELIVERY_LOG_H
