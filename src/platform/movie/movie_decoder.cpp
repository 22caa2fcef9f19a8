#include "platform/movie/movie_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>

#include "platform/audio/mixer_source.h"
#include "platform/files/file_read.h"
#include "platform/image/image_codec.h"
#include "platform/render/surface.h"

namespace kit {
namespace {

class FileInput final : public MovieInput {
public:
    explicit FileInput(int handle) : handle_(handle) {}
    ~FileInput() override { FileRead_close(handle_); }
    int64_t Read(void* out, int64_t bytes) override {
        const int64_t got = FileRead_read(out, bytes, handle_);
        return got < 0 ? 0 : got;
    }
    bool Seek(int64_t position) override {
        return position >= 0 && position <= Size() && FileRead_seek(handle_, position, kSeekSet) == 0;
    }
    int64_t Tell() override { return FileRead_tell(handle_); }
    int64_t Size() override { return FileRead_size_handle(handle_); }

private:
    int handle_;
};

class MemoryInput final : public MovieInput {
public:
    MemoryInput(const void* data, size_t size)
        : bytes_(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size) {}
    int64_t Read(void* out, int64_t bytes) override {
        const int64_t n = std::clamp<int64_t>(bytes, 0, static_cast<int64_t>(bytes_.size()) - pos_);
        if (n > 0) std::memcpy(out, bytes_.data() + pos_, static_cast<size_t>(n));
        pos_ += n;
        return n;
    }
    bool Seek(int64_t position) override {
        if (position < 0 || position > static_cast<int64_t>(bytes_.size())) return false;
        pos_ = position;
        return true;
    }
    int64_t Tell() override { return pos_; }
    int64_t Size() override { return static_cast<int64_t>(bytes_.size()); }

private:
    std::vector<uint8_t> bytes_;
    int64_t pos_ = 0;
};

constexpr int kIoBufferBytes = 64 * 1024;

int ReadPacket(void* opaque, uint8_t* buffer, int size) {
    const int64_t got = static_cast<MovieInput*>(opaque)->Read(buffer, size);
    return got > 0 ? static_cast<int>(got) : AVERROR_EOF;
}

int64_t SeekInput(void* opaque, int64_t offset, int whence) {
    MovieInput& in = *static_cast<MovieInput*>(opaque);
    if (whence & AVSEEK_SIZE) return in.Size();
    int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = in.Tell(); break;
        case SEEK_END: base = in.Size(); break;
        default: return -1;
    }
    if (base < 0) return -1;
    const int64_t target = base + offset;
    return in.Seek(target) ? target : -1;
}

// What a decoded sound frame may be: rates from telephone sound to the highest studio rate, at
// most FFmpeg's resampler's channel count, and no more than a few seconds in one frame.
constexpr int kMinAudioRate = 1000;
constexpr int kMaxAudioRate = 768000;
constexpr int kMaxAudioChannels = 64;
constexpr int kMaxAudioFrameSamples = 1 << 20;

bool PictureFits(int width, int height) {
    return width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide &&
           int64_t{width} * height <= kMaxSurfacePixels;
}

}  // namespace

struct MovieDecoder::Impl {
    std::unique_ptr<MovieInput> input;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    int videoIndex = -1;
    int audioIndex = -1;
    SwsContext* scale = nullptr;
    SwrContext* resample = nullptr;
    // The sound format `resample` was made for.
    AVChannelLayout resampleLayout{};
    int resampleFormat = -1;
    int resampleRate = 0;
    std::string problem;  // the first part left out (see MovieDecoder::TakeProblem)
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    bool demuxEnded = false;
    bool videoEnded = false;
    // Picture packets read ahead while the demuxer looks for the sound that belongs with them
    // (containers may store the sound well after its pictures).
    std::deque<AVPacket*> videoPackets;
    int64_t audioUntilMicros = INT64_MIN;  // the end of the sound decoded so far
    int64_t lastVideoMicros = 0;           // the time of the last picture
    int64_t lastVideoPts = AV_NOPTS_VALUE;
    // MPEG program and transport streams stamp only some pictures, and right after a seek the
    // stamps they give are a picture off. There, a seek lands a little early and the pictures
    // are counted on from the first one that carries its own time.
    bool sparseStamps = false;
    bool needAnchor = false;
    int64_t seekTargetMicros = 0;
    int seekRetries = 0;

