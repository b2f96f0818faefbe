// The older game's link frames: building, the receive check, delivery, the queues and their
// dispatch, the readers and the status beacons.
#include "cgm/link_messages.hpp"

#include "game/game_clock.hpp"
#include "game/link_bytes.hpp"
#include "game/record_checksum.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tvl::cgm {

using game::get_le;
using game::le_or_zero;
using game::put_le;

// Moves messages and status beacons between cabinets in fixed-size blocks, each block owned by one
// chain pointer at a time. A sender fills a message, send_chain stamps its first 16 bytes, and
// link_transmit passes the frame synchronously to this port and then to the wired peer. On each
// side receive_check decides whether to take it, transmit_into copies it and deliver queues it.
// Handlers run later, when dispatch_link_messages drains a queue. Beacons skip send_chain and are
// paced by update_status_beacons. Since reset clears handlers and switches, set_handler and enable
// must follow it.
LinkPort link_port;

namespace {

using Bytes = std::span<std::uint8_t>;
using ConstBytes = std::span<const std::uint8_t>;

Bytes frame_of(LinkBuffer& b) { return {b.payload.data(), b.payload.size()}; }
ConstBytes frame_of(const LinkBuffer& b) { return {b.payload.data(), b.payload.size()}; }

// The table is indexed by item kind, so its rows must stay in kind order. With any set, low and
// high are not looked at; otherwise both ends are included.
struct ItemRange {
  std::uint32_t kind;
  bool any;
  std::int64_t low;
  std::int64_t high;
};

// Accepted values per item kind 1..22 (kind 15 compares signed, the rest unsigned).
constexpr std::array<ItemRange, 23> item_ranges{{
    {0, false, 1, 0},        {1, false, 0, 7},  {2, false, 0, 6},   {3, false, 0, 63},
    {4, false, 0, 11},       {5, true, 0, 0},   {6, false, 0, 20},  {7, false, 0, 1},
    {8, false, 0, 24000000}, {9, false, 0, 2},  {10, true, 0, 0},   {11, true, 0, 0},
    {12, false, 0, 520},     {13, true, 0, 0},  {14, true, 0, 0},   {15, false, -2000, 20000},
    {16, false, 0, 7},       {17, false, 0, 7}, {18, true, 0, 0},   {19, false, 0, 99},
    {20, false, 0, 5},       {21, true, 0, 0},  {22, false, 0, 99},
}};

// Widening to 64 bits lets one comparison serve signed and unsigned kinds. For kind 15 the word
// 0xFFFFFF38 becomes -200 and lies within -2000..20000; read unsigned it would be 4294967096 and
// fail.
bool item_accepted(const LinkItem& item) {
  if (item.kind < 1 || item.kind > 22) return false;
  const ItemRange& r = item_ranges[item.kind];
  if (r.any) return true;
  const std::int64_t v =
      item.kind == 15 ? std::int64_t{static_cast<std::int32_t>(item.value)} : std::int64_t{item.value};
  return v >= r.low && v <= r.high;
}

void write_floats(Bytes b, std::size_t offset, std::span<const float> values) {
  for (std::size_t k = 0; k < values.size(); ++k) put_le<float>(b, offset + 4 * k, values[k]);
}

template <std::size_t N>
void read_floats(ConstBytes b, std::size_t offset, std::array<float, N>& out) {
  for (std::size_t k = 0; k < N; ++k) out[k] = le_or_zero<float>(b, offset + 4 * k);
}

// A NaN fails both comparisons, so it is rejected along with the infinities and values beyond the
// limit.
template <std::size_t N>
bool floats_within(const std::array<float, N>& values, float limit) {
  return std::all_of(values.begin(), values.end(), [limit](float v) { return v >= -limit && v <= limit; });
}

// Exchanges entries 0 with 1 and 2 with 3, which is what a left-right reflection needs when each
// pair holds opposite wheels.
void swap_wheel_pairs(std::array<float, 4>& w) {
  std::swap(w[0], w[1]);
  std::swap(w[2], w[3]);
}

} // namespace

// The length is only checked against the capacity; the block is always a whole LinkBuffer. On
// 0x600 the caller's chain is left as it was, on success its former contents are released.
std::int32_t link_alloc_buffer(LinkBufferChain& out, std::size_t length) {
  if (length > link_buffer_capacity) return 0x600;
  out = std::make_unique<LinkBuffer>();
  return 1;
}

// An empty chain gives 256 and a freed one gives 1; send_chain counts both as success. The chain
// is null afterwards, so freeing it twice is harmless.
std::int32_t link_free_buffers(LinkBufferChain& chain) {
  if (!chain) return 256;
  // Unlinked one by one so a long chain does not recurse through its destructors.
  while (chain) chain = std::move(chain->next);
  return 1;
}

