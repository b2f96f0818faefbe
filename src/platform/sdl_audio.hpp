// Audio output in the shape the program uses: one playback device shared by several streams,
// each stream converting its own format to the device's and mixed into the device's output.
// SDL2 offers a device with one callback and stand-alone conversion streams; this layer binds
// the two. Producers convert on their own threads; the device callback only reads what they
// queued, so it never waits on them.
#pragma once

#include <SDL.h>
#include <cstdint>
#include <string>

namespace tvl::platform {

using AudioDeviceId = std::uint32_t;

// Opens the default playback device in its preferred sample rate and channel count, mixing in
// 32-bit float. Returns 0 on failure (SDL_GetError tells why). When SDL reports the device's
// output gone, the device is opened again on the default output under the same id and its bound
// streams play on there.
AudioDeviceId open_default_playback_device();
// The device's format (format, channels, freq) and its buffer size in sample frames.
bool get_audio_device_format(AudioDeviceId device, SDL_AudioSpec* spec, int* buffer_frames);
// The SDL device the device plays on now (another one after a move), 0 for an unknown id.
std::uint32_t current_sdl_audio_device(AudioDeviceId device);
// The device's name, or an empty text.
std::string get_audio_device_name(AudioDeviceId device);
// Closes the device; streams still bound to it are unbound.
void close_audio_device(AudioDeviceId device);
// A paused device plays silence and runs no mix.
void pause_audio_device(AudioDeviceId device, bool paused);
// Mixes the bound streams into out (samples floats in the device's layout) as the device's
// callback does; for a paused device, which runs no callback of its own.
void mix_audio_device(AudioDeviceId device, float* out, int samples);

struct AudioStream;

// A stream from src to dst (only format, channels and freq are read); null on failure.
AudioStream* create_audio_stream(const SDL_AudioSpec& src, const SDL_AudioSpec& dst);
// Binds the stream to the device: from then on the device plays what is put into it.
bool bind_audio_stream(AudioDeviceId device, AudioStream* stream);
void unbind_audio_stream(AudioStream* stream);
// Queues bytes in the stream's source format. Converted audio beyond half a second queued is
// dropped rather than letting the latency grow.
bool put_audio_stream_data(AudioStream* stream, const void* data, int bytes);
// Drops everything queued.
bool clear_audio_stream(AudioStream* stream);
// Changes the source and/or destination format (null keeps one); queued data is dropped.
bool set_audio_stream_format(AudioStream* stream, const SDL_AudioSpec* src, const SDL_AudioSpec* dst);
// The stream's source and destination formats (null skips one).
bool get_audio_stream_format(AudioStream* stream, SDL_AudioSpec* src, SDL_AudioSpec* dst);
// Bytes queued and not yet played, in the destination format.
int get_audio_stream_queued(AudioStream* stream);
// Unbinds and frees the stream.
void destroy_audio_stream(AudioStream* stream);

// The event type SDL3 gives a device's format change (which: the device's id). SDL2 has none:
// this layer sends it when a device whose output went away moves to the default output and
// that plays another format.
inline constexpr std::uint32_t audio_device_format_changed_event = 0x1102;

} // namespace tvl::platform
