#include "wire/websocket_framing.h"

#include <algorithm>

#include "wire/utf8.h"

namespace pondra::wire {
namespace {

std::string_view AsText(std::span<const uint8_t> bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

bool IsUtf8(std::span<const uint8_t> bytes) { return Utf8Length(AsText(bytes)).has_value(); }

}  // namespace

bool IsValidCloseCode(uint16_t code) {
  return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}

// Builds a fresh event, so `consumed` stays 0 whatever the frame had set so far. The stored code
// must not be 0, which stands for "not failed".
FrameEvent FrameReader::Fail(uint16_t code) {
  failed_code_ = code;
  fragments_ = {};
  FrameEvent event;
  event.kind = FrameEvent::Kind::Fail;
  event.close_code = code;
  return event;
}

FrameEvent FrameReader::Next(std::span<uint8_t> buffer) {
  using Kind = FrameEvent::Kind;
  if (failed_code_ != 0) return Fail(failed_code_);
  if (!fragmenting_) fragments_ = {};  // the message handed out last time is done with
  FrameEvent event;
  const std::size_t have = buffer.size();
  if (have < 2) return event;
  const uint8_t* p = buffer.data();
  const bool fin = (p[0] & 0x80) != 0;
  const uint8_t code = p[0] & 0x0F;
  const bool masked = (p[1] & 0x80) != 0;
  // No extension was agreed, so every reserved bit must be clear.
  if ((p[0] & 0x70) != 0) return Fail(close_code::kProtocolError);
  if ((code > opcode::kBinary && code < opcode::kClose) || code > opcode::kPong) return Fail(close_code::kProtocolError);
  if (masked != (from_ == From::Client)) return Fail(close_code::kProtocolError);
  const uint8_t short_length = p[1] & 0x7F;
  const std::size_t width = short_length == 126 ? 2 : short_length == 127 ? 8 : 0;
  const std::size_t header = 2 + width + (masked ? 4 : 0);
  const bool control = code >= opcode::kClose;
  // A control frame is final and carries at most 125 bytes, so its short length says it all.
  if (control && (!fin || short_length > 125)) return Fail(close_code::kProtocolError);
  if (have < 2 + width) return event;
  uint64_t length = short_length;
  if (width > 0) {
    length = 0;
    for (std::size_t i = 0; i < width; ++i) length = (length << 8) | p[2 + i];
    // The shortest form only, and a 64-bit length with its top bit clear.
    const bool shortest = width == 2 ? length >= 126 : length > 0xFFFF;
    if (!shortest || (length >> 63) != 0) return Fail(close_code::kProtocolError);
  }
  if (!control) {
    if ((code == opcode::kContinuation) != fragmenting_) return Fail(close_code::kProtocolError);
    if (length > max_message_bytes_ || fragments_.size() + length > max_message_bytes_) return Fail(close_code::kTooBig);
  }
  if (have < header || have - header < length) {
    event.need = header + static_cast<std::size_t>(length);
    return event;
  }
  uint8_t* payload_bytes = buffer.data() + header;
  const auto size = static_cast<std::size_t>(length);
  if (masked) {
    const uint8_t* mask = p + header - 4;
    for (std::size_t i = 0; i < size; ++i) payload_bytes[i] ^= mask[i & 3];
  }
  const std::span<const uint8_t> payload(payload_bytes, size);
  event.consumed = header + size;
  switch (code) {
    case opcode::kClose:
      if (size == 1) return Fail(close_code::kProtocolError);
      if (size >= 2) {
        event.close_code = static_cast<uint16_t>(payload[0] << 8 | payload[1]);
        if (!IsValidCloseCode(event.close_code)) return Fail(close_code::kProtocolError);
        if (!IsUtf8(payload.subspan(2))) return Fail(close_code::kInvalidData);
        event.close_reason = AsText(payload.subspan(2));
      }
      event.kind = Kind::Close;
      return event;
    case opcode::kPing:
    case opcode::kPong:
      event.kind = code == opcode::kPing ? Kind::Ping : Kind::Pong;
      event.payload = payload;
      return event;
    default: break;
  }
  if (fin && !fragmenting_) {
    if (code == opcode::kText && !IsUtf8(payload)) return Fail(close_code::kInvalidData);
    event.kind = Kind::Message;
    event.binary = code == opcode::kBinary;
    event.payload = payload;
    return event;
  }
  if (!fragmenting_) fragment_binary_ = code == opcode::kBinary;
  fragmenting_ = !fin;
  fragments_.insert(fragments_.end(), payload.begin(), payload.end());
  if (!fin) {
    event.kind = Kind::Fragment;
    return event;
  }
  if (!fragment_binary_ && !IsUtf8(fragments_)) return Fail(close_code::kInvalidData);
  event.kind = Kind::Message;
  event.binary = fragment_binary_;
  event.payload = fragments_;  // released by the next call
  return event;
}

void AppendFrameHead(std::vector<uint8_t>& out, uint8_t code, std::size_t length) {
  out.push_back(static_cast<uint8_t>(0x80 | code));
  if (length < 126) {
    out.push_back(static_cast<uint8_t>(length));
  } else if (length <= 0xFFFF) {
    out.insert(out.end(), {126, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length & 0xFF)});
  } else {
    out.push_back(127);
    // Widened to 64 bits first, as shifting a narrower size_t by up to 56 would be undefined.
    for (int i = 7; i >= 0; --i) out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(length) >> (8 * i)));
  }
}

void AppendMaskedFrame(std::vector<uint8_t>& out, uint8_t code, std::span<const uint8_t> payload, const uint8_t (&mask)[4]) {
  const std::size_t head_at = out.size();
  AppendFrameHead(out, code, payload.size());
  out[head_at + 1] |= 0x80;
  out.insert(out.end(), mask, mask + 4);
  for (std::size_t i = 0; i < payload.size(); ++i) out.push_back(payload[i] ^ mask[i & 3]);
}

std::vector<uint8_t> ClosePayload(uint16_t code, std::string_view reason) {
  std::vector<uint8_t> payload;
  if (code == 0) return payload;
  // 125 bytes of control payload less two for the code. If byte 123 is a continuation byte, the
  // cut moves back to that character's lead byte and drops it whole.
  std::size_t cut = std::min<std::size_t>(reason.size(), 123);
  while (cut > 0 && cut < reason.size() && (static_cast<uint8_t>(reason[cut]) & 0xC0) == 0x80) --cut;
  payload.resize(2 + cut);
  payload[0] = static_cast<uint8_t>(code >> 8);
  payload[1] = static_cast<uint8_t>(code & 0xFF);
  std::copy_n(reason.begin(), cut, payload.begin() + 2);
  return payload;
}

}  // namespace pondra::wire
