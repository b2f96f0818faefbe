// Reading dobs.rom into dynamic objects: records, token texts and the finishing
// of each dob.
#include "neov/dob_loader.hpp"

#include <spdlog/spdlog.h>

#include "assets/asset_loader.hpp"
#include "core/asset_store.hpp"
#include "audio/neov/sound_emitter.hpp"
#include "game/object_tree.hpp"
#include "game/road_data.hpp"
#include "neov/collision_world.hpp"
#include "neov/dob_actions.hpp"
#include "neov/dob_field_reader.hpp"
#include "neov/dob_scene.hpp"
#include "neov/dob_sounds.hpp"
#include "neov/dob_spawn.hpp"
#include "neov/dob_triggers.hpp"
#include "neov/read_ahead_files.hpp"
#include "neov/sound_zones.hpp"
#include "neov/world_objects.hpp"
#include "platform/frame_stalls.hpp"

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace tvl::neov {

namespace {

// Turns the bytes of a dobs.rom into live objects in stages. The record reader cuts the file into
// a name, a text and a transform, a token parser fills an instance from the text, and a last step
// spawns the model and links the instance to collision, motion and triggers. World and car dobs
// share the record walk and the motion tokens, and each has its own parser for the other tokens. A
// world dob's actions wait in a pending list until a when token or the finishing hands them over,
// so the order of tokens in a text matters.
constexpr double pi = std::numbers::pi;
constexpr std::size_t name_capacity = 256;
constexpr std::size_t text_capacity = 1024;
// Added to a sphere's radius before squaring, and the whole radius of a point or coin. A sphere of
// 10 gives (10 + 11.2) squared, 449.44.
constexpr float trigger_reach = 11.2f;
// The two world flag sets are gathered while the tokens are read and translated to object flags
// only in finish(). The alpha values below go to the spawn call as they are.
constexpr std::uint32_t frontface_flags = 0x2000000;
constexpr std::uint32_t lightpoint_flags = 0x4000090;
constexpr std::uint32_t alpha_front = 0x20000;
constexpr std::uint32_t alpha_back = 0x80000;

// Both views look into the record reader's own buffers, so a record holds good only until the next
// call of next(). Code that needs the name or text for longer has to copy it.
struct DobRecord {
  std::string_view name;
  std::string_view text;
  BoxTransform transform{};
};

// The file's records one by one. The name and text buffers start clear with the
// file and are not cleared between records: a record keeps what it does not
// overwrite of the one before (a shorter name its tail, an empty text its tokens).
class DobRecordReader {
public:
  explicit DobRecordReader(DobFieldReader& reader) : reader_(reader) {}

  // False at the end of the records.
  bool next(DobRecord& out) {
    for (;;) {
      if (reader_.at_end() || reader_.remaining() == 0) return false;
      // A name length of 0 is no record but a divider. The byte after it says whether more records
      // follow: 1 goes round the loop again, while another value or the end of the data finishes
      // the file.
      std::uint8_t name_length = 0;
      read(dob_field(dob_field_byte, &name_length));
      if (name_length != 0) {
        // The length is one byte, so at most 255 characters land in the 256-byte buffer. Its last
        // byte stays zero and the name always has an end.
        read(dob_field(dob_field_blob, name_.data(), name_length));
        std::uint16_t text_length = 0;
        read(dob_field(dob_field_u16, &text_length));
        // Refusing 1024 and above keeps the last byte of the text buffer zero, which the
        // string_view built from its pointer below relies on to find the end.
        if (text_length >= text_capacity)
          throw std::runtime_error(fmt::format("dob({}): text of {:d} bytes is longer than {:d}",
                                               std::string_view(name_.data()), text_length,
                                               text_capacity - 1));
        read(dob_field(dob_field_blob, text_.data(), text_length));
        read(dob_field(dob_field_blob, &out.transform, sizeof out.transform));
        // The view ends at the first zero byte, not at the length read. If "ABCDE" is followed by
        // a two-byte name "XY" without a zero, the second record is called "XYCDE".
        out.name = std::string_view(name_.data());
        out.text = std::string_view(text_.data());
        return true;
      }
      if (reader_.at_end()) return false;
      std::uint8_t more = 0;
      read(dob_field(dob_field_byte, &more));
      if (more != 1) return false;
    }
  }

private:
  void read(const DobFieldSpec& spec) { reader_.read_fields(&spec, &spec + 1); }

  DobFieldReader& reader_;
  std::array<char, name_capacity> name_{};
  std::array<char, text_capacity> text_{};
};

// The whole file from the newer game's asset folder; false when there is none.
bool read_dob_file(AssetStore& store, const std::string& name, std::vector<std::uint8_t>& out) {
  // Bytes already read ahead are used in place of the disk. A size above the number of bytes held
  // means that only part of the file is there, and it is refused rather than parsed up to the cut.
  if (const LoadedAssetFile* ahead = read_ahead_file(name)) {
    if (!ahead->found) return false;
    if (ahead->size > ahead->bytes.size())
      throw std::runtime_error(fmt::format("\"{}\" is longer than {} bytes", name, ahead->bytes.size()));
    out.assign(ahead->bytes.begin(), ahead->bytes.end());
    return true;
  }
  platform::note_file_read(name);
  std::filesystem::path path;
  store.asset_path(path, name, 2);
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) {
    // A missing file or folder is an ordinary answer and gives false. Other failures, such as a
    // folder that may not be searched, throw, so that they are not taken for a track without dobs.
    if (!ec || ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) return false;
    throw std::filesystem::filesystem_error("exists", path, ec);
  }
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) throw std::filesystem::filesystem_error("file_size", path, ec);
  out.resize(std::size_t(size));
  std::ifstream in(path, std::ios::binary);
  // This one test covers both a file that did not open and one that ended before the size asked
  // for.
  if (!in.read(reinterpret_cast<char*>(out.data()), std::streamsize(size)))
    throw std::runtime_error(fmt::format("Unable to read {}", path.string()));
  return true;
}