// Zero marks a channel that is not in use. receive_check demands at least 20, so a channel must be
// listed here before its messages get through.
std::uint16_t link_channel_size(std::uint8_t channel) {
  switch (channel) {
    case 1: return link_car_state_length;
    case 15: return 36;
    case 21:
    case 22: return 40;
    case 29: return 32;
    case 31: return 770;
    default: return 0;
  }
}

// nth counts from 0 among the items of this kind alone. With kinds 3, 5, 3 a request for kind 3
// and nth 1 returns the third item's value; nth 2 gives the fallback. The loop is also bounded by
// the array, in case count is larger.
std::uint32_t LinkItems::value(std::uint32_t kind, std::uint32_t fallback, std::size_t nth) const {
  for (std::size_t k = 0; k < std::min<std::size_t>(count, items.size()); ++k) {
    if (items[k].kind != kind) continue;
    if (nth == 0) return items[k].value;
    --nth;
  }
  return fallback;
}

// Swaps bits 24-25 with 26-27 and 28-29 with 30-31, and the neighbours 1/2, 7/8, 9/10, 16/17 and
// 18/19; the other bits stay. So 0x01000000 becomes 0x04000000 and back again. The masks together
// cover all 32 bits once, and applying the function twice restores the word; a changed mask must
// keep both properties.
std::uint32_t mirror_car_flags(std::uint32_t w) {
  return (w >> 2 & 0x33000000u) | (w & 0x00F0F879u) | ((w & 0xF3000000u) << 2) | (w >> 1 & 0x00050282u) |
         ((w & 0x00050282u) << 1);
}

// Swaps the three-bit fields at bits 10-12 and 13-15, and those at 16-18 and 19-21: 0x1C00 becomes
// 0xE000. Like the flags it is its own inverse.
std::uint32_t mirror_car_identity(std::uint32_t w) {
  return (w & 0xFFC003FFu) | (w >> 3 & 0x00071C00u) | ((w & 0x00071C00u) << 3);
}

// Reflects the state across axis 1. Velocity, position and acceleration change sign on that axis,
// while rotations behave the opposite way: angular velocity and quaternion flip entries 0 and 2
// and keep entry 1. Applying it twice gives the original state, so the same function serves both
// sending and reading.
void mirror_car_state(LinkCarState& s) {
  s.velocity[1] = -s.velocity[1];
  s.position[1] = -s.position[1];
  s.acceleration[1] = -s.acceleration[1];
  s.angular_velocity[0] = -s.angular_velocity[0];
  s.angular_velocity[2] = -s.angular_velocity[2];
  s.quaternion[0] = -s.quaternion[0];
  s.quaternion[2] = -s.quaternion[2];
  s.steer_angle = -s.steer_angle;
  swap_wheel_pairs(s.suspension_travel);
  swap_wheel_pairs(s.wheel_speed);
  swap_wheel_pairs(s.suspension_extension);
  swap_wheel_pairs(s.suspension_rate);
  s.flags = mirror_car_flags(s.flags);
  s.identity = mirror_car_identity(s.identity);
}

// Keeps a view cut to the length stated at offset 2, or to the bytes given if those are fewer.
// Nothing is copied, so the message must not outlive the buffer it was made from.
LinkMessage::LinkMessage(std::span<const std::uint8_t> bytes) {
  const std::uint16_t stated = le_or_zero<std::uint16_t>(bytes, 2);
  bytes_ = bytes.first(std::min<std::size_t>(bytes.size(), stated));
}

std::uint8_t LinkMessage::channel() const { return bytes_.size() > 1 ? bytes_[1] : 0; }

std::uint16_t LinkMessage::subject() const { return le_or_zero<std::uint16_t>(bytes_, 18); }

// Returns 0 when every item passes its range check and -2 otherwise. The result is built in a
// local and copied at the end, so a refused message leaves out untouched.
std::int32_t LinkMessage::read_items(LinkItems& out) const {
  const ConstBytes b = bytes_;
  if (b.size() < 36) return -2;
  // The items start at byte 36 and take 8 bytes each, so a count of 3 needs at least 60 bytes.
  const std::uint32_t count = le_or_zero<std::uint32_t>(b, 28);
  // Handlers hold 15 items; the stated count must also fit in the bytes that arrived.
  if (count > link_item_capacity || 36 + 8 * std::size_t{count} > b.size()) return -2;
  LinkItems items;
  items.subject = subject();
  items.type = le_or_zero<std::uint32_t>(b, 24);
  items.count = count;
  for (std::size_t k = 0; k < count; ++k) {
    items.items[k] = {le_or_zero<std::uint32_t>(b, 36 + 8 * k), le_or_zero<std::uint32_t>(b, 40 + 8 * k)};
    if (!item_accepted(items.items[k])) return -2;
  }
  out = items;
  return 0;
}

