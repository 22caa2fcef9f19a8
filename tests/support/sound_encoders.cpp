/*
 * Encodes float test audio with libvorbisenc, libopusenc and LAME into complete in-memory files,
 * and makes sine tones to feed them. Each encoder takes interleaved samples and counts frames as
 * samples.size() / channels. A failed encoder set-up aborts the process instead of returning an
 * empty file.
 */
#include "support/sound_encoders.h"

#include <lame/lame.h>
#include <opusenc.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdlib>

namespace ruvo_test {
namespace {

// An Ogg page is written as its header bytes followed by its body bytes.
void AppendPage(std::vector<uint8_t>& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

std::vector<uint8_t> EncodeVorbis(int rate, int channels, const std::vector<float>& samples,
                                  const std::vector<std::string>& comments) {
    vorbis_info info;
    vorbis_info_init(&info);
    // Variable bitrate at quality 0.4.
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.4f) != 0) std::abort();
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    for (const std::string& c : comments) vorbis_comment_add(&comment, c.c_str());
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    // Serial number 1; the file holds a single logical stream.
    ogg_stream_init(&stream, 1);
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    // The three header packets go in first, and the flush below puts them on pages of their own
    // before any audio page.
    std::vector<uint8_t> out;
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0) AppendPage(out, page);

    const long frames = static_cast<long>(samples.size() / channels);
    long done = 0;
    bool ending = false;
    while (!ending) {
        // Audio goes in at most 1024 frames at a time, deinterleaved into libvorbis's per-channel
        // buffers. Once the input runs out, a write of 0 frames marks the end of the stream; the
        // loop then drains the last blocks and stops.
        const long n = std::min<long>(1024, frames - done);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            for (long i = 0; i < n; ++i) {
                for (int c = 0; c < channels; ++c) buffer[c][i] = samples[(done + i) * channels + c];
            }
            vorbis_analysis_wrote(&dsp, static_cast<int>(n));
            done += n;
        } else {
            vorbis_analysis_wrote(&dsp, 0);
            ending = true;
        }
        // During encoding, each ready block is analysed and packed, and only full pages are taken
        // (pageout). The flush after the loop emits whatever remains.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) AppendPage(out, page);
            }
        }
    }
    while (ogg_stream_flush(&stream, &page) != 0) AppendPage(out, page);
    // The encoder state is cleared in reverse order of set-up.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

std::vector<uint8_t> EncodeOpus(int rate, int channels, const std::vector<float>& samples) {
    OggOpusComments* comments = ope_comments_create();
    int error = 0;
    // Pull mode keeps finished pages in the encoder until ope_encoder_get_page fetches them.
    // Mapping family 0 is the one for one or two channels.
    OggOpusEnc* encoder = ope_encoder_create_pull(comments, rate, channels, 0, &error);
    if (encoder == nullptr) std::abort();
    std::vector<uint8_t> out;
    auto drainPages = [&](int flush) {
        unsigned char* page = nullptr;
        opus_int32 length = 0;
        while (ope_encoder_get_page(encoder, &page, &length, flush) != 0) out.insert(out.end(), page, page + length);
    };
    // The whole input goes in with one call, and the count is in frames, not samples.
    ope_encoder_write_float(encoder, samples.data(), static_cast<int>(samples.size() / channels));
    drainPages(0);
    // Draining ends the stream and encodes the rest of the audio. The pass with flush 1 then
    // fetches pages even when they are not full.
    ope_encoder_drain(encoder);
    drainPages(1);
    ope_encoder_destroy(encoder);
    ope_comments_destroy(comments);
    return out;
}

std::vector<uint8_t> EncodeMp3(int rate, int channels, const std::vector<float>& samples) {
    lame_global_flags* lame = lame_init();
    lame_set_in_samplerate(lame, rate);
    lame_set_out_samplerate(lame, rate);
    lame_set_num_channels(lame, channels);
    // Mono input is coded as mono and anything else as joint stereo, at 128 kbit/s.
    lame_set_mode(lame, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_brate(lame, 128);
    lame_set_bWriteVbrTag(lame, 1);
    lame_set_quality(lame, 5);
    if (lame_init_params(lame) < 0) std::abort();
    const int frames = static_cast<int>(samples.size() / channels);
    // LAME takes two separate channel arrays. For mono both read channel 0; with more than two
    // channels, only the first and the last channels are used.
    std::vector<float> left(frames), right(frames);
    for (int i = 0; i < frames; ++i) {
        left[i] = samples[static_cast<size_t>(i) * channels];
        right[i] = samples[static_cast<size_t>(i) * channels + (channels - 1)];
    }
    // The buffer has room for 1.25 bytes per frame plus 7200, which covers one encode call, and
    // 16384 more for what the flush adds. For example, 44100 frames give 55125 + 7200 + 16384 =
    // 78709 bytes.
    std::vector<uint8_t> out(static_cast<size_t>(frames) * 5 / 4 + 7200 + 16384);
    int written = lame_encode_buffer_ieee_float(lame, left.data(), right.data(), frames, out.data(),
                                                static_cast<int>(out.size()));
    if (written < 0) std::abort();
    // The flush writes into the room left after the bytes already encoded.
    const int flushed = lame_encode_flush(lame, out.data() + written, static_cast<int>(out.size()) - written);
    if (flushed < 0) std::abort();
    out.resize(static_cast<size_t>(written + flushed));
    // The LAME tag (delay and padding) goes into the first frame that the encoder reserved.
    unsigned char tag[2880];
    // The tag is copied only when it fits in the output; a tag size of 0 leaves the reserved frame
    // as the encoder wrote it.
    const size_t tagSize = lame_get_lametag_frame(lame, tag, sizeof tag);
    if (tagSize > 0 && tagSize <= out.size()) std::copy(tag, tag + tagSize, out.begin());
    lame_close(lame);
    return out;
}

std::vector<float> ToneFloats(int rate, int channels, int64_t frames, double hz, double amplitude) {
    std::vector<float> out;
    out.reserve(static_cast<size_t>(frames * channels));
    for (int64_t i = 0; i < frames; ++i) {
        // Every channel of a frame gets the same value; amplitude 1 spans -1 to 1.
        const float v = static_cast<float>(std::sin(2.0 * 3.14159265358979 * hz * static_cast<double>(i) / rate) * amplitude);
        for (int c = 0; c < channels; ++c) out.push_back(v);
    }
    return out;
}

}  // namespace ruvo_test