// Reads the folder's dobs.rom with read; false when there is none. Whatever the reading fails
// with names the file, to the log and to the player.
template <class Read>
bool read_dobs(AssetStore& store, std::string_view folder, Read&& read) {
  const std::string name = std::string(folder) + "/dobs.rom";
  return read_data_file(store, name, [&] {
    std::vector<std::uint8_t> file;
    if (!read_dob_file(store, name, file)) return false;
    // The vector dies when this lambda returns, so the callback must not keep the span.
    read(std::span<const std::uint8_t>(file));
    return true;
  });
}

// Both record readers call this first, so a bad transform is refused before an instance is taken
// or a model spawned. The limit is on the squared length: a row of length 0.000001 or less is
// refused.
void check_transform(const DobRecord& record) {
  const game::Matrix3& r = record.transform.rows;
  for (int row = 0; row < 3; ++row) {
    const float l2 =
        r[row * 3] * r[row * 3] + r[row * 3 + 1] * r[row * 3 + 1] + r[row * 3 + 2] * r[row * 3 + 2];
    // Also catches NaN: the object's orientation and box scale divide by these
    // lengths.
    if (!(l2 > 1e-12f) || !std::isfinite(l2))
      throw std::runtime_error(fmt::format("dob({}): zero-length transform row", record.name));
  }
  for (float p : {record.transform.position.x, record.transform.position.y, record.transform.position.z})
    if (!std::isfinite(p))
      throw std::runtime_error(fmt::format("dob({}): transform out of range", record.name));
}

// A pending action entry of the dob being read.
struct PendingAction {
  std::int16_t dob = 0;
  // Held in ticks; the delay token converts it from seconds.
  std::int32_t delay = 0;
  // The once and count tokens overwrite this. Only named triggers receive it: progress, lap and
  // timed events are handed over without a count.
  std::int16_t count = -1;
  std::uint8_t code = 0;
  std::int32_t parameter = 0;
};

// The clamp comes before the cast because converting a double outside the 32-bit range is
// undefined. A delay of 1e30 seconds becomes 2147483647 ticks.
std::int32_t seconds_to_ticks(double seconds) {
  const double ticks = std::trunc(seconds * dob_ticks_per_second);
  return std::int32_t(std::clamp(ticks, -2147483648.0, 2147483647.0));
}

