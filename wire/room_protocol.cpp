#include "wire/room_protocol.h"

#include "wire/cbor_head.h"

namespace pondra::wire {

std::vector<uint8_t> EncodeEventReport(uint8_t code, int sender, std::span<const uint8_t> data_cbor) {
  // The encoder writes map keys in ascending order: code, data, op, sender.
  std::vector<uint8_t> out;
  out.reserve(data_cbor.size() + 32);
  out.push_back(0xA4);
  PutText(out, room_key::kCode);
  PutHead(out, 0, code);
  PutText(out, room_key::kData);
  out.insert(out.end(), data_cbor.begin(), data_cbor.end());
  PutText(out, room_key::kOp);
  PutText(out, room_op::kEvent);
  PutText(out, room_key::kSender);
  PutInt(out, sender);
  return out;
}

std::vector<uint8_t> EncodePongReport(uint32_t id, int64_t client_time, int32_t server_time) {
  // The encoder writes map keys in ascending order: id, op, t, time.
  std::vector<uint8_t> out;
  out.reserve(40);
  out.push_back(0xA4);
  PutText(out, room_key::kId);
  PutHead(out, 0, id);
  PutText(out, room_key::kOp);
  PutText(out, room_op::kPong);
  PutText(out, room_key::kTime);
  PutInt(out, client_time);
  PutText(out, room_key::kServerTime);
  PutInt(out, server_time);
  return out;
}

}  // namespace pondra::wire
