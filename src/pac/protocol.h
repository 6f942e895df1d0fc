// The messages between the PAC selector and its helper process, over one stream socket: a type
// byte, a 32-bit length in the machine's order (both ends are the same build on the same
// machine), and that many bytes. Fields inside a message are separated by NUL bytes.
#ifndef HTTPPROXY_SRC_PAC_PROTOCOL_H
#define HTTPPROXY_SRC_PAC_PROTOCOL_H

#include <cstddef>
#include <cstdint>

namespace foundation::httpproxy::pac_protocol {

// From the selector.
constexpr char kScript = 'S';    // the script's text
constexpr char kEvaluate = 'E';  // url, host, then local and GMT time as 7 numbers each, my IPv4
                                 // address and my addresses
constexpr char kResolved = 'R';  // the addresses of a look-up, ';'-separated; "-" for none
// From the helper.
constexpr char kReady = 'O';    // the script ran; its function's name
constexpr char kRefused = 'C';  // the script does not compile or its top level threw: the message
constexpr char kAnswer = 'A';   // what the script returned
constexpr char kFailed = 'F';   // the evaluation threw or returned no string: why
constexpr char kLookUp = 'Q';   // "4" or "*" (IPv4 only, or every family), then the name
constexpr char kAlert = 'L';    // the text of an alert() call, at most kMostAlert bytes; no reply

// Caps that both ends keep.
constexpr std::size_t kMostScript = 4u << 20;   // bytes of script
constexpr std::size_t kMostAnswer = 64u << 10;  // bytes of one answer
constexpr std::size_t kMostMessage = kMostScript + 64;
constexpr std::size_t kMostAlert = 512;  // bytes of one alert's text
constexpr std::size_t kMostAlerts = 16;  // alerts one evaluation keeps

struct Header {
  char type;
  std::uint32_t size;
};

}  // namespace foundation::httpproxy::pac_protocol

#endif  // HTTPPROXY_SRC_PAC_PROTOCOL_H
