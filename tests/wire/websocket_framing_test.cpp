// The WebSocket framing as a unit: every rule of RFC 6455 a peer can break, read from bytes
// without a socket, and the frames this side writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wire/websocket_framing.h"

namespace pondra::wire {
namespace {

using Bytes = std::vector<uint8_t>;
using Kind = FrameEvent::Kind;

// A fixed key makes every run build the same bytes. It is not zero, so a payload left masked would
// not compare equal.
constexpr uint8_t kMask[4] = {0x37, 0xFA, 0x21, 0x3D};

// A client's frame: `head` is FIN, RSV and opcode as they go on the wire.
Bytes Masked(uint8_t head, const Bytes& payload) {
  // The writer gets only the opcode, the low four bits; the whole first byte is then replaced by
  // head. That is how the tests build frames the writer is not asked for, such as 0x09, a ping
  // without FIN, or 0xC2, a binary frame with RSV1 set. It relies on out starting empty, so that
  // out[0] is the frame's first byte.
  Bytes out;
  AppendMaskedFrame(out, head & 0x0F, payload, kMask);
  out[0] = head;
  return out;
}
// AppendFrameHead writes the head alone, so the payload is appended here as it is, with no key and
// no mask bit.
Bytes Unmasked(uint8_t head, const Bytes& payload) {
  Bytes out;
  AppendFrameHead(out, head & 0x0F, payload.size());
  out[0] = head;
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}
// The code goes first, high byte before low: 1000 is 0x03E8 and becomes 03 E8. Code 0 still makes
// a two-byte body, which is not the same as a close without a body: the table below expects a
// failure for the first and a plain close for the second.
Bytes Close(uint16_t code, const std::string& reason = "") {
  Bytes body = {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code & 0xFF)};
  body.insert(body.end(), reason.begin(), reason.end());
  return Masked(0x88, body);
}
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// What one stream led to, copied out of the events so that it can be checked after the stream's
// bytes are gone.
struct Outcome {
  std::vector<Kind> kinds;  // every event up to the first NeedMore or Fail, that one included
  uint16_t close_code = 0;  // of the last event
  Bytes last_payload;       // of the last message, ping or pong
  std::string close_reason;
};

// Next wants writable bytes, so the stream is taken by value and the caller's table stays const.
// Only NeedMore or Fail ends the loop; after a Close the reader is asked once more about what is
// left, so a good stream adds a NeedMore at its end.
Outcome ReadAll(FrameReader& reader, Bytes stream) {
  Outcome outcome;
  std::size_t pos = 0;
  while (true) {
    const FrameEvent event = reader.Next(std::span<uint8_t>(stream).subspan(pos));
    outcome.kinds.push_back(event.kind);
    if (event.kind == Kind::Close || event.kind == Kind::Fail) outcome.close_code = event.close_code;
    // Other kinds leave last_payload alone, so a trailing NeedMore does not wipe the last message.
    if (event.kind == Kind::Message || event.kind == Kind::Ping || event.kind == Kind::Pong) {
      outcome.last_payload.assign(event.payload.begin(), event.payload.end());
    }
    if (event.kind == Kind::Close) outcome.close_reason = std::string(event.close_reason);
    if (event.kind == Kind::NeedMore || event.kind == Kind::Fail) return outcome;
    // consumed counts from the start of the span just given, so it is added to pos rather than
    // assigned.
    pos += event.consumed;
  }
}

TEST(WebSocketFramingTest, EveryFramingRuleAPeerCanBreakIsAnsweredWithItsCloseCode) {
  const Bytes hello = Text("{\"op\":\"hello\"}");
  const Bytes big(126, 'x');
  const Bytes bad_utf8 = {'a', 0xC3, 0x28};    // a lead byte without its continuation
  const Bytes surrogate = {0xED, 0xA0, 0x80};  // U+D800 written as UTF-8
  // A 64-bit length with its top bit set, and lengths not written in their shortest form.
  const Bytes length_top_bit = {0x82, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 1, 1, 2, 3, 4};
  const Bytes length_16_for_5 = {0x82, 0xFE, 0x00, 0x05, 1, 2, 3, 4, 'a', 'b', 'c', 'd', 'e'};
  const Bytes length_64_for_300 = Join({{0x82, 0xFF, 0, 0, 0, 0, 0, 0, 0x01, 0x2C, 0, 0, 0, 0}, Bytes(300, 0)});
  const struct {
    const char* what;
    FrameReader::From from;
    Bytes stream;
    Kind last;
    uint16_t close_code;  // of the last event: the peer's for a close, the answer for a fail
  } cases[] = {
      // Close codes and close bodies.
      {"close 1000", FrameReader::From::Client, Close(1000, "bye"), Kind::Close, 1000},
      {"close 1001", FrameReader::From::Client, Close(1001), Kind::Close, 1001},
      {"close 1003", FrameReader::From::Client, Close(1003), Kind::Close, 1003},
      {"close 1007", FrameReader::From::Client, Close(1007), Kind::Close, 1007},
      {"close 1011", FrameReader::From::Client, Close(1011), Kind::Close, 1011},
      {"close 1014", FrameReader::From::Client, Close(1014), Kind::Close, 1014},
      {"close 3000", FrameReader::From::Client, Close(3000), Kind::Close, 3000},
      {"close 4999", FrameReader::From::Client, Close(4999), Kind::Close, 4999},
      {"close without a body", FrameReader::From::Client, Masked(0x88, {}), Kind::Close, 0},
      {"close 0", FrameReader::From::Client, Close(0), Kind::Fail, 1002},
      {"close 999", FrameReader::From::Client, Close(999), Kind::Fail, 1002},
      {"close 1004", FrameReader::From::Client, Close(1004), Kind::Fail, 1002},
      {"close 1005 (no code, never sent)", FrameReader::From::Client, Close(1005), Kind::Fail, 1002},
      {"close 1006 (no close, never sent)", FrameReader::From::Client, Close(1006), Kind::Fail, 1002},
      {"close 1015", FrameReader::From::Client, Close(1015), Kind::Fail, 1002},
      {"close 1016", FrameReader::From::Client, Close(1016), Kind::Fail, 1002},
      {"close 2999", FrameReader::From::Client, Close(2999), Kind::Fail, 1002},
      {"close 5000", FrameReader::From::Client, Close(5000), Kind::Fail, 1002},
      {"close 65535", FrameReader::From::Client, Close(65535), Kind::Fail, 1002},
      {"close with a one-byte body", FrameReader::From::Client, Masked(0x88, {0x03}), Kind::Fail, 1002},
      {"close reason in UTF-8", FrameReader::From::Client, Close(1000, "\xC3\xA4"), Kind::Close, 1000},
      {"close reason not UTF-8", FrameReader::From::Client, Close(1000, "a\xC3("), Kind::Fail, 1007},
      {"close of 126 bytes", FrameReader::From::Client, Masked(0x88, Join({{0x03, 0xE8}, Bytes(124, 'r')})), Kind::Fail, 1002},
      // Text is UTF-8, in one frame or across fragments; binary is anything.
      {"text in UTF-8", FrameReader::From::Client, Masked(0x81, Text("K\xC3\xB6nig")), Kind::Message, 0},
      {"text not UTF-8", FrameReader::From::Client, Masked(0x81, bad_utf8), Kind::Fail, 1007},
      {"text with a surrogate", FrameReader::From::Client, Masked(0x81, surrogate), Kind::Fail, 1007},
      {"binary not UTF-8", FrameReader::From::Client, Masked(0x82, bad_utf8), Kind::Message, 0},
      {"text split inside a character", FrameReader::From::Client, Join({Masked(0x01, {'K', 0xC3}), Masked(0x80, {0xB6})}),
       Kind::Message, 0},
      {"fragmented text not UTF-8", FrameReader::From::Client, Join({Masked(0x01, {'K', 0xC3}), Masked(0x80, {'('})}), Kind::Fail,
       1007},
      // Control frames: at most 125 bytes, never fragmented, allowed between fragments.
      {"ping of 125 bytes", FrameReader::From::Client, Masked(0x89, Bytes(125, 'p')), Kind::Ping, 0},
      {"ping of 126 bytes", FrameReader::From::Client, Masked(0x89, big), Kind::Fail, 1002},
      {"pong of 126 bytes", FrameReader::From::Client, Masked(0x8A, big), Kind::Fail, 1002},
      {"fragmented ping", FrameReader::From::Client, Masked(0x09, {}), Kind::Fail, 1002},
      {"fragmented close", FrameReader::From::Client, Masked(0x08, {0x03, 0xE8}), Kind::Fail, 1002},
      {"ping between fragments", FrameReader::From::Client, Join({Masked(0x02, {1}), Masked(0x89, {}), Masked(0x80, {2})}),
       Kind::Message, 0},
      // Reserved bits and opcodes.
      {"RSV1", FrameReader::From::Client, Masked(0xC2, hello), Kind::Fail, 1002},
      {"RSV2", FrameReader::From::Client, Masked(0xA2, hello), Kind::Fail, 1002},
      {"RSV3", FrameReader::From::Client, Masked(0x92, hello), Kind::Fail, 1002},
      {"opcode 3", FrameReader::From::Client, Masked(0x83, hello), Kind::Fail, 1002},
      {"opcode 7", FrameReader::From::Client, Masked(0x87, hello), Kind::Fail, 1002},
      {"opcode 0xB", FrameReader::From::Client, Masked(0x8B, {}), Kind::Fail, 1002},
      {"opcode 0xF", FrameReader::From::Client, Masked(0x8F, {}), Kind::Fail, 1002},
      // Masking: a client masks every frame, a server none.
      {"unmasked client frame", FrameReader::From::Client, Unmasked(0x82, hello), Kind::Fail, 1002},
      {"unmasked client ping", FrameReader::From::Client, Unmasked(0x89, {}), Kind::Fail, 1002},
      {"server frame unmasked", FrameReader::From::Server, Unmasked(0x82, hello), Kind::Message, 0},
      {"masked server frame", FrameReader::From::Server, Masked(0x82, hello), Kind::Fail, 1002},
      // Fragments.
      {"continuation without a start", FrameReader::From::Client, Masked(0x80, hello), Kind::Fail, 1002},
      {"unfinished continuation without a start", FrameReader::From::Client, Masked(0x00, hello), Kind::Fail, 1002},
      {"new message inside a fragmented one", FrameReader::From::Client, Join({Masked(0x02, {1}), Masked(0x82, {2})}), Kind::Fail,
       1002},
      {"empty fragments", FrameReader::From::Client, Join({Masked(0x02, {}), Masked(0x00, {}), Masked(0x80, {})}), Kind::Message,
       0},
      // Lengths: the shortest form, the top bit clear, within the message limit.
      {"16-bit length for 5 bytes", FrameReader::From::Client, length_16_for_5, Kind::Fail, 1002},
      {"64-bit length for 300 bytes", FrameReader::From::Client, length_64_for_300, Kind::Fail, 1002},
      {"64-bit length with its top bit", FrameReader::From::Client, length_top_bit, Kind::Fail, 1002},
      {"message over the limit", FrameReader::From::Client, Masked(0x82, Bytes(1025, 0)), Kind::Fail, 1009},
      {"fragments over the limit together", FrameReader::From::Client,
       Join({Masked(0x02, Bytes(600, 0)), Masked(0x80, Bytes(600, 0))}), Kind::Fail, 1009},
      {"message at the limit", FrameReader::From::Client, Masked(0x82, Bytes(1024, 7)), Kind::Message, 0},
  };
  for (const auto& c : cases) {
    FrameReader reader(c.from, 1024);
    const Outcome outcome = ReadAll(reader, c.stream);
    // A good stream ends with its last event and then waits for more; a bad one fails.
    const Kind last = outcome.kinds.size() >= 2 && outcome.kinds.back() == Kind::NeedMore
                          ? outcome.kinds[outcome.kinds.size() - 2]
                          : outcome.kinds.back();
    EXPECT_EQ(last, c.last) << c.what;
    if (c.last == Kind::Fail) {
      EXPECT_EQ(outcome.close_code, c.close_code) << c.what;
      // Nothing after a broken frame is ever read.
      const Bytes good = Masked(0x82, {1});
      EXPECT_EQ(reader.Next(std::span<uint8_t>(Bytes(good).data(), good.size())).kind, Kind::Fail) << c.what;
      EXPECT_TRUE(reader.failed()) << c.what;
    } else if (c.last == Kind::Close) {
      EXPECT_EQ(outcome.close_code, c.close_code) << c.what;
    }
  }
}

TEST(WebSocketFramingTest, PayloadsComeOutUnmaskedAndWholeWhereverTheBytesAreCut) {
  const Bytes first = Text("K\xC3");
  const Bytes second = Text("\xB6nig");
  const Bytes long_binary(70000, 0x5A);  // a 64-bit length
  const Bytes stream = Join({Masked(0x01, first), Masked(0x89, Text("are you there")), Masked(0x80, second),
                             Masked(0x82, long_binary), Masked(0x8A, {}), Close(1000, "done")});
  const std::vector<std::pair<Kind, Bytes>> expected = {{Kind::Fragment, {}},
                                                        {Kind::Ping, Text("are you there")},
                                                        {Kind::Message, Text("K\xC3\xB6nig")},
                                                        {Kind::Message, long_binary},
                                                        {Kind::Pong, {}},
                                                        {Kind::Close, {}}};
  // Delivered in pieces of every size from one byte up: what comes out is the same.
  for (const std::size_t piece :
       {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{4096}, stream.size()}) {
    FrameReader reader(FrameReader::From::Client, 100000);
    Bytes buffer;
    std::size_t fed = 0;
    std::size_t next = 0;
    while (next < expected.size() && fed <= stream.size()) {
      const FrameEvent event = reader.Next(buffer);
      if (event.kind == Kind::NeedMore) {
        ASSERT_LT(fed, stream.size()) << "piece " << piece << ": stuck before event " << next;
        const std::size_t n = std::min(piece, stream.size() - fed);
        buffer.insert(buffer.end(), stream.begin() + static_cast<std::ptrdiff_t>(fed),
                      stream.begin() + static_cast<std::ptrdiff_t>(fed + n));
        fed += n;
        continue;
      }
      ASSERT_EQ(event.kind, expected[next].first) << "piece " << piece << ", event " << next;
      if (event.kind == Kind::Close) {
        EXPECT_EQ(event.close_code, 1000);
        EXPECT_EQ(event.close_reason, "done");
      } else if (event.kind != Kind::Fragment) {
        EXPECT_EQ(Bytes(event.payload.begin(), event.payload.end()), expected[next].second) << "piece " << piece;
      }
      buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(event.consumed));
      ++next;
    }
    EXPECT_EQ(next, expected.size()) << "piece " << piece;
    EXPECT_TRUE(buffer.empty()) << "piece " << piece;
  }
}