// Reads back what send_link_ack wrote: word is the acknowledged message's word at offset 8.
// cabinet comes from bytes 22-23, the upper half of the 32-bit sender code stored at 20.
std::int32_t LinkMessage::read_ack(LinkAck& out) const {
  if (bytes_.size() < 36) return -2;
  out.subject = subject();
  out.word = le_or_zero<std::uint32_t>(bytes_, 32);
  out.cabinet = le_or_zero<std::uint16_t>(bytes_, 22);
  out.word24 = le_or_zero<std::uint32_t>(bytes_, 24);
  out.word28 = le_or_zero<std::uint32_t>(bytes_, 28);
  return 0;
}

std::int32_t LinkMessage::read_notice(LinkNotice& out) const {
  if (bytes_.size() < 32) return -2;
  out.subject = subject();
  // Keeps one bit from each of two bytes. send_link_notice writes 160 at byte 20 and leaves byte
  // 21 zero, so its notices read back as 0x20.
  out.flags = static_cast<std::uint8_t>((bytes_[21] & 2) | (bytes_[20] & 0x20));
  out.value = le_or_zero<std::uint32_t>(bytes_, 24);
  out.word28 = le_or_zero<std::uint32_t>(bytes_, 28);
  return 0;
}

// The offsets must match send_car_state field by field. Every value is checked before the optional
// mirroring, and out is written only when all of them pass.
std::int32_t LinkMessage::read_car_state(LinkCarState& out, bool mirrored) const {
  const ConstBytes b = bytes_;
  if (b.size() < link_car_state_length) return -2;
  LinkCarState s;
  s.subject = subject();
  read_floats(b, 24, s.velocity);
  read_floats(b, 36, s.position);
  read_floats(b, 48, s.quaternion);
  s.engine_torque = le_or_zero<std::int16_t>(b, 64);
  s.tachometer = le_or_zero<std::int16_t>(b, 66);
  s.flags = le_or_zero<std::uint32_t>(b, 68);
  s.identity = le_or_zero<std::uint32_t>(b, 72);
  s.steer_angle = le_or_zero<float>(b, 76);
  read_floats(b, 80, s.suspension_travel);
  read_floats(b, 96, s.wheel_speed);
  s.time = le_or_zero<std::uint32_t>(b, 112);
  s.time_scale = le_or_zero<float>(b, 116);
  read_floats(b, 120, s.suspension_extension);
  read_floats(b, 136, s.suspension_rate);
  read_floats(b, 152, s.acceleration);
  read_floats(b, 164, s.angular_velocity);
  s.lap_bytes = {b[176], b[177], b[178]};
  constexpr float limit = 1000000.0f;
  const std::array<float, 2> singles{s.steer_angle, s.time_scale};
  const bool floats_ok = floats_within(s.velocity, limit) && floats_within(s.position, limit) &&
                         floats_within(s.suspension_travel, limit) && floats_within(s.wheel_speed, limit) &&
                         floats_within(s.suspension_extension, limit) &&
                         floats_within(s.suspension_rate, limit) && floats_within(s.acceleration, limit) &&
                         floats_within(s.angular_velocity, limit) && floats_within(singles, limit);
  // The last two lap bytes are signed: 0xFF counts as -1 and passes, 0xD7 is -41 and is refused.
  const auto lap1 = static_cast<std::int8_t>(s.lap_bytes[1]);
  const auto lap2 = static_cast<std::int8_t>(s.lap_bytes[2]);
  // The 16-bit words cannot leave -1000000..1000000; only the floats and lap bytes can be wrong.
  if (!floats_ok || !floats_within(s.quaternion, 6.0f) || s.lap_bytes[0] > 15 || lap1 < -40 || lap1 > 40 ||
      lap2 < -40 || lap2 > 40)
    return -2;
  if (mirrored) mirror_car_state(s);
  out = s;
  return 0;
}

// One ring slot stays empty, because equal indices mean an empty queue; the ring therefore holds
// capacity - 1 messages. When it is full the function returns false without moving the message, so
// the caller still owns it and has to free it.
bool LinkMessageQueue::push(LinkBufferChain& message) {
  const std::lock_guard lock(mutex_);
  const std::size_t next = (write_ + 1) % capacity;
  if (next == read_) return false;
  ring_[write_] = std::move(message);
  write_ = next;
  return true;
}

// A null result means the queue is empty, which is what ends the draining loops.
LinkBufferChain LinkMessageQueue::pop() {
  const std::lock_guard lock(mutex_);
  if (read_ == write_) return nullptr;
  LinkBufferChain message = std::move(ring_[read_]);
  read_ = (read_ + 1) % capacity;
  return message;
}

void LinkMessageQueue::clear() {
  const std::lock_guard lock(mutex_);
  for (LinkBufferChain& m : ring_) link_free_buffers(m);
  read_ = write_ = 0;
}

