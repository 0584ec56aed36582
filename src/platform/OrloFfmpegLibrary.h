/*
 * Turns plain FFmpeg calls into calls through a table of pointers filled at run time. One list of
 * names drives the table: here it becomes the members of a struct, and in the source file it
 * becomes a symbol lookup per name. The defines at the end rewrite those names in the files that
 * include this header, so a call fetches its pointer through functions(). That works once load()
 * has returned true; until then the pointers are null. Types, constants and inline functions still
 * come straight from the FFmpeg headers.
 */
#pragma once

// FFmpeg, loaded on first use rather than with the program: its libraries pull in some hundred others
// (every codec, container and network library Debian builds it with), which cost a start that shows no
// video a good part of its time and memory. The code that compresses, thumbnails and decodes calls
// load() at its entry and, when it is true, calls the functions by their usual names: including this
// header last turns each call into one through the table of resolved functions.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <QString>

// Every FFmpeg function the program calls.
#define ORLO_FFMPEG_FUNCTIONS(X)                                                                             \
    X(av_audio_fifo_alloc)                                                                                   \
    X(av_audio_fifo_free)                                                                                    \
    X(av_audio_fifo_read)                                                                                    \
    X(av_audio_fifo_size)                                                                                    \
    X(av_audio_fifo_write)                                                                                   \
    X(av_buffer_alloc)                                                                                       \
    X(av_buffer_create)                                                                                      \
    X(av_buffer_is_writable)                                                                                 \
    X(av_buffer_ref)                                                                                         \
    X(av_buffer_unref)                                                                                       \
    X(av_channel_layout_compare)                                                                             \
    X(av_channel_layout_copy)                                                                                \
    X(av_channel_layout_default)                                                                             \
    X(av_channel_layout_uninit)                                                                              \
    X(av_dict_free)                                                                                          \
    X(av_dict_set)                                                                                           \
    X(av_display_rotation_get)                                                                               \
    X(av_find_best_stream)                                                                                   \
    X(av_frame_alloc)                                                                                        \
    X(av_frame_copy_props)                                                                                   \
    X(av_frame_free)                                                                                         \
    X(av_frame_get_buffer)                                                                                   \
    X(av_frame_move_ref)                                                                                     \
    X(av_frame_ref)                                                                                          \
    X(av_frame_unref)                                                                                        \
    X(av_free)                                                                                               \
    X(av_freep)                                                                                              \
    X(av_guess_frame_rate)                                                                                   \
    X(av_guess_sample_aspect_ratio)                                                                          \
    X(av_interleaved_write_frame)                                                                            \
    X(av_log_format_line2)                                                                                   \
    X(av_log_set_callback)                                                                                   \
    X(av_malloc)                                                                                             \
    X(av_mallocz)                                                                                            \
    X(av_new_packet)                                                                                         \
    X(av_opt_set_int)                                                                                        \
    X(av_packet_alloc)                                                                                       \
    X(av_packet_free)                                                                                        \
    X(av_packet_rescale_ts)                                                                                  \
    X(av_packet_unref)                                                                                       \
    X(av_pix_fmt_desc_get)                                                                                   \
    X(av_read_frame)                                                                                         \
    X(av_rescale_q)                                                                                          \
    X(av_samples_alloc_array_and_samples)                                                                    \
    X(av_seek_frame)                                                                                         \
    X(av_stream_get_side_data)                                                                               \
    X(av_stream_new_side_data)                                                                               \
    X(av_write_trailer)                                                                                      \
    X(avcodec_alloc_context3)                                                                                \
    X(avcodec_find_decoder)                                                                                  \
    X(avcodec_find_encoder)                                                                                  \
    X(avcodec_find_encoder_by_name)                                                                          \
    X(avcodec_flush_buffers)                                                                                 \
    X(avcodec_free_context)                                                                                  \
    X(avcodec_open2)                                                                                         \
    X(avcodec_parameters_copy)                                                                               \
    X(avcodec_parameters_from_context)                                                                       \
    X(avcodec_parameters_to_context)                                                                         \
    X(avcodec_receive_frame)                                                                                 \
    X(avcodec_receive_packet)                                                                                \
    X(avcodec_send_frame)                                                                                    \
    X(avcodec_send_packet)                                                                                   \
    X(avformat_alloc_output_context2)                                                                        \
    X(avformat_close_input)                                                                                  \
    X(avformat_find_stream_info)                                                                             \
    X(avformat_free_context)                                                                                 \
    X(avformat_new_stream)                                                                                   \
    X(avformat_open_input)                                                                                   \
    X(avformat_write_header)                                                                                 \
    X(avio_closep)                                                                                           \
    X(avio_open)                                                                                             \
    X(swr_alloc_set_opts2)                                                                                   \
    X(swr_convert)                                                                                           \
    X(swr_free)                                                                                              \
    X(swr_get_out_samples)                                                                                   \
    X(swr_init)                                                                                              \
    X(sws_alloc_context)                                                                                     \
    X(sws_freeContext)                                                                                       \
    X(sws_getCachedContext)                                                                                  \
    X(sws_getCoefficients)                                                                                   \
    X(sws_getContext)                                                                                        \
    X(sws_init_context)                                                                                      \
    X(sws_scale)                                                                                             \
    X(sws_scale_frame)                                                                                       \
    X(sws_setColorspaceDetails)