    bool SeekTo(int64_t micros) {
        const AVStream* stream = format->streams[videoIndex];
        int64_t ts = av_rescale_q(std::max<int64_t>(micros, 0), AVRational{1, 1000000}, stream->time_base);
        if (stream->start_time != AV_NOPTS_VALUE) ts += stream->start_time;
        const bool ok = av_seek_frame(format, videoIndex, ts, AVSEEK_FLAG_BACKWARD) >= 0 ||
                        av_seek_frame(format, videoIndex, ts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) >= 0;
        avcodec_flush_buffers(video);
        if (audio != nullptr) avcodec_flush_buffers(audio);
        swr_free(&resample);  // made again for the first sound after the seek
        ClearPackets();
        audioUntilMicros = INT64_MIN;
        lastVideoPts = AV_NOPTS_VALUE;
        demuxEnded = false;
        videoEnded = false;
        return ok;
    }

    void ClearPackets() {
        for (AVPacket*& p : videoPackets) av_packet_free(&p);
        videoPackets.clear();
    }

    ~Impl() {
        ClearPackets();
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&resample);
        av_channel_layout_uninit(&resampleLayout);
        sws_freeContext(scale);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (format != nullptr) avformat_close_input(&format);
        if (io != nullptr) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    int64_t StreamMicros(int stream, int64_t ts) const {
        const AVStream* s = format->streams[stream];
        if (ts == AV_NOPTS_VALUE) return 0;
        if (s->start_time != AV_NOPTS_VALUE) ts -= s->start_time;
        return av_rescale_q(ts, s->time_base, AVRational{1, 1000000});
    }

    bool OpenCodec(int index, AVCodecContext** out) {
        const AVCodecParameters* par = format->streams[index]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        if (codec == nullptr) return false;
        AVCodecContext* ctx = avcodec_alloc_context3(codec);
        if (ctx == nullptr) return false;
        ctx->thread_count = 1;
        if (avcodec_parameters_to_context(ctx, par) < 0 || avcodec_open2(ctx, codec, nullptr) < 0) {
            avcodec_free_context(&ctx);
            return false;
        }
        *out = ctx;
        return true;
    }

    // Converts the decoded picture to `width` x `height` pixels.
    bool Convert(int width, int height, MovieFrame* out) {
        if (!PictureFits(frame->width, frame->height)) return false;  // a stream that grew mid-way
        const auto format = static_cast<AVPixelFormat>(frame->format);
        const int sourcePlanes = av_pix_fmt_count_planes(format);
        if (sourcePlanes < 1 || sourcePlanes > 4) return false;
        for (int i = 0; i < sourcePlanes; ++i) {
            if (frame->data[i] == nullptr || frame->linesize[i] == 0) return false;
        }
        scale = sws_getCachedContext(scale, frame->width, frame->height, format,
                                     width, height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (scale == nullptr) return false;
        out->pixels.resize(static_cast<size_t>(width) * height);
        uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(out->pixels.data()), nullptr, nullptr, nullptr};
        int strides[4] = {width * 4, 0, 0, 0};
        if (sws_scale(scale, frame->data, frame->linesize, 0, frame->height, planes, strides) != height) return false;
        // Movie pictures are opaque (BGRA from a picture without alpha already says so).
        for (uint32_t& p : out->pixels) p |= 0xFF000000u;
        return true;
    }

    // Notes the first part of the movie that had to be left out, and why.
    void NoteDropped(const char* why) {
        if (problem.empty()) problem = why;
    }

    // Whether a decoded sound frame is whole and in a form the resampler takes: every check
    // that swr_convert itself leaves to its caller (planes present, a layout and format it
    // knows, a rate and length it can convert without an outsized buffer).
    static bool AudioFrameUsable(const AVFrame& f) {
        if (f.nb_samples < 1 || f.nb_samples > kMaxAudioFrameSamples) return false;
        if (f.sample_rate < kMinAudioRate || f.sample_rate > kMaxAudioRate) return false;
        if (f.format < 0 || f.format >= AV_SAMPLE_FMT_NB) return false;
        const int channels = f.ch_layout.nb_channels;
        if (channels < 1 || channels > kMaxAudioChannels || av_channel_layout_check(&f.ch_layout) == 0) return false;
        const auto format = static_cast<AVSampleFormat>(f.format);
        const bool planar = av_sample_fmt_is_planar(format) != 0;
        const int64_t planeBytes = int64_t{av_get_bytes_per_sample(format)} * f.nb_samples * (planar ? 1 : channels);
        if (planeBytes <= 0 || f.extended_data == nullptr || f.linesize[0] < planeBytes) return false;
        for (int i = 0; i < (planar ? channels : 1); ++i) {
            if (f.extended_data[i] == nullptr) return false;
        }
        return true;
    }