// Bytes 12-15 are not assigned and stay zero. They matter all the same, because the beacon
// checksum runs over the whole encoded array. The offsets must agree with decode_status_record.
std::array<std::uint8_t, link_status_record_size> encode_status_record(const LinkStatusRecord& r) {
  std::array<std::uint8_t, link_status_record_size> out{};
  put_le<std::uint16_t>(out, 0, r.game_mode);
  out[2] = r.track;
  out[3] = r.flags;
  put_le<std::uint32_t>(out, 4, r.countdown_start);
  put_le<std::uint32_t>(out, 8, r.countdown_length);
  put_le<std::uint64_t>(out, 16, r.join_stamp);
  return out;
}

LinkStatusRecord decode_status_record(std::span<const std::uint8_t> bytes) {
  LinkStatusRecord r;
  r.game_mode = le_or_zero<std::uint16_t>(bytes, 0);
  r.track = static_cast<std::uint8_t>(le_or_zero<std::uint8_t>(bytes, 2));
  r.flags = static_cast<std::uint8_t>(le_or_zero<std::uint8_t>(bytes, 3));
  r.countdown_start = le_or_zero<std::uint32_t>(bytes, 4);
  r.countdown_length = le_or_zero<std::uint32_t>(bytes, 8);
  r.join_stamp = le_or_zero<std::uint64_t>(bytes, 16);
  return r;
}

// Reception is switched off here as well, unlike enable(false), which leaves it on. The wired peer
// is kept. Clearing link_clock_synced lets the next message of type 275 set the game clock again.
void LinkPort::reset() {
  counters = {};
  queue_a_.clear();
  queue_b_.clear();
  beacon_ring_.clear();
  handlers_ = {};
  race_group = 0;
  link_clock_synced = 0;
  transport_enabled_ = receive_enabled_ = beacons_enabled_ = false;
  init_status_beacons();
}

void LinkPort::enable(bool on) {
  // Reception, once enabled, is never disabled again.
  transport_enabled_ = on;
  beacons_enabled_ = on;
  if (on) receive_enabled_ = true;
}

void LinkPort::set_handler(LinkChannel channel, LinkHandler handler) {
  handlers_[static_cast<std::size_t>(channel)] = handler;
}

void LinkPort::wire_to(LinkPort* peer) { peer_ = peer; }

// The receiver gets its own copy of the first block, so the sender may free or reuse its chain at
// once. Blocks linked through next are not copied. receive_check allocates the copy and sets its
// used length; capacity and payload are filled in here.
void LinkPort::transmit_into(LinkPort& receiver, const LinkBuffer& buffer) {
  LinkBufferChain received;
  if (receiver.receive_check(buffer, received) != link_accepted) return;
  received->capacity = buffer.capacity;
  received->payload = buffer.payload;
  receiver.deliver(std::move(received));
}

// Writes the destination and source addresses into the first 12 bytes of the caller's buffer. Both
// ports then see the frame whatever its destination, since receive_check does not compare
// addresses. The result 3 means the frame was handed over, not that it was accepted; 256 means the
// transport is off.
std::int32_t LinkPort::link_transmit(bool enabled, const game::NodeAddress& destination, LinkBuffer& buffer) {
  if (!enabled) return 256;
  std::copy(destination.begin(), destination.end(), buffer.payload.begin());
  std::copy(link_source_address.begin(), link_source_address.end(), buffer.payload.begin() + 6);
  ++counters.frames_transmitted;
  transmit_into(*this, buffer);
  if (peer_ != nullptr) transmit_into(*peer_, buffer);
  return 3;
}

