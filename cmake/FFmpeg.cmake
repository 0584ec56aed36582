# FFmpeg (video compression and thumbnails) through pkg-config, as IMPORTED targets that link
# themselves into ovalin_core.
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFMPEG_AVFORMAT REQUIRED IMPORTED_TARGET GLOBAL libavformat)
pkg_check_modules(FFMPEG_AVCODEC REQUIRED IMPORTED_TARGET GLOBAL libavcodec)
pkg_check_modules(FFMPEG_AVUTIL REQUIRED IMPORTED_TARGET GLOBAL libavutil)
pkg_check_modules(FFMPEG_SWSCALE REQUIRED IMPORTED_TARGET GLOBAL libswscale)
pkg_check_modules(FFMPEG_SWRESAMPLE REQUIRED IMPORTED_TARGET GLOBAL libswresample)

foreach(lib AVFORMAT AVCODEC AVUTIL SWSCALE SWRESAMPLE)
    string(TOLOWER ${lib} name)
    if(NOT TARGET FFmpeg::${name})
        add_library(FFmpeg::${name} ALIAS PkgConfig::FFMPEG_${lib})
    endif()
endforeach()

if(TARGET ovalin_core)
    target_link_libraries(ovalin_core PUBLIC
        FFmpeg::avformat FFmpeg::avcodec FFmpeg::swscale FFmpeg::swresample FFmpeg::avutil)
endif()