    // A resampler for the frame's format, made again whenever the format changes in mid-stream
    // (a resampler made for another layout would read planes the frame does not have).
    bool ResamplerFor(const AVFrame& f) {
        if (resample != nullptr && resampleFormat == f.format && resampleRate == f.sample_rate &&
            av_channel_layout_compare(&resampleLayout, &f.ch_layout) == 0) {
            return true;
        }
        swr_free(&resample);
        av_channel_layout_uninit(&resampleLayout);
        if (av_channel_layout_copy(&resampleLayout, &f.ch_layout) < 0) return false;
        // A layout that only counts its channels is taken in the usual order for that count.
        AVChannelLayout in;
        if (f.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            av_channel_layout_default(&in, f.ch_layout.nb_channels);
        } else if (av_channel_layout_copy(&in, &f.ch_layout) < 0) {
            return false;
        }
        AVChannelLayout stereo;
        av_channel_layout_default(&stereo, 2);
        const bool made = swr_alloc_set_opts2(&resample, &stereo, AV_SAMPLE_FMT_FLT, kMixerRate, &in,
                                              static_cast<AVSampleFormat>(f.format), f.sample_rate, 0, nullptr) >= 0 &&
                          swr_init(resample) >= 0;
        av_channel_layout_uninit(&in);
        if (!made) {
            swr_free(&resample);
            return false;
        }
        resampleFormat = f.format;
        resampleRate = f.sample_rate;
        return true;
    }

    void TakeAudio(std::vector<float>* out, int64_t* startMicros) {
        while (avcodec_receive_frame(audio, frame) == 0) {
            if (!AudioFrameUsable(*frame)) {
                NoteDropped("sound that is damaged or in a form that cannot be converted was left out");
                av_frame_unref(frame);
                continue;
            }
            if (!ResamplerFor(*frame)) {
                NoteDropped("sound in a form that cannot be converted was left out");
                av_frame_unref(frame);
                continue;
            }
            const int room = swr_get_out_samples(resample, frame->nb_samples);
            if (room > kMaxAudioFrameSamples * 4) {
                NoteDropped("sound at a rate that cannot be converted was left out");
            } else if (room > 0 && out != nullptr) {
                if (out->empty() && startMicros != nullptr)
                    *startMicros = StreamMicros(audioIndex, frame->best_effort_timestamp);
                const size_t at = out->size();
                out->resize(at + static_cast<size_t>(room) * 2);
                uint8_t* dst = reinterpret_cast<uint8_t*>(out->data() + at);
                const int made = swr_convert(resample, &dst, room, const_cast<const uint8_t**>(frame->extended_data),
                                             frame->nb_samples);
                out->resize(at + static_cast<size_t>(std::max(made, 0)) * 2);
            }
            audioUntilMicros = StreamMicros(audioIndex, frame->best_effort_timestamp) +
                               int64_t{frame->nb_samples} * 1000000 / frame->sample_rate;
            av_frame_unref(frame);
        }
    }
};

MovieDecoder::~MovieDecoder() = default;

std::unique_ptr<MovieInput> OpenMovieFileInput(std::string_view path) {
    const int handle = FileRead_open(path);
    if (handle <= 0) return nullptr;
    return std::make_unique<FileInput>(handle);
}

std::unique_ptr<MovieInput> MemoryMovieInput(const void* data, size_t size) {
    return std::make_unique<MemoryInput>(data, size);
}