// Decides on a frame and allocates the block for its copy only once it is accepted. Dropped
// messages are counted; the refused ones, including every rejected beacon, are not.
std::int32_t LinkPort::receive_check(const LinkBuffer& frame, LinkBufferChain& out) {
  const ConstBytes f = frame_of(frame);
  const ConstBytes message = f.subspan(link_frame_header);
  const std::uint8_t header = message[0];
  if (header == link_beacon_header) {
    const std::uint8_t slot = message[1];
    if (!beacons_enabled_ || slot >= cabinet_table_size || frame.used != link_beacon_frame_length)
      return link_refused;
    // The first checksum covers the record the beacon carries (0 while the sender's own entry
    // is not live); anything else is a damaged beacon.
    const ConstBytes record = message.subspan(88, link_status_record_size);
    const std::uint64_t checksum = le_or_zero<std::uint64_t>(message, 24);
    if (checksum != 0 && checksum != game::record_checksum(record.data(), record.size())) return link_refused;
    // The arrival time is noted here and not when the beacon is applied, so time spent in a queue
    // cannot distort the clock offset taken from it.
    beacon_receipt_[slot] = game::now_ms<std::uint32_t>();
    link_alloc_buffer(out, frame.used);
    out->used = frame.used;
    return link_accepted;
  }
  const std::uint8_t channel = message[1];
  const auto drop = [this] {
    ++counters.dropped;
    return link_dropped;
  };
  if (channel > 31 || !receive_enabled_ || link_channel_size(channel) < 20 || header != link_message_header)
    return drop();
  if (channel == 1 && le_or_zero<std::uint32_t>(message, 8) < 16) return drop();
  const std::uint32_t group = le_or_zero<std::uint32_t>(message, 4);
  const auto grouped = [](std::uint32_t g) { return g >= 100 && g <= 115; };
  // Groups are compared only when both sides are in 100..115. With race_group 103 a message of
  // group 104 is dropped, while group 0, which send_chain uses for broadcasts, passes; a cabinet
  // outside that range hears all groups.
  if (grouped(group) && grouped(race_group) && group != race_group) return drop();
  // Offset 18 of an acknowledgement holds the acknowledged word shifted right by 4. Words 0 to 15
  // give 0 and pass; 16 gives 1 and is dropped.
  if (channel == 15 && le_or_zero<std::uint16_t>(message, 18) != 0) return drop();
  // Leaves 17 bytes spare in the block: with 240-byte blocks a message may use 223 bytes at most.
  if (std::size_t{frame.used} + 17 > link_buffer_capacity) return link_refused;
  // A message shorter than its header or its channel's fixed part is no message at all.
  const std::uint16_t stated = le_or_zero<std::uint16_t>(message, 2);
  if (frame.used < link_message_header || stated < link_message_header || stated > frame.used) return drop();
  link_alloc_buffer(out, frame.used);
  out->used = frame.used;
  return link_accepted;
}

// Takes ownership of the buffer and either queues it or frees it. Handlers are not called from
// here.
std::int32_t LinkPort::deliver(LinkBufferChain buffer) {
  const ConstBytes message = frame_of(*buffer).subspan(link_frame_header);
  if (message[0] == link_beacon_header) {
    // Beacons carry a sequence number that is never 0, so none reaches the ring.
    if (le_or_zero<std::uint32_t>(message, 20) != 0 || !beacon_ring_.push(buffer)) link_free_buffers(buffer);
    return link_freed;
  }
  const std::uint8_t channel = message[1];
  // Type 275 acts on arrival, ahead of its dispatch, so queue delay does not shift the clock. The
  // latch ignores repeats until link_clock_synced is cleared.
  if (channel == 22 && link_clock_synced == 0 && le_or_zero<std::uint32_t>(message, 24) == 275) {
    game::set_clock_tick_offset(0);
    ++counters.clock_syncs;
    link_clock_synced = 1;
  }
  // Car states have a queue of their own and are not acknowledged.
  if (channel == 1) {
    if (!queue_b_.push(buffer)) {
      link_free_buffers(buffer);
      return link_freed;
    }
    ++counters.delivered;
    return link_queued;
  }
  // The acknowledgement word and the source address are copied out before the push. Afterwards the
  // queue owns the buffer and a dispatch may already have freed it, so message must not be read
  // any more.
  const std::uint32_t ack_word = le_or_zero<std::uint32_t>(message, 8);
  game::NodeAddress source{};
  std::copy_n(buffer->payload.begin() + 6, source.size(), source.begin());
  const bool queued = queue_a_.push(buffer);
  // Acknowledgements are not acknowledged themselves; without this test each one would trigger the
  // next without end. The answer goes out even if the queue was full and the message is about to
  // be freed.
  if (channel != 15) send_link_ack(source, static_cast<std::uint16_t>(ack_word >> 4), ack_word);
  if (!queued) {
    link_free_buffers(buffer);
    return link_freed;
  }
  ++counters.delivered;
  return link_queued;
}

// Overwrites the first 16 bytes of the message, so payloads carry their own data from offset 16
// on. The chain is freed here whatever happens, and the result tells about that freeing, not about
// the transmission.
std::int32_t LinkPort::send_chain(LinkBufferChain chain, std::uint16_t length, LinkChannel channel,
                                  const game::NodeAddress& destination) {
  const Bytes message = frame_of(*chain).subspan(link_frame_header);
  message[0] = link_message_header;
  message[1] = static_cast<std::uint8_t>(channel);
  put_le<std::uint16_t>(message, 2, length);
  // Group 0 on a broadcast gets it past the group test in receive_check, so cabinets of other race
  // groups take it too.
  put_le<std::uint32_t>(message, 4, destination == game::broadcast_node_address ? 0 : race_group);
  put_le<std::uint32_t>(message, 8, 0);
  put_le<std::int32_t>(message, 12, game::countdown_elapsed());
  ++counters.messages_sent;
  link_transmit(transport_enabled_, destination, *chain);
  const std::int32_t freed = link_free_buffers(chain);
  return freed == 1 || freed == 256 ? 0 : -7;
}

