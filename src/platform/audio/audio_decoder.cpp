/*
 * Picks a decoder for a sound file image by looking at its leading bytes. DetectSoundFormat
 * recognises a RIFF/WAVE header, an Ogg page whose first 512 bytes name the Opus or Vorbis codec,
 * an ID3 tag or a bare MPEG frame header. OpenAudioDecoder hands the image to the matching
 * per-format opener. A null image or an unrecognised format gives nullptr.
 */
#include "platform/audio/audio_decoder.h"

#include <cstring>

namespace kit {
namespace {

// Plain substring search over the whole range: true when `text` occurs anywhere inside the first
// `size` bytes, false at once when the text is longer than the range.
bool Contains(const uint8_t* bytes, size_t size, const char* text) {
    const size_t n = std::strlen(text);
    if (size < n) return false;
    for (size_t i = 0; i + n <= size; ++i) {
        if (std::memcmp(bytes + i, text, n) == 0) return true;
    }
    return false;
}

}  // namespace

SoundFormat DetectSoundFormat(const uint8_t* bytes, size_t size) {
    if (bytes == nullptr || size < 4) return SoundFormat::Unknown;
    if (size >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WAVE", 4) == 0) {
        return SoundFormat::Wav;
    }
    if (std::memcmp(bytes, "OggS", 4) == 0) {
        // The first page carries the codec's identification header.
        const size_t first = size < 512 ? size : 512;
        if (Contains(bytes, first, "OpusHead")) return SoundFormat::OggOpus;
        // The Vorbis identification header is its packet type byte followed by the codec name, so
        // the search includes that leading byte.
        if (Contains(bytes, first, "\x01vorbis")) return SoundFormat::OggVorbis;
        return SoundFormat::Unknown;
    }
    if (std::memcmp(bytes, "ID3", 3) == 0) return SoundFormat::Mp3;
    // An MPEG frame header without a tag: 0xFF, then a second byte with its top three sync bits
    // set and nonzero layer bits. For example, 0xFF 0xFB passes because 0xFB & 0xE0 = 0xE0 and
    // 0xFB & 0x06 = 0x02.
    if (bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0 && (bytes[1] & 0x06) != 0) return SoundFormat::Mp3;
    return SoundFormat::Unknown;
}

std::unique_ptr<AudioDecoder> OpenAudioDecoder(const SoundImage& image) {
    // A null image is rejected before its bytes are touched; every other failure comes back from
    // the per-format opener.
    if (!image) return nullptr;
    switch (DetectSoundFormat(image->data(), image->size())) {
        case SoundFormat::Wav: return OpenWavDecoder(image);
        case SoundFormat::OggVorbis: return OpenVorbisDecoder(image);
        case SoundFormat::OggOpus: return OpenOpusDecoder(image);
        case SoundFormat::Mp3: return OpenMp3Decoder(image);
        case SoundFormat::Unknown: break;
    }
    return nullptr;
}

}  // namespace kit