// Has static members alone and keeps its data in the source file, so the whole process shares one
// table. A caller that gets false from load() must take a path without FFmpeg, as the redirected
// names cannot be called then.
class OrloFfmpegLibrary {
public:
    // Filled whole or not at all: one missing symbol leaves these pointers null, even those of
    // functions that were found.
    struct Functions {
// Takes the type from the FFmpeg header, so a call through the pointer is checked by the compiler
// like a direct one. decltype does not evaluate its operand and so makes no link-time reference to
// the library. The leading :: picks the global function over the member of the same name. For
// av_free the result is a pointer to a function that takes void * and returns nothing.
#define ORLO_FFMPEG_MEMBER(name) decltype(&::name) name = nullptr;
        // A new FFmpeg function needs an entry in the list and a define below. With the define
        // alone, a call does not compile, since the table has no such member; with the entry
        // alone, the call is not rewritten and still refers directly to the library. An entry is
        // also a demand on the installed library: load() fails where the symbol is absent.
        ORLO_FFMPEG_FUNCTIONS(ORLO_FFMPEG_MEMBER)
#undef ORLO_FFMPEG_MEMBER
    };

    // Loads the libraries and resolves every function, once; true when all of them are there. Safe
    // from any thread.
    static bool load();
    // Whether load() has succeeded (loads nothing).
    static bool isLoaded();
    // What was missing when load() failed.
    static QString errorString();
    // The resolved functions; only after load() returned true.
    static const Functions &functions();
};

