// The messages between the PAC selector and its helper process, over a pipe each way: a type
// byte, a 32-bit length in the machine's order (both ends are the same build on the same
// machine), and that many bytes. Fields inside a message are separated by NUL bytes. Both ends
// write and read a header with the functions here alone.
#ifndef HTTPPROXY_SRC_PAC_PROTOCOL_H
#define HTTPPROXY_SRC_PAC_PROTOCOL_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace foundation::httpproxy::pac_protocol {

// From the selector.
constexpr char kScript = 'S';    // the milliseconds it may take, then the script's text
constexpr char kEvaluate = 'E';  // url, host, then local and GMT time as 7 numbers each, my IPv4
                                 // address, my addresses, and the milliseconds it may take
constexpr char kResolved = 'R';  // the addresses of a look-up, ';'-separated; "-" for none
// From the helper.
constexpr char kReady = 'O';      // the script ran; its function's name
constexpr char kRefused = 'C';    // the script does not compile or its top level threw: the message
constexpr char kAnswer = 'A';     // what the script returned
constexpr char kFailed = 'F';     // the evaluation threw or returned no string: why
constexpr char kExhausted = 'X';  // as kFailed, and the helper cannot go on (its heap stays full,
                                  // its engine stopped): it ends, to be replaced
constexpr char kLookUp = 'Q';     // "4" or "*" (IPv4 only, or every family), then the name
constexpr char kAlert = 'L';      // the text of an alert() call, at most kMostAlert bytes; no reply

// Caps that both ends keep.
constexpr std::size_t kMostScript = 4u << 20;   // bytes of script
constexpr std::size_t kMostAnswer = 64u << 10;  // bytes of one answer
constexpr std::size_t kMostMessage = kMostScript + 64;
constexpr std::size_t kMostAlert = 512;  // bytes of one alert's text
constexpr std::size_t kMostAlerts = 16;  // alerts one evaluation keeps
// The bytes of a look-up's name that the helper sends: a longer name is cut, which leaves it still
// too long for DNS, and so never looked up.
constexpr std::size_t kMostLookUpName = 256;
// The fields of a kEvaluate message.
constexpr std::size_t kEvaluateFields = 7;

struct Header {
  char type = 0;
  std::uint32_t size = 0;
};

constexpr std::size_t kHeaderSize = 1 + sizeof(std::uint32_t);

inline void encodeHeader(Header header, char (&out)[kHeaderSize]) noexcept {
  out[0] = header.type;
  std::memcpy(out + 1, &header.size, sizeof header.size);
}

[[nodiscard]] inline Header decodeHeader(const char (&in)[kHeaderSize]) noexcept {
  Header header;
  header.type = in[0];
  std::memcpy(&header.size, in + 1, sizeof header.size);
  return header;
}

// A whole message: its header, then `body`.
[[nodiscard]] inline std::string encodeMessage(char type, std::string_view body) {
  char header[kHeaderSize];
  encodeHeader({type, static_cast<std::uint32_t>(body.size())}, header);
  std::string message(header, kHeaderSize);
  message.append(body);
  return message;
}

// Fields joined with NUL bytes; a field must hold none.
[[nodiscard]] inline std::string encodeFields(const std::vector<std::string_view>& fields) {
  std::string body;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) body += '\0';
    body.append(fields[i]);
  }
  return body;
}

// The first field, and all the rest as it is, NUL bytes included.
[[nodiscard]] inline std::pair<std::string_view, std::string_view> decodeFirstField(
    std::string_view body) {
  const std::size_t end = body.find('\0');
  if (end == std::string_view::npos) return {body, {}};
  return {body.substr(0, end), body.substr(end + 1)};
}

[[nodiscard]] inline std::vector<std::string> decodeFields(std::string_view body) {
  std::vector<std::string> fields;
  while (true) {
    const std::size_t end = body.find('\0');
    fields.emplace_back(body.substr(0, end));
    if (end == std::string_view::npos) break;
    body.remove_prefix(end + 1);
  }
  return fields;
}

}  // namespace foundation::httpproxy::pac_protocol

#endif  // HTTPPROXY_SRC_PAC_PROTOCOL_H