std::unique_ptr<MovieDecoder> MovieDecoder::Open(std::unique_ptr<MovieInput> input, std::string* error) {
    const auto fail = [error](const char* why) -> std::unique_ptr<MovieDecoder> {
        if (error != nullptr) *error = why;
        return nullptr;
    };
    if (input == nullptr) return fail("the file cannot be opened");
    av_log_set_level(AV_LOG_QUIET);
    std::unique_ptr<MovieDecoder> decoder(new MovieDecoder);
    decoder->impl_ = std::make_unique<Impl>();
    Impl& d = *decoder->impl_;
    d.input = std::move(input);
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
    if (buffer == nullptr) return fail("out of memory");
    d.io = avio_alloc_context(buffer, kIoBufferBytes, 0, d.input.get(), &ReadPacket, nullptr, &SeekInput);
    if (d.io == nullptr) {
        av_free(buffer);
        return fail("out of memory");
    }
    d.format = avformat_alloc_context();
    if (d.format == nullptr) return fail("out of memory");
    d.format->pb = d.io;
    d.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Only the containers that games ship movies in: a picture or text file that our image
    // decoders refuse must not come back as a movie of one frame.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", "ogg,mpeg,mpegts,mpegvideo,mov,mp4,avi,asf,matroska,webm,flv,m4v,h264", 0);
    const int opened = avformat_open_input(&d.format, nullptr, nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        d.format = nullptr;  // freed by the failed open
        return fail("no demuxer takes the file");
    }
    // Sizes that the headers already tell are held to the image limits before the stream
    // probe below makes decoders take memory for them.
    for (unsigned i = 0; i < d.format->nb_streams; ++i) {
        const AVCodecParameters* told = d.format->streams[i]->codecpar;
        if (told->codec_type == AVMEDIA_TYPE_VIDEO && (told->width != 0 || told->height != 0) &&
            !PictureFits(told->width, told->height)) {
            return fail("the picture breaks the image limits");
        }
    }
    if (avformat_find_stream_info(d.format, nullptr) < 0) return fail("the streams cannot be read");
    d.videoIndex = av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (d.videoIndex < 0) return fail("no picture stream");
    const AVCodecParameters* par = d.format->streams[d.videoIndex]->codecpar;
    if (!PictureFits(par->width, par->height)) return fail("the picture breaks the image limits");
    if (!d.OpenCodec(d.videoIndex, &d.video)) return fail("no decoder for the picture");
    d.audioIndex = av_find_best_stream(d.format, AVMEDIA_TYPE_AUDIO, -1, d.videoIndex, nullptr, 0);
    if (d.audioIndex >= 0 && !d.OpenCodec(d.audioIndex, &d.audio)) d.audioIndex = -1;  // plays without sound
    d.packet = av_packet_alloc();
    d.frame = av_frame_alloc();
    if (d.packet == nullptr || d.frame == nullptr) return fail("out of memory");

    MovieInfo& info = decoder->info_;
    AVStream* stream = d.format->streams[d.videoIndex];
    info.width = par->width;
    info.height = par->height;
    const AVRational rate = av_guess_frame_rate(d.format, stream, nullptr);
    const double fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 30.0;
    info.frameMicros = std::max<int64_t>(1, static_cast<int64_t>(1000000.0 / std::clamp(fps, 1.0, 1000.0)));
    // The length: the stream's own (for Ogg, from the last granule position, read at open),
    // else the container's.
    int64_t duration = 0;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        duration = av_rescale_q(stream->duration, stream->time_base, AVRational{1, 1000000});
    } else if (d.format->duration != AV_NOPTS_VALUE && d.format->duration > 0) {
        duration = av_rescale_q(d.format->duration, AVRational{1, AV_TIME_BASE}, AVRational{1, 1000000});
    }
    if (stream->nb_frames > 0) {
        info.totalFrames = stream->nb_frames;
    } else {
        info.totalFrames = static_cast<int64_t>(std::llround(static_cast<double>(duration) * fps / 1000000.0));
    }
    info.durationMicros = info.totalFrames * info.frameMicros;
    info.hasAudio = d.audioIndex >= 0;
    const std::string_view demuxer = d.format->iformat->name != nullptr ? d.format->iformat->name : "";
    d.sparseStamps = demuxer == "mpeg" || demuxer == "mpegts" || demuxer == "mpegvideo";
    if (d.sparseStamps) {
        // Their length estimated from scattered stamps is off by frames: the pictures are
        // counted instead (the packets only, nothing decoded), and reading starts over.
        int64_t count = 0;
        while (av_read_frame(d.format, d.packet) >= 0) {
            if (d.packet->stream_index == d.videoIndex) ++count;
            av_packet_unref(d.packet);
        }
        if (count > 0) {
            info.totalFrames = count;
            info.durationMicros = count * info.frameMicros;
        }
        d.SeekTo(0);
    }
    // A movie from which no picture comes cannot be played: refused here, as an image that
    // cannot be decoded is, rather than shown as a black picture.
    MovieFrame first;
    if (decoder->Next(&first, nullptr, nullptr) != Step::kFrame) return fail("no picture can be decoded");
    d.SeekTo(0);
    d.lastVideoMicros = 0;
    return decoder;
}

std::string MovieDecoder::TakeProblem() {
    std::string problem = std::move(impl_->problem);
    impl_->problem.clear();
    return problem;
}