// The payload includes room for the 16 header bytes. length is stated in the header as given, so
// it should equal the payload size: if it exceeds the bytes copied, receive_check drops the
// message.
std::int32_t LinkPort::link_send_message(std::span<const std::uint8_t> payload, std::uint16_t length,
                                         LinkChannel channel, const game::NodeAddress& destination) {
  LinkBufferChain chain;
  if (link_alloc_buffer(chain, link_buffer_capacity) != 1) return -3;
  chain->data_offset = link_frame_header;
  const std::size_t bytes = std::min<std::size_t>(payload.size(), length);
  const std::size_t first = std::min<std::size_t>(bytes, link_buffer_capacity - link_frame_header);
  std::copy_n(payload.begin(), first, chain->payload.begin() + link_frame_header);
  chain->used = static_cast<std::uint16_t>(first);
  // The rest continues in further blocks, which the transport never delivers.
  LinkBuffer* tail = chain.get();
  for (std::size_t at = first; at < bytes; at += link_buffer_capacity) {
    if (link_alloc_buffer(tail->next, link_buffer_capacity) != 1) return -3;
    tail = tail->next.get();
    const std::size_t n = std::min(bytes - at, link_buffer_capacity);
    std::copy_n(payload.begin() + static_cast<std::ptrdiff_t>(at), n, tail->payload.begin());
    tail->used = static_cast<std::uint16_t>(n);
  }
  return send_chain(std::move(chain), length, channel, destination);
}

// Items start at 36 but the length counts from 40, leaving four bytes after the last item. Two
// items occupy bytes 36-51 and the message is 56 bytes long.
void LinkPort::send_link_items(std::uint32_t type, std::span<const LinkItem> items, bool demo_race) {
  const std::size_t length = 40 + 8 * items.size();
  LinkBufferChain chain;
  // More than the 240 bytes of one block: the start of the message goes out, the receiver
  // refuses it as too long.
  if (link_alloc_buffer(chain, std::min<std::size_t>(length + 17, link_buffer_capacity)) != 1) return;
  chain->data_offset = link_frame_header;
  chain->used = 40;
  const Bytes message = frame_of(*chain).subspan(link_frame_header);
  // Fills bytes 16-19, so subject(), read at 18, is 0xFFFF for item messages.
  put_le<std::uint32_t>(message, 16, 0xFFFFFFFFu);
  put_le<std::uint32_t>(message, 20, sender_code);
  put_le<std::uint32_t>(message, 24, type);
  put_le<std::uint32_t>(message, 28, static_cast<std::uint32_t>(items.size()));
  put_le<std::uint32_t>(message, 32, 0);
  // Stops at the last item that fits whole. used grows only with the items written, whereas the
  // stated length and count still cover all of them.
  for (std::size_t k = 0; k < items.size() && 36 + 8 * k + 8 <= message.size(); ++k) {
    put_le<std::uint32_t>(message, 36 + 8 * k, items[k].kind);
    put_le<std::uint32_t>(message, 40 + 8 * k, items[k].value);
    chain->used = static_cast<std::uint16_t>(chain->used + 8);
  }
  game::NodeAddress destination = game::link_node_address;
  LinkChannel channel = LinkChannel::items;
  // These types go to every cabinet but stay on the items channel; 267 is broadcast during a demo
  // race only.
  if ((type >= 268 && type <= 270) || (type == 267 && demo_race)) destination = game::broadcast_node_address;
  // The mask ignores bits 0, 5, 6 and 7 and everything above bit 8, so 274 (0x112) and 275 (0x113)
  // both match. Matching types change channel as well as destination, which is how 275 reaches the
  // clock step in deliver.
  if ((type & 0x11E) == 0x112) {
    destination = game::broadcast_node_address;
    channel = LinkChannel::broadcast_items;
  }
  send_chain(std::move(chain), static_cast<std::uint16_t>(length), channel, destination);
}

// word is returned unchanged at offset 32 so that the sender can recognise its message;
// shifted_word takes the subject's place at 18.
void LinkPort::send_link_ack(const game::NodeAddress& address, std::uint16_t shifted_word,
                             std::uint32_t word) {
  std::array<std::uint8_t, 36> payload{};
  put_le<std::uint16_t>(payload, 16, static_cast<std::uint16_t>(sender_code));
  put_le<std::uint16_t>(payload, 18, shifted_word);
  put_le<std::uint32_t>(payload, 20, sender_code);
  put_le<std::uint32_t>(payload, 24, 3);
  put_le<std::uint32_t>(payload, 28, 1);
  put_le<std::uint32_t>(payload, 32, word);
  link_send_message(payload, payload.size(), LinkChannel::ack, address);
}