#ifndef ORLO_FFMPEG_NO_REDIRECT
// The preprocessor does not expand a name again inside its own expansion, so the member after the
// dot stays as written: av_audio_fifo_alloc(fmt, 2, 1024) becomes
// (OrloFfmpegLibrary::functions().av_audio_fifo_alloc)(fmt, 2, 1024). These macros take no
// parameters, so a bare name, passed as a callback for example, becomes the resolved pointer as
// well. A header included after this one would have its own declarations of these names rewritten,
// which is why this one goes last.
#define av_audio_fifo_alloc (OrloFfmpegLibrary::functions().av_audio_fifo_alloc)
#define av_audio_fifo_free (OrloFfmpegLibrary::functions().av_audio_fifo_free)
#define av_audio_fifo_read (OrloFfmpegLibrary::functions().av_audio_fifo_read)
// Counts samples per channel: after 1024 stereo frames are written to an empty queue it gives
// 1024, not 2048.
#define av_audio_fifo_size (OrloFfmpegLibrary::functions().av_audio_fifo_size)
#define av_audio_fifo_write (OrloFfmpegLibrary::functions().av_audio_fifo_write)
#define av_buffer_alloc (OrloFfmpegLibrary::functions().av_buffer_alloc)
// The free callback runs when the last reference goes, which may be long after this call, so what
// it uses must live that long.
#define av_buffer_create (OrloFfmpegLibrary::functions().av_buffer_create)
// True for a sole reference; writing to a shared buffer would change the data under its other
// holders.
#define av_buffer_is_writable (OrloFfmpegLibrary::functions().av_buffer_is_writable)
#define av_buffer_ref (OrloFfmpegLibrary::functions().av_buffer_ref)
#define av_buffer_unref (OrloFfmpegLibrary::functions().av_buffer_unref)
// Zero means equal, 1 different and a negative value an error, so the result must not be read as a
// yes to "same layout".
#define av_channel_layout_compare (OrloFfmpegLibrary::functions().av_channel_layout_compare)
// Releases what the destination held first, so the destination must be zeroed or valid beforehand.
#define av_channel_layout_copy (OrloFfmpegLibrary::functions().av_channel_layout_copy)
#define av_channel_layout_default (OrloFfmpegLibrary::functions().av_channel_layout_default)
#define av_channel_layout_uninit (OrloFfmpegLibrary::functions().av_channel_layout_uninit)
#define av_dict_free (OrloFfmpegLibrary::functions().av_dict_free)
// Creates the dictionary when the pointer is null, so a caller starts from null and ends with
// av_dict_free.
#define av_dict_set (OrloFfmpegLibrary::functions().av_dict_set)
// Gives NaN for a matrix that cannot be inverted, and comparisons such as angle < 0 are then
// false.
#define av_display_rotation_get (OrloFfmpegLibrary::functions().av_display_rotation_get)
// Index 0 is a valid stream, so failure has to be tested as a negative value and not as zero.
#define av_find_best_stream (OrloFfmpegLibrary::functions().av_find_best_stream)
#define av_frame_alloc (OrloFfmpegLibrary::functions().av_frame_alloc)
#define av_frame_copy_props (OrloFfmpegLibrary::functions().av_frame_copy_props)
#define av_frame_free (OrloFfmpegLibrary::functions().av_frame_free)
// The format and the size, or for sound the sample count and channel layout, must be set on the
// frame first, because the allocation is worked out from them.
#define av_frame_get_buffer (OrloFfmpegLibrary::functions().av_frame_get_buffer)
// The destination must be empty beforehand, or the buffers it held leak; the source is left blank
// and can be reused.
#define av_frame_move_ref (OrloFfmpegLibrary::functions().av_frame_move_ref)
#define av_frame_ref (OrloFfmpegLibrary::functions().av_frame_ref)
#define av_frame_unref (OrloFfmpegLibrary::functions().av_frame_unref)
#define av_free (OrloFfmpegLibrary::functions().av_free)
// Takes the address of the pointer and sets the pointer to null. Its parameter is void *, so the
// compiler does not complain when the pointer itself is passed by mistake.
#define av_freep (OrloFfmpegLibrary::functions().av_freep)
// An unknown rate comes back as 0/1, so check it before dividing by it.
#define av_guess_frame_rate (OrloFfmpegLibrary::functions().av_guess_frame_rate)
#define av_guess_sample_aspect_ratio (OrloFfmpegLibrary::functions().av_guess_sample_aspect_ratio)
// Takes over the packet's reference even when it fails, so the caller must not use the packet's
// data afterwards.
#define av_interleaved_write_frame (OrloFfmpegLibrary::functions().av_interleaved_write_frame)
#define av_log_format_line2 (OrloFfmpegLibrary::functions().av_log_format_line2)
// Sets one callback for the whole process, and FFmpeg may call it from several threads at once.
#define av_log_set_callback (OrloFfmpegLibrary::functions().av_log_set_callback)
#define av_malloc (OrloFfmpegLibrary::functions().av_malloc)
// Clears the memory, unlike av_malloc. Blocks from either must go back through av_free or
// av_freep, not the C library's free().
#define av_mallocz (OrloFfmpegLibrary::functions().av_mallocz)
#define av_new_packet (OrloFfmpegLibrary::functions().av_new_packet)
#define av_opt_set_int (OrloFfmpegLibrary::functions().av_opt_set_int)
#define av_packet_alloc (OrloFfmpegLibrary::functions().av_packet_alloc)
#define av_packet_free (OrloFfmpegLibrary::functions().av_packet_free)
// Converts the packet's times and duration in place, so doing it twice gives wrong times: 10 in
// units of 1/25 becomes 36000 in units of 1/90000.
#define av_packet_rescale_ts (OrloFfmpegLibrary::functions().av_packet_rescale_ts)
#define av_packet_unref (OrloFfmpegLibrary::functions().av_packet_unref)
#define av_pix_fmt_desc_get (OrloFfmpegLibrary::functions().av_pix_fmt_desc_get)
// A successful read hands over a reference that must be dropped with av_packet_unref before the
// packet is reused. A negative result covers the end of the file as well as errors.
#define av_read_frame (OrloFfmpegLibrary::functions().av_read_frame)
// Rounds to the nearest unit, so adding up converted steps drifts: one frame at 1/30 is 33 ms, yet
// three frames are 100 ms and not 99.
#define av_rescale_q (OrloFfmpegLibrary::functions().av_rescale_q)
// Makes two allocations, the samples and the array of plane pointers; free the first array entry
// before the array itself.
#define av_samples_alloc_array_and_samples (OrloFfmpegLibrary::functions().av_samples_alloc_array_and_samples)
#define av_seek_frame (OrloFfmpegLibrary::functions().av_seek_frame)
#define av_stream_get_side_data (OrloFfmpegLibrary::functions().av_stream_get_side_data)
#define av_stream_new_side_data (OrloFfmpegLibrary::functions().av_stream_new_side_data)
#define av_write_trailer (OrloFfmpegLibrary::functions().av_write_trailer)
#define avcodec_alloc_context3 (OrloFfmpegLibrary::functions().avcodec_alloc_context3)
#define avcodec_find_decoder (OrloFfmpegLibrary::functions().avcodec_find_decoder)
#define avcodec_find_encoder (OrloFfmpegLibrary::functions().avcodec_find_encoder)
#define avcodec_find_encoder_by_name (OrloFfmpegLibrary::functions().avcodec_find_encoder_by_name)
// Needed after a seek, as the decoder still holds frames and references from the old position.
#define avcodec_flush_buffers (OrloFfmpegLibrary::functions().avcodec_flush_buffers)
#define avcodec_free_context (OrloFfmpegLibrary::functions().avcodec_free_context)
#define avcodec_open2 (OrloFfmpegLibrary::functions().avcodec_open2)
#define avcodec_parameters_copy (OrloFfmpegLibrary::functions().avcodec_parameters_copy)
#define avcodec_parameters_from_context (OrloFfmpegLibrary::functions().avcodec_parameters_from_context)
#define avcodec_parameters_to_context (OrloFfmpegLibrary::functions().avcodec_parameters_to_context)
// AVERROR(EAGAIN) is no failure here: the decoder wants another packet first. One packet can yield
// no frame or several, so this is called in a loop.
#define avcodec_receive_frame (OrloFfmpegLibrary::functions().avcodec_receive_frame)
#define avcodec_receive_packet (OrloFfmpegLibrary::functions().avcodec_receive_packet)
// A null frame starts draining; packets are then received until AVERROR_EOF, or the last delayed
// ones are lost.
#define avcodec_send_frame (OrloFfmpegLibrary::functions().avcodec_send_frame)
#define avcodec_send_packet (OrloFfmpegLibrary::functions().avcodec_send_packet)
#define avformat_alloc_output_context2 (OrloFfmpegLibrary::functions().avformat_alloc_output_context2)
// Pairs with avformat_open_input, whereas contexts made for output go to avformat_free_context.
#define avformat_close_input (OrloFfmpegLibrary::functions().avformat_close_input)
#define avformat_find_stream_info (OrloFfmpegLibrary::functions().avformat_find_stream_info)
#define avformat_free_context (OrloFfmpegLibrary::functions().avformat_free_context)
#define avformat_new_stream (OrloFfmpegLibrary::functions().avformat_new_stream)
#define avformat_open_input (OrloFfmpegLibrary::functions().avformat_open_input)
// May change the streams' time bases, so packet times must be converted with the values read after
// this call. The trailer is written only if this succeeded.
#define avformat_write_header (OrloFfmpegLibrary::functions().avformat_write_header)
#define avio_closep (OrloFfmpegLibrary::functions().avio_closep)
#define avio_open (OrloFfmpegLibrary::functions().avio_open)
#define swr_alloc_set_opts2 (OrloFfmpegLibrary::functions().swr_alloc_set_opts2)
#define swr_convert (OrloFfmpegLibrary::functions().swr_convert)
#define swr_free (OrloFfmpegLibrary::functions().swr_free)
// An upper bound for sizing the output; the true count is what swr_convert returns.
#define swr_get_out_samples (OrloFfmpegLibrary::functions().swr_get_out_samples)
// Must follow swr_alloc_set_opts2, which sets the options but does not make the context ready to
// convert.
#define swr_init (OrloFfmpegLibrary::functions().swr_init)
#define sws_alloc_context (OrloFfmpegLibrary::functions().sws_alloc_context)
#define sws_freeContext (OrloFfmpegLibrary::functions().sws_freeContext)
// May free the context it is given and return another, so the caller must store the result in
// place of the old pointer.
#define sws_getCachedContext (OrloFfmpegLibrary::functions().sws_getCachedContext)
#define sws_getCoefficients (OrloFfmpegLibrary::functions().sws_getCoefficients)
#define sws_getContext (OrloFfmpegLibrary::functions().sws_getContext)
// Completes a context from sws_alloc_context after its options are set; sws_getContext does both
// steps in one.
#define sws_init_context (OrloFfmpegLibrary::functions().sws_init_context)
#define sws_scale (OrloFfmpegLibrary::functions().sws_scale)
#define sws_scale_frame (OrloFfmpegLibrary::functions().sws_scale_frame)
#define sws_setColorspaceDetails (OrloFfmpegLibrary::functions().sws_setColorspaceDetails)
#endif