MovieDecoder::Step MovieDecoder::Next(MovieFrame* out, std::vector<float>* audio, int64_t* audioStartMicros) {
    Impl& d = *impl_;
    // How far the sound is decoded ahead of the pictures, and how many picture packets may
    // wait meanwhile.
    constexpr int64_t kSoundAheadMicros = 300000;
    constexpr size_t kMaxWaitingPackets = 512;
    const auto readPacket = [&]() -> bool {
        if (d.demuxEnded) return false;
        if (av_read_frame(d.format, d.packet) < 0) {
            d.demuxEnded = true;
            return false;
        }
        if (d.packet->stream_index == d.videoIndex) {
            AVPacket* kept = av_packet_alloc();
            if (kept == nullptr) {
                av_packet_unref(d.packet);
                return false;
            }
            av_packet_move_ref(kept, d.packet);
            d.videoPackets.push_back(kept);
        } else if (d.packet->stream_index == d.audioIndex && d.audio != nullptr) {
            if (avcodec_send_packet(d.audio, d.packet) == 0) d.TakeAudio(audio, audioStartMicros);
            av_packet_unref(d.packet);
        } else {
            av_packet_unref(d.packet);
        }
        return true;
    };
    // The sound first, up to a little past the pictures.
    while (d.audio != nullptr && !d.demuxEnded && d.videoPackets.size() < kMaxWaitingPackets &&
           d.audioUntilMicros < d.lastVideoMicros + kSoundAheadMicros) {
        readPacket();
    }
    for (;;) {
        // A picture already decoded comes first.
        const int got = avcodec_receive_frame(d.video, d.frame);
        if (got == 0) {
            // Frames without a time of their own follow the one before (the decode time that
            // some containers give instead lags a frame behind).
            const int64_t pts = d.frame->pts;
            if (d.needAnchor) {
                if (pts == AV_NOPTS_VALUE && d.seekTargetMicros > 0) {
                    av_frame_unref(d.frame);  // no time of its own yet: not counted from
                    continue;
                }
                d.needAnchor = false;
                const int64_t at = pts == AV_NOPTS_VALUE ? 0 : d.StreamMicros(d.videoIndex, pts);
                if (at > d.seekTargetMicros && d.seekTargetMicros > 0) {
                    // Landed past the target: go further back (at last, to the start).
                    av_frame_unref(d.frame);
                    ++d.seekRetries;
                    d.needAnchor = true;
                    const int64_t back = d.seekRetries < 4 ? d.seekTargetMicros - (int64_t{1000000} << d.seekRetries) : 0;
                    d.SeekTo(std::max<int64_t>(back, 0));
                    if (back <= 0) d.seekTargetMicros = 0;
                    continue;
                }
            }
            if (pts != AV_NOPTS_VALUE) {
                out->ptsMicros = d.StreamMicros(d.videoIndex, pts);
            } else if (d.lastVideoPts != AV_NOPTS_VALUE) {
                out->ptsMicros = d.lastVideoMicros + info_.frameMicros;
            } else {
                out->ptsMicros = d.StreamMicros(d.videoIndex, d.frame->best_effort_timestamp);
            }
            d.lastVideoPts = 0;
            d.lastVideoMicros = out->ptsMicros;
            const bool ok = d.Convert(info_.width, info_.height, out);
            av_frame_unref(d.frame);
            if (ok) return Step::kFrame;
            d.NoteDropped("a picture that is damaged or in a form that cannot be converted was left out");
            continue;
        }
        if (got == AVERROR_EOF) return Step::kEnd;
        if (got != AVERROR(EAGAIN)) return Step::kError;
        if (!d.videoPackets.empty()) {
            AVPacket* next = d.videoPackets.front();
            d.videoPackets.pop_front();
            const int sent = avcodec_send_packet(d.video, next);
            av_packet_free(&next);
            if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) return Step::kError;
            continue;
        }
        if (readPacket()) continue;
        if (d.videoEnded) return Step::kEnd;
        avcodec_send_packet(d.video, nullptr);  // drains the last pictures
        if (d.audio != nullptr) {
            avcodec_send_packet(d.audio, nullptr);
            d.TakeAudio(audio, audioStartMicros);
        }
        d.videoEnded = true;
    }
}

bool MovieDecoder::Seek(int64_t micros) {
    Impl& d = *impl_;
    d.seekTargetMicros = std::max<int64_t>(micros, 0);
    d.lastVideoMicros = d.seekTargetMicros;
    if (!d.sparseStamps) return d.SeekTo(micros);
    d.needAnchor = true;
    d.seekRetries = 0;
    return d.SeekTo(micros - 1000000);
}

}  // namespace kit