void LinkPort::send_link_notice(std::uint16_t subject, std::uint32_t value) {
  std::array<std::uint8_t, 32> payload{};
  put_le<std::uint16_t>(payload, 16, static_cast<std::uint16_t>(sender_code));
  put_le<std::uint16_t>(payload, 18, subject);
  payload[20] = 160;
  put_le<std::uint32_t>(payload, 24, value);
  link_send_message(payload, payload.size(), LinkChannel::object_notice, game::link_node_address);
}

// Mirrors a local copy, so the caller's state is unchanged. Bytes 0-15 stay zero here until
// send_chain fills them.
void LinkPort::send_car_state(const LinkCarState& state, bool mirrored) {
  LinkCarState s = state;
  if (mirrored) mirror_car_state(s);
  std::array<std::uint8_t, link_car_state_length> payload{};
  const Bytes b = payload;
  put_le<std::uint16_t>(b, 16, static_cast<std::uint16_t>(sender_code));
  put_le<std::uint16_t>(b, 18, s.subject);
  write_floats(b, 24, s.velocity);
  write_floats(b, 36, s.position);
  write_floats(b, 48, s.quaternion);
  put_le<std::int16_t>(b, 64, s.engine_torque);
  put_le<std::int16_t>(b, 66, s.tachometer);
  put_le<std::uint32_t>(b, 68, s.flags);
  put_le<std::uint32_t>(b, 72, s.identity);
  put_le<float>(b, 76, s.steer_angle);
  write_floats(b, 80, s.suspension_travel);
  write_floats(b, 96, s.wheel_speed);
  put_le<std::uint32_t>(b, 112, s.time);
  put_le<float>(b, 116, s.time_scale);
  write_floats(b, 120, s.suspension_extension);
  write_floats(b, 136, s.suspension_rate);
  write_floats(b, 152, s.acceleration);
  write_floats(b, 164, s.angular_velocity);
  std::copy(s.lap_bytes.begin(), s.lap_bytes.end(), payload.begin() + 176);
  link_send_message(payload, payload.size(), LinkChannel::car_state, game::link_node_address);
}

void LinkPort::dispatch_link_messages(bool car_states) {
  if (!car_states) {
    // Messages are handled in arrival order until the queue is empty. A handler's own general
    // messages come back to this queue at once, so they are handled within the same call.
    while (LinkBufferChain m = queue_a_.pop()) {
      const LinkMessage message(frame_of(*m).subspan(link_frame_header, m->used));
      const std::uint8_t channel = message.channel();
      // The message views memory that is freed right after the handler returns, so a handler has
      // to copy whatever it wants to keep.
      if (channel < link_handler_count && handlers_[channel] != nullptr) handlers_[channel](message);
      link_free_buffers(m);
    }
    return;
  }
  // One slot per car number, taken from the message subject. If states arrive for cars 2, 0 and 2,
  // the first is freed and the handler sees car 0 and then the later state of car 2. Newest means
  // last to arrive; the time field is not compared. Numbers beyond the table are discarded.
  std::array<LinkBufferChain, cabinet_table_size> newest;
  while (LinkBufferChain m = queue_b_.pop()) {
    const LinkMessage message(frame_of(*m).subspan(link_frame_header, m->used));
    const std::uint8_t channel = message.channel();
    const std::uint16_t car = message.subject();
    if (channel < link_handler_count && handlers_[channel] != nullptr && car < newest.size()) {
      link_free_buffers(newest[car]);
      newest[car] = std::move(m);
    } else {
      link_free_buffers(m);
    }
  }
  for (LinkBufferChain& m : newest) {
    if (!m) continue;
    const LinkMessage message(frame_of(*m).subspan(link_frame_header, m->used));
    // The handler needs no second check, because only messages with a valid channel and a handler
    // were stored above.
    handlers_[message.channel()](message);
    link_free_buffers(m);
  }
}

// Entry 0 starts live, and the ageing loop skips it, so this cabinet stays live to itself without
// hearing anything. Clearing ticked_ keeps the first update from ageing entries by the time since
// clock zero.
void LinkPort::init_status_beacons() {
  cabinet_table = {};
  cabinet_table[0].time_to_live = 8000;
  beacon_receipt_ = {};
  beacon_ring_.clear();
  last_beacon_at_ = 0;
  previous_tick_at_ = 0;
  ticked_ = false;
}

namespace {

// An entry counts as live for the checksum while it has 3901 to 8000 ms left. Refreshed to 8000,
// it still counts after 4099 ms and gives 0 from 4100 on, just past the 4000 ms beacon interval.
std::uint64_t entry_checksum(const CabinetStatus& entry) {
  if (entry.time_to_live < 3901 || entry.time_to_live > 8000) return 0;
  const auto bytes = encode_status_record(entry.record);
  return game::record_checksum(bytes.data(), bytes.size());
}

} // namespace

