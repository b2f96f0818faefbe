// The older game's link messages: fixed-format frames (item messages, acknowledgements, car
// states, track-object notices) and periodic status beacons. There is no network transport: a
// transmitted frame passes the same receive check a frame from a wire would, and is delivered
// into the sending cabinet's own receive path. Nothing received is trusted; every field a
// handler uses is checked against the bytes that arrived.
#pragma once

#include "game/link_node_address.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

namespace tvl::game {
struct LinkSnapshot;
}

namespace tvl::cgm {

inline constexpr std::size_t link_buffer_capacity = 256;
inline constexpr std::size_t link_frame_header = 16;
inline constexpr std::size_t link_message_header = 24;
inline constexpr std::uint8_t link_beacon_header = 4;
inline constexpr std::uint16_t link_beacon_frame_length = 128;
inline constexpr game::NodeAddress link_source_address{0x12, 0x34, 0x56, 0x78, 0x90, 0xAB};

// One heap block of a frame; only the first block of a chain is ever delivered.
struct LinkBuffer {
  std::unique_ptr<LinkBuffer> next;
  std::uint16_t capacity = link_buffer_capacity;
  // Message length (data offset 16), the whole frame for beacons (data offset 0); a receive
  // buffer keeps the length that arrived so its readers stay within it.
  std::uint16_t used = 0;
  std::uint16_t data_offset = 0;
  std::array<std::uint8_t, link_buffer_capacity> payload{};
};
using LinkBufferChain = std::unique_ptr<LinkBuffer>;

// 0x600 when length exceeds 256, else 1 with a zero-filled buffer in out.
std::int32_t link_alloc_buffer(LinkBufferChain& out, std::size_t length);
// 1, or 256 for an empty chain.
std::int32_t link_free_buffers(LinkBufferChain& chain);

enum class LinkChannel : std::uint8_t {
  car_state = 1,
  ack = 15,
  items = 21,
  broadcast_items = 22,
  object_notice = 29,
  unassigned = 31,
};
// The size the receiver requires of each channel's table entry (0 unassigned).
std::uint16_t link_channel_size(std::uint8_t channel);

struct LinkItem {
  std::uint32_t kind = 0;
  std::uint32_t value = 0;
};
inline constexpr std::size_t link_item_capacity = 15;

// A received item message as its handler reads it.
struct LinkItems {
  std::uint16_t subject = 0;
  std::uint32_t type = 0;
  std::uint32_t count = 0;
  std::array<LinkItem, link_item_capacity> items{};
  // The value of the n-th item of a kind (counting from 0), or fallback.
  std::uint32_t value(std::uint32_t kind, std::uint32_t fallback = 0, std::size_t nth = 0) const;
};

struct LinkAck {
  std::uint16_t subject = 0;
  std::uint32_t word = 0;
  std::uint16_t cabinet = 0;
  std::uint32_t word24 = 0;
  std::uint32_t word28 = 0;
};

struct LinkNotice {
  std::uint16_t subject = 0;
  std::uint8_t flags = 0;
  std::uint32_t value = 0;
  std::uint32_t word28 = 0;
};

// The fields of a car state message, in the order they travel.
struct LinkCarState {
  std::uint16_t subject = 0;
  std::array<float, 3> velocity{};
  std::array<float, 3> position{};
  std::array<float, 4> quaternion{};
  std::int16_t engine_torque = 0;
  std::int16_t tachometer = 0;
  std::uint32_t flags = 0;
  std::uint32_t identity = 0;
  float steer_angle = 0.0f;
  std::array<float, 4> suspension_travel{};
  std::array<float, 4> wheel_speed{};
  std::uint32_t time = 0;
  float time_scale = 0.0f;
  std::array<float, 4> suspension_extension{};
  std::array<float, 4> suspension_rate{};
  std::array<float, 3> acceleration{};
  std::array<float, 3> angular_velocity{};
  std::array<std::uint8_t, 3> lap_bytes{};
};
inline constexpr std::uint16_t link_car_state_length = 180;
// Converts between the mirrored and the unmirrored frame (the same both ways).
void mirror_car_state(LinkCarState& state);
std::uint32_t mirror_car_flags(std::uint32_t w);
std::uint32_t mirror_car_identity(std::uint32_t w);

// A received message: its bytes from the header on, no longer than what arrived nor than the
// length its header states.
class LinkMessage {
public:
  explicit LinkMessage(std::span<const std::uint8_t> bytes);
  std::span<const std::uint8_t> bytes() const { return bytes_; }
  std::uint8_t channel() const;
  std::uint16_t subject() const;
  // 0, or -2 when the message is short, counts more items than it holds or than the handlers'
  // 15, or carries a kind or value outside the accepted ranges.
  std::int32_t read_items(LinkItems& out) const;
  std::int32_t read_ack(LinkAck& out) const;
  std::int32_t read_notice(LinkNotice& out) const;
  // 0, or -2 for a short message or a value out of range; mirrored converts the accepted state.
  std::int32_t read_car_state(LinkCarState& out, bool mirrored) const;

private:
  std::span<const std::uint8_t> bytes_;
};

// A ring of 256 messages holding at most 255, with its own lock: pushes and pops come from both
// threads.
class LinkMessageQueue {
public:
  static constexpr std::size_t capacity = 256;
  // False (the buffer left with the caller) when full.
  bool push(LinkBufferChain& message);
  LinkBufferChain pop();
  void clear();

private:
  std::mutex mutex_;
  std::array<LinkBufferChain, capacity> ring_;
  std::size_t read_ = 0;
  std::size_t write_ = 0;
};

// A cabinet's status as its beacons carry it (24 bytes on the wire, the unit of the checksum).
struct LinkStatusRecord {
  std::uint16_t game_mode = 0;
  std::uint8_t track = 0;
  std::uint8_t flags = 0;
  std::uint32_t countdown_start = 0;
  std::uint32_t countdown_length = 0;
  std::uint64_t join_stamp = 0;
};
inline constexpr std::size_t link_status_record_size = 24;
std::array<std::uint8_t, link_status_record_size> encode_status_record(const LinkStatusRecord& r);
LinkStatusRecord decode_status_record(std::span<const std::uint8_t> bytes);

struct CabinetStatus {
  std::uint64_t status_checksum = 0;
  std::uint32_t time_to_live = 0;
  std::uint32_t received_at = 0;
  std::uint32_t received = 1;
  std::int32_t clock_offset = 0;
  std::uint32_t last_sequence = 0;
  std::uint32_t missed = 0;
  LinkStatusRecord record{};
};
inline constexpr std::size_t cabinet_table_size = 8;

struct LinkCounters {
  std::uint32_t messages_sent = 0;
  std::uint32_t dropped = 0;
  std::uint32_t delivered = 0;
  std::uint32_t frames_transmitted = 0;
  std::uint32_t beacon_buffer_failures = 0;
  std::uint32_t beacon_transmit_failures = 0;
  std::uint32_t clock_syncs = 0;
};

using LinkHandler = void (*)(const LinkMessage& message);
inline constexpr std::size_t link_handler_count = 31;

// Receive check results and delivery results.
inline constexpr std::int32_t link_dropped = 3;
inline constexpr std::int32_t link_refused = 2;
inline constexpr std::int32_t link_accepted = 4;
inline constexpr std::int32_t link_queued = 1;
inline constexpr std::int32_t link_freed = 2;

// One cabinet's end of the link. The game uses link_port; tests may make more and wire two of
// them so that each also receives what the other transmits.
class LinkPort {
public:
  // Clears the counters, queues, handlers and the status table; reception stays off.
  void reset();
  void enable(bool on);
  bool enabled() const { return transport_enabled_; }
  void set_handler(LinkChannel channel, LinkHandler handler);
  // Each also receives the frames the other transmits (test wiring; nullptr unwires).
  void wire_to(LinkPort* peer);