// Fractions are cut toward zero, so "alpha 1.7" counts as 1 and -1.9 becomes -1.
std::int32_t to_int(double value) {
  return std::int32_t(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

// Clearing first removes what is left of a longer earlier name. A name over
// dob_trigger_name_length is cut, and an empty one leaves a zero first character, which finish()
// takes as no name.
void set_trigger_name(DobInstance& dob, std::string_view name) {
  std::memset(dob.trigger_name, 0, sizeof dob.trigger_name);
  // copy, not memcpy: the empty name at the end of a text has no characters at all.
  name.copy(dob.trigger_name, dob_trigger_name_length);
}

// The token reading shared by world and car dobs: the motion tokens.
class DobTextParser {
public:
  DobTextParser(DobInstance& dob, std::string_view record_name, std::string_view text)
      : dob_(dob), name_(record_name), tokens_(text) {}

  // Reads a motion token's arguments; false when the token is not a motion
  // token.
  bool motion_token(std::string_view token) {
    if (token == "spinx" || token == "spiny" || token == "spinz") {
      dob_.motion = dob_spin_motion;
      // The file's y and z change places here: x is axis 0, z is 1 and y is 2. The follow tokens
      // and the box sizes and offsets use the same swap.
      dob_.spin_axis = token == "spinx" ? 0 : token == "spinz" ? 1 : 2;
      // These values stand when no number follows the token: one turn a second, in passes of one
      // full turn.
      set_defaults(2.0 * pi / dob_ticks_per_second, 2.0 * pi, 100000);
      read_profile(spin_units(), true);
      return true;
    }
    if (token == "followx" || token == "followy" || token == "followz" || token == "follow-z") {
      dob_.motion = dob_follow_motion;
      // Here follow-z is the same as followz. Only the car parser turns its direction round
      // afterwards, so in a world dob the two do not differ.
      dob_.follow_axis = token == "followx" ? 0 : token == "followy" ? 2 : 1;
      set_defaults(0.0012, 1800.0, 1499999);
      read_profile(follow_units(), false);
      return true;
    }
    if (token == "flipbook") {
      dob_.motion = step_dob_flipbook;
      double rate = 0.0;
      tokens_.any_number(rate);
      // The rate is in frames a second and its sign only chooses looping: -10 plays at the pace of
      // 10 but does not loop. A rate above the ticks in a second would give a frame of 0 ticks and
      // is refused below, as is 0 itself.
      const double ticks = std::trunc(dob_ticks_per_second / std::fabs(rate));
      if (rate == 0.0 || !(ticks >= 1.0 && ticks <= 2147483647.0))
        throw std::runtime_error(fmt::format("dob({}): invalid flipbook rate: {:f}", name_, rate));
      dob_.flipbook.ticks_per_frame = std::int32_t(ticks);
      dob_.flipbook.loop = rate >= 0.0 ? 1 : 0;
      flipbook_ = true;
      return true;
    }
    return false;
  }

  // The whole profile is reset, so a second motion token in one text starts afresh and keeps
  // nothing of the first one's segments or acceleration.
  void set_defaults(double speed, double distance, std::int32_t pass_ticks) {
    DobMotion& m = dob_.profile;
    m = DobMotion{};
    m.speed = float(speed);
    m.distance = float(distance);
    m.pass_ticks = pass_ticks;
    dob_.last_angle = 0.0f;
  }

  // Speed, distance and acceleration are read in that order, and the first one missing ends the
  // list. "spinx 90" keeps the default distance of a full turn, so a pass takes 4 seconds; "spinx
  // 90 180" does half a turn in 2.
  void read_profile(const DobMotionUnits& units, bool spin) {
    double speed = 0.0, distance = 0.0, acceleration = 0.0;
    if (!tokens_.number(speed)) return;
    const DobMotion defaults = dob_.profile;
    const bool has_distance = tokens_.number(distance);
    const bool has_acceleration = has_distance && tokens_.number(acceleration);
    // The default distance is already in radians or feet, so only a distance from the text is
    // multiplied by the unit.
    const double d = has_distance ? distance * units.distance : double(defaults.distance);
    if (has_distance && !(distance > 0.0))
      throw std::runtime_error(fmt::format("dob({}): invalid distance: {:f}", name_, distance));
    // An acceleration of 0 would divide by zero in the profile.
    if (has_acceleration && !(acceleration > 0.0))
      throw std::runtime_error(fmt::format("dob({}): invalid acceleration: {:f}", name_, acceleration));
    // An acceleration of 0 picks the constant-speed branch of build(). With one given, build() may
    // lower the speed: "followx 60 100 20" asks for 88 feet a second, but the square root of 29.33
    // times 100 caps it at about 54.2.
    dob_.profile.build(speed * units.speed_per_tick, d,
                       has_acceleration ? acceleration * units.acceleration_per_tick2 : 0.0);
    // A backward pass begins at its far end and counts down, so the last angle has to start at the
    // full distance to match the first value advance() gives.
    if (spin && speed < 0.0) dob_.last_angle = dob_.profile.distance;
  }

  DobInstance& dob_;
  std::string_view name_;
  // One read position serves this class and the derived parsers. A number taken by a motion token
  // is gone for the token loop, and one that is put back comes up there as the next keyword.
  DobTokenReader tokens_;
  bool flipbook_ = false;
};

// One world dob's reading and finishing.
class WorldDobParser : public DobTextParser {
public:
  WorldDobParser(DobInstance& dob, const DobRecord& record, std::int32_t& coin_number,
                 std::int32_t& anonymous)
      : DobTextParser(dob, record.name, record.text),
        record_(record),
        coin_number_(coin_number),
        anonymous_(anonymous) {}

  void read_tokens() {
    for (std::string_view token = tokens_.next(); !token.empty(); token = tokens_.next()) {
      if (!world_token(token)) throw std::runtime_error(fmt::format("Unknown dob token: {}", token));
    }
  }

  void finish();

private:
  // The first action after a hand-over starts a new list, so "start when a stop when b" makes two
  // separate groups. The list holds five entries, and a further action is ignored.
  void add_action(std::uint8_t code, std::int16_t count = -1, std::int32_t parameter = 0) {
    if (attached_) {
      pending_count_ = 0;
      attached_ = false;
    }
    if (pending_count_ == pending_.size()) return;
    pending_[pending_count_++] = {dob_.index(), 0, count, code, parameter};
  }
  // Null once the entries are handed over, so delay, once and count work only between an action
  // and its when, and only on the latest action.
  PendingAction* last_pending() {
    return pending_count_ > 0 && !attached_ ? &pending_[pending_count_ - 1] : nullptr;
  }

  // A size converted without the number test: nothing at the end of the text; 0
  // (also a word) is not taken and its token is read as the next keyword.
  enum class Size { none, zero, value };
  Size size(float& out) {
    const std::string_view token = tokens_.next();
    if (token.empty()) return Size::none;
    // The number is stored before it is tested, so the caller's variable becomes 0 even when the
    // token is put back.
    out = float(dob_number(token));
    if (out != 0.0f) return Size::value;
    tokens_.put_back(token);
    return Size::zero;
  }
  // The order in the text is x, z, y: offsets 1 2 3 give x 1, z 2 and y 3. The first token that is
  // not a number stops the reading and leaves the remaining offsets alone.
  void offsets() {
    double v = 0.0;
    if (tokens_.number(v))
      dob_.box.offset.x = float(v);
    else
      return;
    if (tokens_.number(v))
      dob_.box.offset.z = float(v);
    else
      return;
    if (tokens_.number(v)) dob_.box.offset.y = float(v);
  }
  // Called when the text sets its own trigger radius, so that finish() replaces neither the half
  // extents nor the radius.
  void model_flags_off() { use_model_bounds_ = radius_from_model_ = false; }
  bool has_profile() const { return dob_.motion == dob_spin_motion || dob_.motion == dob_follow_motion; }
  bool world_token(std::string_view token);
  void when();
  void hand_to_named(std::string_view name, std::int32_t mode) {
    for (std::size_t i = 0; i < pending_count_; ++i) {
      const PendingAction& a = pending_[i];
      add_named_trigger_action(name, a.delay, a.count, mode, a.code, std::uint16_t(a.dob), &a.parameter);
    }
  }

  const DobRecord& record_;
  // Both counters belong to read_world_dobs and are held by reference, so coin numbers and made-up
  // names run on from one record to the next.
  std::int32_t& coin_number_;
  std::int32_t& anonymous_;
  std::array<PendingAction, 5> pending_{};
  std::size_t pending_count_ = 0;
  // True once the entries are handed to a trigger or dropped. They stay in the array, and this
  // flag alone keeps finish() from handing them over again.
  bool attached_ = false;
  std::uint32_t world_flags_ = 0;
  std::uint32_t spawn_flags_ = 0;
  bool use_model_bounds_ = true;
  bool radius_from_model_ = true;
  bool hide_ = false;
  bool soundbox_ = false;
  bool coin_ = false;
};

bool WorldDobParser::world_token(std::string_view token) {
  double v = 0.0;
  if (motion_token(token)) return true;
  if (token == "segment") {
    double count = 1.0, pause = 1.0;
    // Works only after the motion token it divides, though its numbers are consumed either way.
    // "spinx 90 segment 4 2" makes four quarter turns of one second, each followed by a two-second
    // pause.
    const bool has_count = tokens_.number(count);
    if (has_count) tokens_.number(pause);
    if (has_profile()) dob_.profile.split(to_int(count), pause);
  } else if (token == "parent") {
    tokens_.next();
  } else if (token == "soundsphere") {
    const std::string_view sound = tokens_.next();
    double far = 500.0, doppler = 0.2, volume = 1.0;
    if (tokens_.number(far) && tokens_.number(doppler)) tokens_.number(volume);
    const int index = dob_sound_index(sound);
    if (index >= 0) {
      const float far_f = float(far);
      // A far distance under 25 is halved for the argument before it: 20 gives 10, while 500 gives
      // 25. The emitter gets the dob's address, so the instance must stay in place while the
      // emitter uses it.
      add_sound_emitter(emitter_continuous, float(doppler), float(volume),
                        std::uint32_t(dob_sound_call(index)), 64, far_f < 25.0f ? far_f / 2.0f : 25.0f, far_f,
                        &dob_, dob_sound_position);
    }
  } else if (token == "soundbox") {
    soundbox_ = hide_ = true;
  } else if (token == "soundend") {
    const int index = dob_sound_index(tokens_.next());
    if (index >= 0) dob_.end_sound = dob_sound_call(index);
  } else if (token == "frontface") {
    world_flags_ |= frontface_flags;
  } else if (token == "lightpoint") {
    world_flags_ |= lightpoint_flags;
  } else if (token == "alpha") {
    if (tokens_.number(v)) {
      if (to_int(v) == 1)
        spawn_flags_ = alpha_front;
      else if (to_int(v) == 0)
        spawn_flags_ = alpha_back;
    }
  } else if (token == "collision") {
    dob_.collision = tokens_.number(v) ? to_int(v) : 2;
  } else if (token == "hide") {
    hide_ = true;
  } else if (token == "blink" || token == "knockdown") {
  } else if (token == "box") {
    dob_.trigger_shape = dob_trigger_box;
    game::Vec3& h = dob_.box.half_extents;
    float a = 0.0f, b = 0.0f, c = 0.0f;
    // One size fills all three half extents, then the second replaces z and the third y: "box 4 6
    // 2" gives x 4, y 2, z 6. With no first size, as in "box hide", use_model_bounds_ stays on and
    // finish() measures the model.
    const Size first = size(a);
    if (first != Size::none) h = {a, a, a};
    if (first == Size::value) {
      use_model_bounds_ = false;
      const Size second = size(b);
      if (second != Size::none) h.z = b;
      if (second == Size::value) {
        const Size third = size(c);
        if (third != Size::none) h.y = c;
        if (third == Size::value) offsets();
      }
    }
  } else if (token == "sphere") {
    dob_.trigger_shape = dob_trigger_sphere;
    float r = 0.0f;
    if (size(r) == Size::value) {
      dob_.trigger_radius_squared = (r + trigger_reach) * (r + trigger_reach);
      model_flags_off();
    }
  } else if (token == "point") {
    dob_.trigger_shape = dob_trigger_point;
    dob_.trigger_radius_squared = trigger_reach * trigger_reach;
    model_flags_off();
    offsets();
  } else if (token == "toggle" || token == "start" || token == "stop") {
    add_action(token == "toggle" ? dob_toggle : token == "start" ? dob_start : dob_stop);
    // Instances start out running. A dob that waits for an action has to be stopped here, or it
    // would move before its trigger fires.
    dob_.running = 0;
  } else if (token == "open" || token == "close") {
    add_action(token == "open" ? dob_open : dob_close);
    dob_.running = 0;
    dob_.once = 1;
  } else if (token == "bounce") {
    float s = 1.5f;
    // size() has overwritten s with 0 if a keyword or nothing usable followed, so the default is
    // put back.
    if (size(s) != Size::value) s = 1.5f;
    // An earlier motion wins: after "spinx", a bounce adds its action and trigger kind but the dob
    // goes on spinning.
    if (!dob_.motion) {
      dob_.motion = step_dob_bounce;
      dob_.running = 0;
    }
    dob_.trigger_kind = dob_trigger_bounce;
    // The strength travels as a whole number of thousandths, raised by 1000 first: 1.5 becomes
    // 1001500.
    add_action(dob_bounce, 1, to_int((double(s) + 1000.0) * 1000.0));
  } else if (token == "sound") {
    const int index = dob_sound_index(tokens_.next());
    if (index >= 0) add_action(dob_sound, 1, index);
  } else if (token == "coin") {
    dob_.motion = dob_spin_motion;
    dob_.spin_axis = 1;
    set_defaults(4.0 * pi / dob_ticks_per_second, 2.0 * pi, 50000);
    dob_.trigger_shape = dob_trigger_point;
    dob_.trigger_radius_squared = trigger_reach * trigger_reach;
    dob_.box.half_extents = {6.0f, 6.0f, 6.0f};
    // An alpha token before the coin keeps its choice; the front value is only the default.
    if (spawn_flags_ == 0) spawn_flags_ = alpha_front;
    dob_.trigger_kind = dob_trigger_progress;
    add_action(dob_coin, 1, coin_number_++);
    coin_ = true;
    model_flags_off();
  } else if (token == "delay") {
    if (tokens_.any_number(v))
      if (PendingAction* a = last_pending()) a->delay = seconds_to_ticks(v);
  } else if (token == "once") {
    if (PendingAction* a = last_pending()) a->count = 1;
  } else if (token == "count") {
    if (tokens_.any_number(v))
      if (PendingAction* a = last_pending()) a->count = std::int16_t(std::clamp(to_int(v), -32768, 32767));
  } else if (token == "name") {
    set_trigger_name(dob_, tokens_.next());
  } else if (token == "when") {
    when();
  } else {
    return false;
  }
  return true;
}

void WorldDobParser::when() {
  // A when with no fresh action before it means start. "toggle when a when b" toggles the dob at a
  // and starts it at b.
  if (pending_count_ == 0 || attached_) {
    add_action(dob_start);
    dob_.running = 0;
  }
  // The text ending here (or after the words below) drops the entries.
  const auto drop = [this] { attached_ = true; };
  const std::string_view token = tokens_.next();
  if (token.empty()) return drop();
  if (token == "progress") {
    double fraction = 0.0;
    if (!tokens_.any_number(fraction)) return drop();
    dob_.trigger_kind = dob_trigger_progress;
    for (std::size_t i = 0; i < pending_count_; ++i) {
      const PendingAction& a = pending_[i];
      add_distance_event(float(fraction), a.delay, a.code, std::uint16_t(a.dob), a.parameter);
    }
  } else if (token == "finishswap" || token == "lastlap" || token == "oddlap" || token == "evenlap") {
    SceneEvent*& list = token == "finishswap" ? finish_swap_triggers
                        : token == "lastlap"  ? last_lap_triggers
                        : token == "oddlap"   ? odd_lap_triggers
                                              : even_lap_triggers;
    for (std::size_t i = 0; i < pending_count_; ++i) {
      const PendingAction& a = pending_[i];
      add_scene_event(list, a.delay, a.code, std::uint16_t(a.dob), a.parameter);
    }
  } else if (is_number_start(token) && dob_number(token) > 0.0) {
    // The time after when is the whole delay; the entries' own delay and count are not passed on.
    // Only a number above 0 comes here, so "when 0" goes to the last branch and names a trigger
    // "0".
    const std::int32_t delay = seconds_to_ticks(dob_number(token));
    for (std::size_t i = 0; i < pending_count_; ++i) {
      const PendingAction& a = pending_[i];
      schedule_scene_event(delay, 0, uncounted_scene_event, a.code, std::uint16_t(a.dob), &a.parameter);
    }
  } else if (token == "enter" || token == "exit" || token == "inside") {
    const std::string_view name = tokens_.next();
    if (name.empty()) return drop();
    hand_to_named(name, token == "enter"  ? trigger_on_enter
                        : token == "exit" ? trigger_on_exit
                                          : trigger_while_inside);
  } else {
    hand_to_named(token, trigger_on_enter);
  }
  attached_ = true;
}

void WorldDobParser::finish() {
  // Actions that no when has claimed make the dob its own trigger. Without a name token it gets
  // AnOnYmOuS_0, AnOnYmOuS_1 and so on, and entering it fires the actions.
  if (pending_count_ > 0 && !attached_) {
    if (dob_.trigger_name[0] == 0) set_trigger_name(dob_, fmt::format("AnOnYmOuS_{:d}", anonymous_++));
    hand_to_named(dob_.trigger_name, trigger_on_enter);
    attached_ = true;
  }

  std::int32_t node = -1;
  // A hidden dob with its own size needs no model and is not spawned. One that takes its size from
  // the model is spawned all the same, because the bounds are measured there, and is hidden at the
  // end.
  if (!(hide_ && !use_model_bounds_)) {
    std::uint32_t flags = spawn_flags_;
    if (flags == 0 && dob_.motion == step_dob_bounce) flags = 0x800;
    node = spawn_dob_objects(record_.name, record_.transform, flipbook_ ? &dob_.flipbook : nullptr, -1, flags,
                             0);
    dob_.object = node;
    if (!coin_ && !hide_) ++visible_dob_count;
  }

  if (node >= 0) {
    const game::ObjectNode& object = game::object_tree.node(node);
    const auto& m = object.matrix;
    // From here the box follows the spawned node's matrix instead of the record's transform. If
    // nothing was spawned, the placing from the file stays.
    dob_.box.axes = {game::Vec3{m[0], m[1], m[2]}, game::Vec3{m[4], m[5], m[6]},
                     game::Vec3{m[8], m[9], m[10]}};
    dob_.box.centre = {m[12], m[13], m[14]};
    const bool scaled = object.flags & game::node_scaled;
    const game::Vec3 scale{object.scale[0], object.scale[1], object.scale[2]};
    if (scaled) {
      dob_.box.set_scale(scale);
      dob_.box.flags |= BoxVolume::scale_not_applied;
    }
    if (use_model_bounds_) {
      // A flipbook's model is looked up on its first frame's object, not on the node that was
      // spawned for the dob.
      const std::int32_t model_node = flipbook_ && dob_.flipbook.first ? dob_.flipbook.first->object : node;
      game::Vec3 lo{}, hi{};
      model_bounds(game::object_tree.node(model_node).model, lo, hi);
      // Bounds from -1 to 3 give a half extent of 2 and an offset of 1; a scale of 2 makes them 4
      // and 2.
      game::Vec3 half = (hi - lo) * 0.5f;
      game::Vec3 offset = lo + half;
      if (scaled) {
        half = {half.x * scale.x, half.y * scale.y, half.z * scale.z};
        offset = {offset.x * scale.x, offset.y * scale.y, offset.z * scale.z};
      }
      dob_.box.half_extents = half;
      dob_.box.offset = offset;
    }
  }

  RoadBlock* block = game::find_road_block(record_.name);
  // A dob with a trigger name, its own or a made-up one, is not registered for collision, even if
  // it has a road block or a collision token.
  if ((block || dob_.collision != 0) && dob_.trigger_name[0] == 0) {
    if (dob_.motion) {
      if (dob_.collision == 0) dob_.collision = 1;
      if (dob_.motion == dob_spin_motion) dob_.box.flags &= ~BoxVolume::identity_axes;
      moving_collision_dobs.push_front(dob_);
      // The update comes before the registration, so that the collision world first meets the dob
      // at its starting pose.
      dob_.update();
      register_collision_object(nullptr, &dob_, dob_collision_filter, block,
                                block ? road_surface_query : nullptr, &dob_, dob_surface_velocity);
    } else {
      BoxVolume converted;
      dob_.box.convert(converted, BoxVolume::car_convention);
      register_collision_object(&converted, nullptr, nullptr, block, block ? road_surface_query : nullptr,
                                nullptr, nullptr);
    }
  } else if (!block && dob_.collision == 0 && dob_.motion) {
    animated_dobs.push_front(dob_);
    dob_.update();
  }

  // Half extents of 3, 4 and 0 have length 5, so the radius is 16.2, or 26.2 with collision. This
  // must follow the steps above, which settle the extents and may raise collision from 0 to 1.
  if (radius_from_model_) {
    const game::Vec3 h = dob_.box.half_extents;
    const float r = std::sqrt(game::dot(h, h)) + trigger_reach + (dob_.collision != 0 ? 10.0f : 0.0f);
    dob_.trigger_radius_squared = r * r;
  }
  if (node >= 0) {
    std::uint32_t& flags = game::object_tree.node(node).flags;
    if (hide_) flags |= 0x100;
    if (world_flags_ != 0) flags |= object_flags_of_world_flags(world_flags_);
  }
  // Left to the end because the box's axes, scale and extents are settled only by now.
  if (soundbox_) add_sound_zone(dob_.box);
}

void read_world_record(const DobRecord& record, std::int32_t& coin_number, std::int32_t& anonymous) {
  check_transform(record);
  BoxVolume box;
  box.init(&record.transform, BoxVolume::file_convention);
  box.to_convention0();
  // A record without text is plain scenery: it is spawned, and registered if it has a road block,
  // without using up an instance.
  if (record.text.empty()) {
    spawn_dob_objects(record.name, record.transform, nullptr, -1, 0, 0);
    if (RoadBlock* block = game::find_road_block(record.name)) {
      BoxVolume converted;
      box.convert(converted, BoxVolume::car_convention);
      register_collision_object(&converted, nullptr, nullptr, block, road_surface_query, nullptr, nullptr);
    }
    return;
  }
  DobInstance* dob = DobInstance::acquire();
  // With no instance left, the record is skipped without an error and the reading goes on.
  if (!dob) return;
  dob->running = 1;
  dob->end_sound = no_dob_sound;
  dob->box = box;
  WorldDobParser parser(*dob, record, coin_number, anonymous);
  parser.read_tokens();
  parser.finish();
}

// Reads the version and hands each record to `read`; the reader goes back to
// its pool on every path.
template <typename ReadRecord>
void read_dob_records(std::span<const std::uint8_t> file, ReadRecord&& read) {
  DobFieldReaderLease reader(DobFieldReader::acquire(file.data(), file.size()));
  if (!reader) throw std::runtime_error("Dob file readers are all in use");
  std::uint8_t version = 0;
  const DobFieldSpec spec = dob_field(dob_field_byte, &version);
  reader->read_fields(&spec, &spec + 1);
  // Another version loads nothing and raises no error.
  if (version != 1) return;
  DobRecordReader records(*reader);
  DobRecord record;
  while (records.next(record)) read(record);
}

} // namespace

void read_world_dobs(std::span<const std::uint8_t> file) {
  // Both counts start at 0 for each file. The scene conditions are bound once, after the last
  // record, and not at all if a record throws.
  std::int32_t coin_number = 0, anonymous = 0;
  read_dob_records(file, [&](const DobRecord& record) { read_world_record(record, coin_number, anonymous); });
  bind_scene_conditions();
}

void load_world_dobs(AssetStore& store, std::string_view folder) {
  if (read_dobs(store, folder, [](std::span<const std::uint8_t> file) { read_world_dobs(file); })) return;
  // The track goes on without them, but an extracted track always has the file: say which.
  spdlog::warn("Assets: \"{}/dobs.rom\" is missing; the track runs without its moving objects", folder);
}

namespace {

// Knows fewer tokens than the world parser and acts on none of them itself: the choices stay in
// the public fields until read_car_record spawns the model.
class CarDobParser : public DobTextParser {
public:
  using DobTextParser::DobTextParser;

  void read_tokens() {
    bool any = false;
    for (std::string_view token = tokens_.next(); !token.empty(); token = tokens_.next()) {
      any = true;
      if (motion_token(token)) {
        if (token == "follow-z") {
          // Turns an outward start into the matching backward one, so the part begins at its far
          // end. A negative speed already starts backward and is left as it is.
          if (dob_.profile.state == DobMotion::forward) dob_.profile.state = DobMotion::backward;
          if (dob_.profile.state == DobMotion::accelerate_out)
            dob_.profile.state = DobMotion::accelerate_back;
        }
        continue;
      }
      double v = 0.0;
      if (token == "parent") {
        tokens_.next();
      } else if (token == "alpha") {
        if (tokens_.number(v)) {
          const std::int32_t n = to_int(v);
          if (n == 2) {
            spawn_flags = 0x80080;
            depth_bias = depth_bias_word(-1.0f);
          } else if (n == 1) {
            spawn_flags = 0x20000;
          } else if (n == 0) {
            spawn_flags = 0x80000;
          }
        }
        // Added whatever number follows, so "alpha 1" ends as 0x8020000. An alpha without a number
        // gives 0x8080000, the same as a text with no tokens.
        spawn_flags |= 0x8000000;
      } else if (token == "reflect") {
        if (tokens_.number(v) && v != 0.0) reflect = true;
      } else if (token == "view2") {
        view2 = true;
      } else if (token == "rocketflame") {
        rocket = true;
      } else {
        throw std::runtime_error(fmt::format("DOB: Unknown car dob token: {}", token));
      }
    }
    if (!any) spawn_flags = 0x8080000;
  }

  std::uint32_t spawn_flags = 0x80000;
  std::uint64_t depth_bias = 0;
  bool reflect = false;
  bool view2 = false;
  bool rocket = false;
};

void read_car_record(const DobRecord& record, std::int32_t parent, std::int32_t car) {
  check_transform(record);
  if (record.text.empty()) {
    const std::int32_t node = spawn_dob_objects(record.name, record.transform, nullptr, parent, 0, 0);
    // A part without text always gets the body marker; one with text gets it only through a
    // reflect token that is not 0.
    if (node >= 0) game::object_tree.node(node).marker = game::car_body_marker;
    return;
  }
  DobInstance* dob = DobInstance::acquire();
  if (!dob) return;
  dob->running = 1;
  dob->end_sound = no_dob_sound;
  CarDobParser parser(*dob, record.name, record.text);
  parser.read_tokens();
  // Spawning waits until the tokens are read, since the flags, the depth bias and the flipbook all
  // come from them.
  const std::int32_t node =
      spawn_dob_objects(record.name, record.transform, parser.flipbook_ ? &dob->flipbook : nullptr, parent,
                        parser.spawn_flags, parser.depth_bias);
  if (node < 0) return;
  dob->object = node;
  game::ObjectNode& object = game::object_tree.node(node);
  if (parser.reflect) object.marker = game::car_body_marker;
  const auto& m = object.matrix;
  dob->box.axes = {game::Vec3{m[0], m[1], m[2]}, game::Vec3{m[4], m[5], m[6]}, game::Vec3{m[8], m[9], m[10]}};
  dob->box.centre = {m[12], m[13], m[14]};
  const std::size_t slot = std::size_t(car);
  // Only parts with a motion join a list, and view2 chooses which of the car's two lists.
  if (dob->motion) {
    (parser.view2 ? car_view2_dobs : car_dobs)[slot].push_front(*dob);
    dob->update();
  }
  // Either the model name or the token makes a rocket. The children are marked as scaled, and a
  // later rocket for the same car replaces the one kept here.
  if (record.name == "ROCKET" || parser.rocket) {
    for (std::int32_t child = game::object_tree.first_child(node); child >= 0;
         child = game::object_tree.next_sibling(child))
      game::object_tree.node(child).flags |= game::node_scaled;
    car_rocket_dob[slot] = dob;
  }
}

} // namespace

void read_car_dobs(std::span<const std::uint8_t> file, std::int32_t parent, std::int32_t car) {
  // Checked before a record is read, because the index is later used on the per-car lists without
  // another test.
  if (car < 0 || std::size_t(car) >= car_dobs.size())
    throw std::runtime_error(fmt::format("DOB: car index {:d} out of range", car));
  read_dob_records(file, [&](const DobRecord& record) { read_car_record(record, parent, car); });
}

// The result is ignored, so a car without a dobs.rom loads in silence, where a track logs a
// warning.
void load_car_dobs(AssetStore& store, std::string_view folder, std::int32_t parent, std::int32_t car) {
  read_dobs(store, folder, [&](std::span<const std::uint8_t> file) { read_car_dobs(file, parent, car); });
}

} // namespace tvl::neov
