/*
 * Encodes a short test movie with FFmpeg so that decoder tests can tell which frame they got: each
 * picture is one colour that TestMovieColour derives from the frame number and TestMovieFrameOf
 * reads back, and the sound is a sine tone. WriteTestMovie opens an Ogg or MPEG output, sets up a
 * video encoder and, if asked, an audio encoder through its open lambda, plus, for MPEG with
 * monoSoundFromFrame set, a second mono MP2 encoder that writes into the audio encoder's stream.
 * Every picture and sound chunk passes through Drain, which sends to an encoder and writes out
 * every packet it has ready; sending null flushes. Each Encoder frees its codec context when it
 * goes out of scope, and the format context and frames are freed at the end of WriteTestMovie.
 */
#include "support/movie_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <cmath>
#include <cstdlib>

namespace ruvo_test {
namespace {

// The sample rate of both sound encoders; sound pts count samples at this rate.
constexpr int kSoundRate = 44100;

// Pairs a codec context with the output stream its packets go to; the mono encoder shares the
// audio encoder's stream pointer but owns its own context.
struct Encoder {
    AVCodecContext* ctx = nullptr;
    AVStream* stream = nullptr;
    ~Encoder() { avcodec_free_context(&ctx); }
};

// Sends one frame, or null to flush, then writes every packet the encoder yields, rescaled from
// the codec's time base to the stream's and tagged with the stream index. EAGAIN ends the loop
// when the encoder wants more input, and EOF ends it after a flush. A failed write marks the
// result false but keeps draining.
bool Drain(AVFormatContext* out, Encoder& e, AVFrame* frame) {
    if (avcodec_send_frame(e.ctx, frame) < 0) return false;
    AVPacket* packet = av_packet_alloc();
    bool ok = true;
    for (;;) {
        const int got = avcodec_receive_packet(e.ctx, packet);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) break;
        if (got < 0) {
            ok = false;
            break;
        }
        av_packet_rescale_ts(packet, e.ctx->time_base, e.stream->time_base);
        packet->stream_index = e.stream->index;
        if (av_interleaved_write_frame(out, packet) < 0) ok = false;
    }
    av_packet_free(&packet);
    return ok;
}

}  // namespace

// Red steps by 20 per tens digit and green by 20 per ones digit, with blue fixed at 100; e.g.
// frame 37 gives r = 80, g = 160, so 0x50A064.
uint32_t TestMovieColour(int frame) {
    const uint32_t r = 20 + static_cast<uint32_t>(frame / 10) * 20;
    const uint32_t g = 20 + static_cast<uint32_t>(frame % 10) * 20;
    return (r << 16) | (g << 8) | 100u;
}

// Inverts TestMovieColour after lossy decoding: each channel is rounded to the nearest step and
// accepted only within 7 of it. E.g. r = 83, g = 154 gives tens = round(3.15) = 3 and ones =
// round(6.7) = 7, both close enough, so frame 37; a green of 12 rounds to ones 0 but lies 8 from
// 20, so -1.
int TestMovieFrameOf(uint32_t argb) {
    const int r = static_cast<int>((argb >> 16) & 0xFF);
    const int g = static_cast<int>((argb >> 8) & 0xFF);
    const int tens = static_cast<int>(std::lround((r - 20) / 20.0));
    const int ones = static_cast<int>(std::lround((g - 20) / 20.0));
    if (tens < 0 || ones < 0 || ones > 9 || std::abs(r - (20 + tens * 20)) > 7 || std::abs(g - (20 + ones * 20)) > 7)
        return -1;
    return tens * 10 + ones;
}