void LinkPort::apply_beacon(const LinkBuffer& beacon) {
  const ConstBytes b = frame_of(beacon).subspan(link_frame_header);
  const std::uint8_t slot = b[1];
  if (slot >= cabinet_table.size()) return;
  CabinetStatus& e = cabinet_table[slot];
  const std::uint32_t sequence = le_or_zero<std::uint32_t>(b, 20);
  if (e.last_sequence != 0) {
    // Counts the sequence numbers skipped: 13 after 10 adds 2. A repeated or lower number gives a
    // negative gap and sets the count back to 0. The 64-bit arithmetic keeps that sign.
    const std::int64_t gap = std::int64_t{sequence} - e.last_sequence - 1;
    e.missed = gap < 0 ? 0 : static_cast<std::uint32_t>(e.missed + gap);
  }
  e.last_sequence = sequence;
  const std::uint32_t receipt = beacon_receipt_[slot];
  // This cabinet's own beacon must not overwrite entry 0, whose record update_status_beacons sets
  // directly and may have changed since the beacon was sent.
  if (slot != 0) {
    // Sender's clock minus ours: sent at 5000 and received at 5200 gives -200, transit time
    // included. Subtracting unsigned first keeps the result right when a millisecond clock wraps.
    e.clock_offset = static_cast<std::int32_t>(le_or_zero<std::uint32_t>(b, 16) - receipt);
    e.record = decode_status_record(b.subspan(88, link_status_record_size));
    e.status_checksum = le_or_zero<std::uint64_t>(b, 24);
  }
  e.time_to_live = 8000;
  ++e.received;
  e.received_at = receipt;
}

void LinkPort::send_beacon() {
  LinkBufferChain chain;
  if (link_alloc_buffer(chain, link_beacon_frame_length) != 1) {
    ++counters.beacon_buffer_failures;
    return;
  }
  chain->used = link_beacon_frame_length;
  const Bytes b = frame_of(*chain).subspan(link_frame_header);
  b[0] = link_beacon_header;
  b[1] = beacon_slot;
  put_le<std::uint32_t>(b, 16, game::now_ms<std::uint32_t>());
  put_le<std::uint32_t>(b, 20, game::next_link_sequence());
  // The checksums take 8 bytes each from offset 24 and must end by 88, where the record begins;
  // eight entries fill that space exactly. Entry 0 comes first, and it is the one receive_check
  // tests the record against.
  for (std::size_t k = 0; k < cabinet_table.size(); ++k)
    put_le<std::uint64_t>(b, 24 + 8 * k, entry_checksum(cabinet_table[k]));
  const auto record = encode_status_record(cabinet_table[0].record);
  std::copy(record.begin(), record.end(), b.begin() + 88);
  if (link_transmit(transport_enabled_, game::broadcast_node_address, *chain) != 3)
    ++counters.beacon_transmit_failures;
  // The time is noted even when the transmission failed, so an unchanged status is not retried on
  // every tick.
  last_beacon_at_ = game::now_ms<std::uint32_t>();
  link_free_buffers(chain);
}

// The order matters. The own record is stored first because the checksum and the beacon are made
// from it, and entries are aged before waiting beacons are applied so that a refreshed entry keeps
// its full 8000 ms.
void LinkPort::update_status_beacons(const LinkStatusRecord& own) {
  const std::uint32_t now = game::now_ms<std::uint32_t>();
  cabinet_table[0].record = own;
  if (ticked_) {
    // Unsigned subtraction stays correct across a clock wrap. The time left stops at 0 instead of
    // wrapping to a huge value that would make a silent cabinet look live.
    const std::uint32_t elapsed = now - previous_tick_at_;
    for (std::size_t k = 1; k < cabinet_table.size(); ++k) {
      CabinetStatus& e = cabinet_table[k];
      e.time_to_live = e.time_to_live > elapsed ? e.time_to_live - elapsed : 0;
    }
  }
  ticked_ = true;
  previous_tick_at_ = now;
  while (LinkBufferChain beacon = beacon_ring_.pop()) {
    apply_beacon(*beacon);
    link_free_buffers(beacon);
  }
  const std::uint64_t own_checksum = entry_checksum(cabinet_table[0]);
  bool changed = false;
  // Storing the checksum makes each difference count once. Entry 0's stored value changes nowhere
  // else but in a reset, so a change in this cabinet's own record sends one beacon immediately.
  for (CabinetStatus& e : cabinet_table) {
    if (e.time_to_live != 0 && e.status_checksum != own_checksum) {
      e.status_checksum = own_checksum;
      changed = true;
    }
  }
  const std::uint32_t since = now - last_beacon_at_;
  const bool unseen = cabinet_table[0].last_sequence != game::link_sequence.load();
  // With nothing changed, a beacon follows after more than 4000 ms, or after more than 50 ms while
  // entry 0 has not recorded the latest sequence number. A change ignores both waits.
  if (since > 4000 || (unseen && since > 50) || changed) send_beacon();
}

} // namespace tvl::cgm