TEST(WebSocketFramingTest, FramesThisSideWritesReadBackAndCloseReasonsAreCutBetweenCharacters) {
  // A server's frames, read as a client reads them.
  FrameReader client(FrameReader::From::Server, 1 << 20);
  // Sizes at the edges of the three length forms: up to 125 in the second byte, 126 to 65535 in 16
  // bits, from 65536 in 64 bits. One reader takes all five frames, so each message must leave it
  // ready for the next.
  for (const std::size_t size : {std::size_t{0}, std::size_t{125}, std::size_t{126}, std::size_t{65535}, std::size_t{65536}}) {
    Bytes frame;
    AppendFrameHead(frame, opcode::kBinary, size);
    // A server's frame has no mask, so the head followed by the plain payload is already complete.
    frame.resize(frame.size() + size, 0x11);
    const FrameEvent event = client.Next(frame);
    ASSERT_EQ(event.kind, Kind::Message) << size;
    EXPECT_EQ(event.payload.size(), size);
    EXPECT_EQ(event.consumed, frame.size());
  }
  // Code 0 stands for a close without a body, so the reason is dropped with it; the reader gives 0
  // for such a close as well.
  EXPECT_TRUE(ClosePayload(0, "ignored").empty());
  // 1008 is 0x03F0, written high byte first as in Close above.
  EXPECT_EQ(ClosePayload(1008, "reader too slow"), Join({{0x03, 0xF0}, Text("reader too slow")}));
  // 61 two-byte characters and one more: 122 bytes fit, the next character would pass 123.
  std::string umlauts;
  // This makes 124 bytes. A control frame holds 125 and the code takes 2, which leaves 123 for the
  // reason, an odd number: cutting there would keep half of a character.
  for (int i = 0; i < 62; ++i) umlauts += "\xC3\xA4";
  const Bytes cut = ClosePayload(1000, umlauts);
  EXPECT_EQ(cut.size(), 2u + 122u);
  FrameReader server(FrameReader::From::Client, 1024);
  Bytes close;
  // Sent back as a client's frame, because the reader checks the reason as UTF-8: a character cut
  // in half would give Fail with 1007 instead of Close.
  AppendMaskedFrame(close, opcode::kClose, cut, kMask);
  const FrameEvent event = server.Next(close);
  ASSERT_EQ(event.kind, Kind::Close);
  EXPECT_EQ(event.close_reason.size(), 122u);
}

}  // namespace
}  // namespace pondra::wire
