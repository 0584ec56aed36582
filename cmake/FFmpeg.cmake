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

# The core takes only the headers: it loads the libraries when it first needs them
# (platform/OrloFfmpegLibrary), so that a start without video does not pay for them. Code that calls
# FFmpeg itself (tests, benchmarks) links the targets above.
if(TARGET ovalin_core)
    foreach(lib AVFORMAT AVCODEC AVUTIL SWSCALE SWRESAMPLE)
        if(NOT TARGET Ovalin::FFmpegHeaders_${lib})
            add_library(Ovalin::FFmpegHeaders_${lib} INTERFACE IMPORTED)
            set_target_properties(Ovalin::FFmpegHeaders_${lib} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES
                "$<TARGET_PROPERTY:PkgConfig::FFMPEG_${lib},INTERFACE_INCLUDE_DIRECTORIES>")
        endif()
        target_link_libraries(ovalin_core PUBLIC Ovalin::FFmpegHeaders_${lib})
    endforeach()
endif()