  std::int32_t link_transmit(bool enabled, const game::NodeAddress& destination, LinkBuffer& buffer);
  // The receive check of a frame of used bytes: link_dropped, link_refused or link_accepted with
  // the receive buffer in out.
  std::int32_t receive_check(const LinkBuffer& frame, LinkBufferChain& out);
  // Delivery of an accepted receive buffer: link_queued or link_freed.
  std::int32_t deliver(LinkBufferChain buffer);

  // With copy, the payload (message bytes from the header on) is copied into a new chain; the
  // header is then written. 0, -3 when no buffer, -7 when freeing failed.
  std::int32_t link_send_message(std::span<const std::uint8_t> payload, std::uint16_t length,
                                 LinkChannel channel, const game::NodeAddress& destination);
  std::int32_t send_chain(LinkBufferChain chain, std::uint16_t length, LinkChannel channel,
                          const game::NodeAddress& destination);
  void send_link_items(std::uint32_t type, std::span<const LinkItem> items, bool demo_race);
  void send_link_ack(const game::NodeAddress& address, std::uint16_t shifted_word, std::uint32_t word);
  void send_link_notice(std::uint16_t subject, std::uint32_t value);
  void send_car_state(const LinkCarState& state, bool mirrored);

  // Queue A (flag clear) or queue B (car states: only the newest per car is handled).
  void dispatch_link_messages(bool car_states);

  void init_status_beacons();
  // Once per simulation tick: own status refreshed, entries aged, beacons applied and sent.
  void update_status_beacons(const LinkStatusRecord& own);

  std::uint32_t race_group = 0;
  std::uint32_t sender_code = 0;
  // The slot this cabinet names in its beacons (0 for a cabinet alone).
  std::uint8_t beacon_slot = 0;
  std::array<CabinetStatus, cabinet_table_size> cabinet_table{};
  LinkCounters counters{};
  // Cleared by the mode machine; the first start synchronisation afterwards resets the clock.
  std::uint8_t link_clock_synced = 0;

private:
  void transmit_into(LinkPort& receiver, const LinkBuffer& buffer);
  void send_beacon();
  void apply_beacon(const LinkBuffer& beacon);

  bool transport_enabled_ = false;
  bool receive_enabled_ = false;
  bool beacons_enabled_ = false;
  LinkPort* peer_ = nullptr;
  LinkMessageQueue queue_a_;
  LinkMessageQueue queue_b_;
  LinkMessageQueue beacon_ring_;
  std::array<LinkHandler, link_handler_count> handlers_{};
  std::array<std::uint32_t, cabinet_table_size> beacon_receipt_{};
  std::uint32_t last_beacon_at_ = 0;
  std::uint32_t previous_tick_at_ = 0;
  bool ticked_ = false;
};

// The game's link port; its cabinet table is the status of entries 0..7.
extern LinkPort link_port;

} // namespace tvl::cgm