// Works in a fixed order: encoders, file, header, then for each frame one picture followed by the
// sound up to that picture's end, then flushes and trailer. A failure sets ok false, which skips
// every later step except the freeing.
bool WriteTestMovie(const std::string& path, const MovieSpec& spec) {
    const bool ogg = spec.form == MovieForm::kTheoraVorbis;
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, ogg ? "ogg" : "mpeg", path.c_str()) < 0) return false;
    bool ok = true;
    Encoder video, audio;
    // Finds the encoder, allocates its context and a new stream, lets configure fill the settings,
    // opens the codec, then copies its time base and parameters to the stream. The global-header
    // flag must be set before avcodec_open2 to take effect for containers whose format flags ask
    // for it.
    const auto open = [&](Encoder& e, const char* name, auto configure) {
        const AVCodec* codec = avcodec_find_encoder_by_name(name);
        if (codec == nullptr) return false;
        e.ctx = avcodec_alloc_context3(codec);
        e.stream = avformat_new_stream(out, nullptr);
        if (e.ctx == nullptr || e.stream == nullptr) return false;
        configure(*e.ctx);
        if (out->oformat->flags & AVFMT_GLOBALHEADER) e.ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(e.ctx, codec, nullptr) < 0) return false;
        e.stream->time_base = e.ctx->time_base;
        return avcodec_parameters_from_context(e.stream->codecpar, e.ctx) >= 0;
    };
    // No B-frames means packets come out in presentation order. Without a bit rate, fixed-quality
    // mode uses qscale 10 for Theora and 2 for MPEG-1, scaled by FF_QP2LAMBDA.
    ok = open(video, ogg ? "libtheora" : "mpeg1video", [&](AVCodecContext& c) {
        c.width = spec.width;
        c.height = spec.height;
        c.pix_fmt = AV_PIX_FMT_YUV420P;
        c.time_base = AVRational{1, spec.fps};
        c.framerate = AVRational{spec.fps, 1};
        c.gop_size = 15;
        c.max_b_frames = 0;
        if (spec.bitRate > 0) {
            c.bit_rate = spec.bitRate;
        } else {
            c.flags |= AV_CODEC_FLAG_QSCALE;
            c.global_quality = FF_QP2LAMBDA * (ogg ? 10 : 2);
        }
    });
    if (ok && spec.sound) {
        // Vorbis takes planar float and MP2 interleaved 16-bit, which is why the sample loop
        // writes the two layouts differently.
        ok = open(audio, ogg ? "libvorbis" : "mp2", [&](AVCodecContext& c) {
            c.sample_rate = kSoundRate;
            c.sample_fmt = ogg ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
            av_channel_layout_default(&c.ch_layout, 2);
            c.bit_rate = 192000;
            c.time_base = AVRational{1, kSoundRate};
        });
    }
    Encoder mono;  // the sound from monoSoundFromFrame on, into the stream of `audio`
    // MPEG only: this one-channel MP2 encoder gets no stream of its own, so the stream's
    // parameters stay those of the stereo encoder.
    if (ok && spec.sound && !ogg && spec.monoSoundFromFrame >= 0) {
        const AVCodec* codec = avcodec_find_encoder_by_name("mp2");
        mono.ctx = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
        mono.stream = audio.stream;
        ok = mono.ctx != nullptr;
        if (ok) {
            mono.ctx->sample_rate = kSoundRate;
            mono.ctx->sample_fmt = AV_SAMPLE_FMT_S16;
            av_channel_layout_default(&mono.ctx->ch_layout, 1);
            mono.ctx->bit_rate = 96000;
            mono.ctx->time_base = AVRational{1, kSoundRate};
            ok = avcodec_open2(mono.ctx, codec, nullptr) >= 0;
        }
    }
    // Muxers flagged AVFMT_NOFILE do their own I/O; all others need out->pb opened before the
    // header is written.
    if (ok && !(out->oformat->flags & AVFMT_NOFILE)) ok = avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
    if (ok) ok = avformat_write_header(out, nullptr) >= 0;

    // Both frames are allocated even when ok is already false, so the frees at the end serve every
    // path.
    AVFrame* picture = av_frame_alloc();
    AVFrame* sound = av_frame_alloc();
    if (ok) {
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = spec.width;
        picture->height = spec.height;
        ok = av_frame_get_buffer(picture, 0) >= 0;
    }
    // Total samples, truncated: 90 frames at 30 fps give 132300.
    const int64_t soundTotal = int64_t{spec.frames} * kSoundRate / spec.fps;
    int64_t soundDone = 0;
    // Samples per sound frame: the encoder's own frame_size when it fixes one, else 1024.
    const int chunk = audio.ctx != nullptr && audio.ctx->frame_size > 0 ? audio.ctx->frame_size : 1024;
    for (int n = 0; ok && n < spec.frames; ++n) {
        // The encoder may still reference the previous picture's buffer; this gives a private copy
        // before it is overwritten.
        av_frame_make_writable(picture);
        const uint32_t rgb = TestMovieColour(n);
        const double r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
        // BT.601 studio-range conversion; e.g. frame 0's (20, 20, 100) gives Y = round(16 +
        // 6377.28 / 255) = 41.
        const auto y = static_cast<uint8_t>(std::lround(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255));
        const auto cb = static_cast<uint8_t>(std::lround(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255));
        const auto cr = static_cast<uint8_t>(std::lround(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255));
        for (int row = 0; row < spec.height; ++row) {
            uint8_t* line = picture->data[0] + row * picture->linesize[0];
            // Solid mode fills luma with y. Textured mode instead draws a diagonal ramp shifted
            // with n plus noise from a generator seeded by row and frame, while chroma stays
            // solid.
            if (!spec.textured) {
                std::fill_n(line, spec.width, y);
                continue;
            }
            uint32_t noise = static_cast<uint32_t>(row * 7919 + n * 104729);
            for (int x = 0; x < spec.width; ++x) {
                noise = noise * 1103515245u + 12345u;
                // The ramp plus 0 to 7 from the noise state's top bits; the sum wraps modulo 256
                // in the uint8_t cast.
                line[x] = static_cast<uint8_t>(((x + n * 3) / 2 + (row + n) / 3) + ((noise >> 24) & 0x07));
            }
        }
        // 4:2:0 chroma planes are half size rounded up, e.g. 65 x 49 luma needs 33 x 25.
        for (int row = 0; row < (spec.height + 1) / 2; ++row) {
            std::fill_n(picture->data[1] + row * picture->linesize[1], (spec.width + 1) / 2, cb);
            std::fill_n(picture->data[2] + row * picture->linesize[2], (spec.width + 1) / 2, cr);
        }
        // The video time base is 1/fps, so the pts is the frame number.
        picture->pts = n;
        ok = Drain(out, video, picture);
        // The sound up to the end of this picture.
        const int64_t soundDue = std::min<int64_t>(soundTotal, int64_t{n + 1} * kSoundRate / spec.fps);
        // At the switch frame the stereo encoder is flushed before any mono sound, so its last
        // packets reach the stream ahead of the mono ones.
        if (ok && mono.ctx != nullptr && n == spec.monoSoundFromFrame) ok = Drain(out, audio, nullptr);
        // From the switch frame on, chunks go to the one-channel mono encoder; before it, or
        // without one, to the stereo encoder.
        Encoder& sounds = mono.ctx != nullptr && n >= spec.monoSoundFromFrame ? mono : audio;
        const int channels = sounds.ctx != nullptr ? sounds.ctx->ch_layout.nb_channels : 2;
        // Whole chunks are encoded until soundDue is reached, so soundDone can run up to a chunk
        // ahead; e.g. at 30 fps frame 0 is due 1470 samples, and two 1152-sample chunks bring
        // soundDone to 2304.
        while (ok && audio.ctx != nullptr && soundDone < soundDue) {
            av_frame_unref(sound);
            sound->format = audio.ctx->sample_fmt;
            sound->nb_samples = chunk;
            sound->sample_rate = kSoundRate;
            av_channel_layout_default(&sound->ch_layout, channels);
            if (av_frame_get_buffer(sound, 0) < 0) {
                ok = false;
                break;
            }
            for (int i = 0; i < chunk; ++i) {
                // The sample index is absolute, so the tone stays continuous across chunks and
                // across the switch to mono.
                const double v = spec.toneLevel * std::sin(2 * M_PI * spec.toneHz * static_cast<double>(soundDone + i) / kSoundRate);
                if (ogg) {
                    reinterpret_cast<float*>(sound->data[0])[i] = static_cast<float>(v);
                    reinterpret_cast<float*>(sound->data[1])[i] = static_cast<float>(v);
                } else {
                    const auto s = static_cast<int16_t>(std::lround(v * 32767));
                    for (int ch = 0; ch < channels; ++ch) reinterpret_cast<int16_t*>(sound->data[0])[channels * i + ch] = s;
                }
            }
            // The sound pts counts samples, matching the 1/44100 time base.
            sound->pts = soundDone;
            soundDone += chunk;
            ok = Drain(out, sounds, sound);
        }
    }
    // Flushes the video encoder, then whichever sound encoder was fed last: mono only when the
    // frames reached the switch frame.
    if (ok) ok = Drain(out, video, nullptr);
    if (ok && audio.ctx != nullptr) {
        ok = Drain(out, mono.ctx != nullptr && spec.frames > spec.monoSoundFromFrame ? mono : audio, nullptr);
    }
    if (ok) ok = av_write_trailer(out) >= 0;
    av_frame_free(&picture);
    av_frame_free(&sound);
    if (!(out->oformat->flags & AVFMT_NOFILE)) avio_closep(&out->pb);
    avformat_free_context(out);
    return ok;
}

}  // namespace ruvo_test
