/*
 * Reads the length of sound files and uses it to act out playback without making a sound. Play
 * looks up the clip's length, adds a voice and returns its index as the id; Advance then takes
 * frame time off the one-shot voices until they run out. Voices are marked as stopped but not
 * removed, so an id stays valid for the life of the device.
 */
#include "engine/audio/Audio.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace engine {

// Walks the chunks of the file, each a 4-byte name and a 4-byte size, until it meets the data
// chunk. The length is that chunk's size divided by the byte rate from the format chunk, which
// must therefore come first.
std::optional<Micros> WavDuration(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    char riff[12];
    if (!in.read(riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return std::nullopt;
    uint32_t byteRate = 0;
    char head[8];
    while (in.read(head, 8)) {
        uint32_t size = 0;
        std::memcpy(&size, head + 4, 4);  // little-endian on every machine we ship for
        if (std::memcmp(head, "fmt ", 4) == 0 && size >= 16) {
            char fmt[16];
            if (!in.read(fmt, 16)) return std::nullopt;
            std::memcpy(&byteRate, fmt + 8, 4);
            // Chunks are padded to an even length, and 16 bytes are already read: a size of 18
            // skips 2 more, and a size of 17 also skips 2.
            in.seekg(size - 16 + (size & 1), std::ios::cur);
        } else if (std::memcmp(head, "data", 4) == 0) {
            if (byteRate == 0) return std::nullopt;
            // 88200 bytes at 88200 bytes per second give 1000000, one second in microseconds.
            return static_cast<Micros>(static_cast<double>(size) * 1e6 / byteRate);
        } else {
            in.seekg(size + (size & 1), std::ios::cur);
        }
    }
    return std::nullopt;
}

std::optional<Micros> OggVorbisDuration(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened leaves this empty and fails the size check below.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u8 = [&](size_t at) { return static_cast<uint64_t>(static_cast<unsigned char>(bytes[at])); };
    // Reads a little-endian number from its highest byte down: 44 AC 00 00 gives 0xAC44, which is
    // 44100.
    auto le = [&](size_t at, size_t count) {
        uint64_t value = 0;
        for (size_t i = count; i-- > 0;) value = (value << 8) | u8(at + i);
        return value;
    };
    // The first page holds the identification header alone: 27 bytes of page, its segment table, then
    // "\x01vorbis", the version (4 bytes), the channels (1) and the rate (4).
    if (bytes.size() < 28 || bytes.compare(0, 4, "OggS") != 0) return std::nullopt;
    // Byte 26 is the number of entries in the segment table, one byte each, so with one entry the
    // packet starts at 28.
    size_t packet = 27 + u8(26);
    if (bytes.size() < packet + 16 || bytes.compare(packet, 7, "\x01vorbis") != 0) return std::nullopt;
    uint64_t rate = le(packet + 12, 4);
    // The last page: the one that ends the stream (version 0, end-of-stream flag), not "OggS" inside the sound.
    size_t last = bytes.rfind("OggS");
    // Steps back over each "OggS" that is not a whole closing page. The test for last > 0 keeps
    // last - 1 from wrapping, and because the loop can stop at 0 without a match, the flag is
    // tested again below.
    while (last != std::string::npos && last > 0 &&
           (last + 27 > bytes.size() || bytes[last + 4] != 0 || (u8(last + 5) & 0x04) == 0))
        last = bytes.rfind("OggS", last - 1);
    if (rate == 0 || last == std::string::npos || last + 27 > bytes.size() || (u8(last + 5) & 0x04) == 0)
        return std::nullopt;                                 // a stream cut short has no end to count to
    uint64_t samples = le(last + 6, 8);                      // the granule position: samples decoded by the page's end
    if (samples > (uint64_t{1} << 40)) return std::nullopt;  // -1 (no packet ends on the page) or nonsense
    // 220500 samples at a rate of 44100 give 5000000 microseconds.
    return static_cast<Micros>(static_cast<double>(samples) * 1e6 / static_cast<double>(rate));
}

std::optional<Micros> SoundDuration(const std::string& file) {
    if (auto wav = WavDuration(file)) return wav;
    return OggVorbisDuration(file);
}

VoiceId RecordingAudio::Play(const SoundClip& clip, float volume, bool loop) {
    auto known = lengths_.find(clip.file);
    // The one-second fallback is stored too, so an unreadable file is not opened again at each
    // play.
    if (known == lengths_.end()) known = lengths_.emplace(clip.file, SoundDuration(clip.file).value_or(1000000)).first;
    voices_.push_back({clip.name, true, loop, volume, known->second});
    VoiceId id = static_cast<VoiceId>(voices_.size() - 1);
    // Looping voices stay out of running_, so Advance does not count them down and they play until
    // Stop.
    if (!loop) running_.push_back(id);
    history_.push_back({clip.name, volume, loop, id});
    return id;
}

void RecordingAudio::Advance(Micros elapsed) {
    if (paused_) return;
    // A voice ended by Stop leaves running_ here, at the next step that is not paused. With 20000
    // left and steps of 16667, a voice has 3333 left after the first and ends in the second.
    std::erase_if(running_, [&](VoiceId id) {
        Voice& v = voices_[static_cast<size_t>(id)];
        if (v.playing) v.left -= elapsed;
        if (v.left <= 0) v.playing = false;
        return !v.playing;
    });
}

// The range check lets callers pass -1 for no voice, as AudioSource does before its first Play.
void RecordingAudio::Stop(VoiceId voice) {
    if (voice >= 0 && voice < static_cast<VoiceId>(voices_.size())) voices_[voice].playing = false;
}

void RecordingAudio::SetVolume(VoiceId voice, float volume) {
    if (voice >= 0 && voice < static_cast<VoiceId>(voices_.size())) voices_[voice].volume = volume;
}

bool RecordingAudio::IsPlaying(VoiceId voice) const {
    return voice >= 0 && voice < static_cast<VoiceId>(voices_.size()) && voices_[voice].playing;
}

float RecordingAudio::VolumeOf(VoiceId voice) const {
    return voice >= 0 && voice < static_cast<VoiceId>(voices_.size()) ? voices_[voice].volume : 0.0f;
}

int RecordingAudio::PlayingVoices(const std::string& clip) const {
    int n = 0;
    for (const Voice& v : voices_) n += v.playing && v.clip == clip;
    return n;
}

// A paused voice still counts in PlayingVoices, but not here.
int RecordingAudio::AudibleVoices(const std::string& clip) const {
    if (paused_ || master_ <= 0) return 0;
    int n = 0;
    for (const Voice& v : voices_) n += v.playing && v.volume > 0 && v.clip == clip;
    return n;
}

}  // namespace engine
